// The file primitives over the browser's storage for the page: each file is one
// stored record of bytes under its name. Writes collect in memory and a sync stores
// the whole file in one transaction, so the stored record is always the file as it
// was at a commit.
#include "platform/homes/web/page.h"
#include "platform/homes/web/web.h"
#include "platform/platform.h"

#include <cstring>

namespace {

// The page's own reasons, as it reports them.
constexpr FileError STORAGE_FULL = 1;
constexpr FileError STORAGE_UNAVAILABLE = 2;
constexpr FileError NOT_FOUND = 3;
constexpr FileError NO_SUCH_HANDLE = 4;

// The log, its longest: a commit stores the whole of it.
constexpr std::size_t FILE_CAPACITY = 1 << 20;

struct WebFile {
    const char *name = "";
    bool open = false;
    char bytes[FILE_CAPACITY];
    std::size_t length = 0;
};

WebFile file;

constexpr FileHandle THE_HANDLE = 1;

} // namespace

FileError fileClaim(const char *name)
{
    // The screen is drawn before the log is opened: it shows while the storage opens.
    showScreen();
    return pageClaim(name) == 0 ? FILE_OK : FILE_IN_USE;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    file.name = name;
    file.length = 0;
    const FileError error = pageStore(name, file.bytes, 0);
    if (error != FILE_OK)
        return error;
    file.open = true;
    handle = THE_HANDLE;
    return FILE_OK;
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    written = 0;
    if (handle != THE_HANDLE || !file.open)
        return NO_SUCH_HANDLE;
    written = count < FILE_CAPACITY - file.length ? count : FILE_CAPACITY - file.length;
    std::memcpy(file.bytes + file.length, bytes, written);
    file.length += written;
    return FILE_OK;
}

FileError fileSync(FileHandle handle)
{
    if (handle != THE_HANDLE || !file.open)
        return NO_SUCH_HANDLE;
    return pageStore(file.name, file.bytes, file.length);
}

FileError fileConfirm(FileHandle &handle, const char *name, std::uint32_t size)
{
    if (handle != THE_HANDLE || !file.open)
        return NO_SUCH_HANDLE;
    // Another page of this site may have removed it meanwhile.
    const int stored = pageStoredLength(name);
    if (stored == -1)
        return FILE_REMOVED;
    if (stored < 0)
        return STORAGE_UNAVAILABLE;
    return static_cast<std::uint32_t>(stored) == size ? FILE_OK : FILE_NO_SPACE;
}

FileError fileTruncate(FileHandle handle, std::uint32_t size)
{
    if (handle != THE_HANDLE || !file.open)
        return NO_SUCH_HANDLE;
    if (size < file.length)
        file.length = size;
    return FILE_OK;
}

FileError fileClose(FileHandle handle)
{
    if (handle != THE_HANDLE || !file.open)
        return NO_SUCH_HANDLE;
    file.open = false;
    return FILE_OK;
}

FileError fileRename(const char *from, const char *to)
{
    return pageMove(from, to);
}

FileStart fileReadStart(const char *name, char *buffer, std::size_t capacity)
{
    FileStart start;
    const int got = pageLoad(name, buffer, capacity);
    if (got == -1)
        return start;
    if (got < 0) {
        start.kind = FileStart::Kind::Unreadable;
        return start;
    }
    start.kind = FileStart::Kind::Read;
    start.length = static_cast<std::size_t>(got);
    return start;
}

const char *fileErrorText(FileError error)
{
    switch (error) {
    case STORAGE_FULL:
    case FILE_NO_SPACE:
        return "the browser's storage for this page is full";
    case STORAGE_UNAVAILABLE:
        return "the browser's storage is not available to this page";
    case NOT_FOUND:
        return "it is not there";
    case FILE_IN_USE:
        return "in use by another vgamix";
    case FILE_REMOVED:
        return "it was removed";
    default:
        return "the browser's storage failed";
    }
}
