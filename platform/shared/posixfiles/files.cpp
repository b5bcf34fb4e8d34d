// The file primitives on a POSIX host, shared by the desktop and the headless homes.
// Error codes are errno values.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int descriptorOf(FileHandle handle)
{
    return static_cast<int>(handle);
}

} // namespace

FileError fileClaim(const char *)
{
    return FILE_OK;
}

FileError fileConfirm(FileHandle &, const char *, std::uint32_t)
{
    return FILE_OK;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    const int descriptor = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return errno;
    handle = descriptor;
    return FILE_OK;
}

FileError fileWrite(FileHandle handle, const char *bytes, std::size_t count, std::size_t &written)
{
    written = 0;
    for (;;) {
        const ssize_t wrote = ::write(descriptorOf(handle), bytes, count);
        if (wrote >= 0) {
            written = static_cast<std::size_t>(wrote);
            return FILE_OK;
        }
        if (errno != EINTR)
            return errno;
    }
}

FileError fileSync(FileHandle handle)
{
    // Devices such as /dev/full cannot be synced; what reached them is all there is.
    if (::fsync(descriptorOf(handle)) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return FILE_OK;
}

FileError fileTruncate(FileHandle handle, std::uint32_t size)
{
    if (::ftruncate(descriptorOf(handle), static_cast<off_t>(size)) != 0)
        return errno;
    if (::lseek(descriptorOf(handle), static_cast<off_t>(size), SEEK_SET) < 0)
        return errno;
    return FILE_OK;
}

FileError fileClose(FileHandle handle)
{
    if (::close(descriptorOf(handle)) != 0)
        return errno;
    return FILE_OK;
}

FileError fileRename(const char *from, const char *to)
{
    if (::rename(from, to) != 0)
        return errno;
    return FILE_OK;
}

FileStart fileReadStart(const char *name, char *buffer, std::size_t capacity)
{
    // Only a regular file has a start worth reading: a device or a pipe under that name
    // would give endless bytes or never answer.
    FileStart start;
    struct stat status;
    if (::stat(name, &status) != 0 || !S_ISREG(status.st_mode))
        return start;
    start.kind = FileStart::Kind::Unreadable;
    const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return start;
    std::size_t got = 0;
    while (got < capacity) {
        const ssize_t part = ::read(descriptor, buffer + got, capacity - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0) {
            ::close(descriptor);
            return start;
        }
        if (part == 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    ::close(descriptor);
    start.kind = FileStart::Kind::Read;
    start.length = got;
    return start;
}

const char *fileErrorText(FileError error)
{
    return std::strerror(error == FILE_NO_SPACE ? ENOSPC : error);
}
