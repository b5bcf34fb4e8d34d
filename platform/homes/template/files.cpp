// Stub file primitives under the log-file engine: they keep nothing but the count of
// bytes written, which the engine checks after each commit. Delete this file and link
// vgamix_posixfiles (CMakeLists.txt) on a POSIX host, or write the host's own here.
#include "platform/platform.h"

namespace {

FileOffset written = 0;

} // namespace

FileError fileClaim(const char *)
{
    return FILE_OK;
}

FileError fileOpen(const char *, bool, FileHandle &)
{
    return FILE_MISSING;
}

FileError fileCreate(const char *, FileHandle &handle)
{
    handle = 0;
    written = 0;
    return FILE_OK;
}

FileError fileRead(FileHandle, FileOffset, char *, std::size_t, std::size_t &got)
{
    got = 0;
    return FILE_OK;
}

FileError fileWrite(FileHandle, const char *, std::size_t count, std::size_t &taken)
{
    taken = count;
    written += count;
    return FILE_OK;
}

FileError fileSync(FileHandle)
{
    return FILE_OK;
}

FileError fileSize(FileHandle, FileOffset &size)
{
    size = written;
    return FILE_OK;
}

FileError fileConfirm(FileHandle &, const char *, FileOffset &size)
{
    size = written;
    return FILE_OK;
}

FileError fileTruncate(FileHandle, FileOffset size)
{
    written = size;
    return FILE_OK;
}

FileError fileClose(FileHandle)
{
    return FILE_OK;
}

FileError fileRemove(const char *)
{
    return FILE_OK;
}

const char *fileErrorText(FileError)
{
    return "unknown error";
}
