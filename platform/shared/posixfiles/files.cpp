// The file primitives on a POSIX host, shared by the desktop and the headless homes.
// Error codes are errno values, and a few of our own for what the log must never be.
#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Something other than a regular file under the log's name: it is never opened for
// writing, since a link leads out of the folder, a pipe waits for a reader, and a
// device is not where saved colours can be found again.
constexpr FileError IS_SYMBOLIC_LINK = -100;
constexpr FileError IS_NAMED_PIPE = -101;
constexpr FileError IS_DEVICE = -102;
constexpr FileError IS_SOCKET = -103;

// The folder of the log, locked for the whole run. The folder rather than the file,
// because the file itself is removed and created anew at start-up.
int claimedFolder = -1;

int descriptorOf(FileHandle handle)
{
    return static_cast<int>(handle);
}

std::string folderOf(const char *name)
{
    const char *slash = std::strrchr(name, '/');
    if (slash == nullptr)
        return ".";
    if (slash == name)
        return "/";
    return std::string(name, static_cast<std::size_t>(slash - name));
}

// FILE_OK for a regular file, else what it is instead.
FileError kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FILE_OK;
    if (S_ISDIR(mode))
        return EISDIR;
    if (S_ISLNK(mode))
        return IS_SYMBOLIC_LINK;
    if (S_ISFIFO(mode))
        return IS_NAMED_PIPE;
    if (S_ISSOCK(mode))
        return IS_SOCKET;
    return IS_DEVICE;
}

// Why an open failed: what is under the name, when that is the cause.
FileError openError(const char *name, int error)
{
    struct stat status;
    if (::lstat(name, &status) == 0 && kindOf(status.st_mode) != FILE_OK)
        return kindOf(status.st_mode);
    return error;
}

// A name made or removed is on the disk once its folder is synced.
FileError syncFolderOf(const char *name)
{
    const int folder = ::open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    const int result = ::fsync(folder);
    const int error = errno;
    ::close(folder);
    return result != 0 && error != EINVAL && error != EROFS ? error : FILE_OK;
}

} // namespace

FileError fileClaim(const char *name)
{
    // A run before this one in the same process (the tests) has ended.
    if (claimedFolder >= 0)
        ::close(claimedFolder);
    claimedFolder = -1;
    const int folder = ::open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    while (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(folder);
        return error == EWOULDBLOCK ? FILE_IN_USE : error;
    }
    claimedFolder = folder;
    return FILE_OK;
}

FileError fileOpen(const char *name, bool writing, FileHandle &handle)
{
    struct stat status;
    if (!writing) {
        // Only a regular file holds saved text: a device or a pipe under the name would
        // give endless bytes or never answer. A link is followed to what it points at.
        if (::stat(name, &status) != 0)
            return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? FILE_MISSING : errno;
        if (!S_ISREG(status.st_mode))
            return FILE_MISSING;
    } else if (::lstat(name, &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? FILE_MISSING : errno;
    } else if (kindOf(status.st_mode) != FILE_OK) {
        return kindOf(status.st_mode);
    }
    const int flags = writing ? O_RDWR | O_NOFOLLOW : O_RDONLY;
    const int descriptor = ::open(name, flags | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? FILE_MISSING : openError(name, errno);
    FileError error = FILE_OK;
    if (::fstat(descriptor, &status) != 0)
        error = errno;
    else if (kindOf(status.st_mode) != FILE_OK)
        error = writing ? kindOf(status.st_mode) : FILE_MISSING;
    if (error != FILE_OK) {
        ::close(descriptor);
        return error;
    }
    handle = descriptor;
    return FILE_OK;
}

FileError fileCreate(const char *name, FileHandle &handle)
{
    struct stat status;
    if (::lstat(name, &status) == 0 && kindOf(status.st_mode) != FILE_OK)
        return kindOf(status.st_mode);
    // Not following a link and not waiting for a pipe's reader, in case something
    // other than a file took the name since; what was opened is checked again.
    const int descriptor = ::open(name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return openError(name, errno);
    FileError error = FILE_OK;
    if (::fstat(descriptor, &status) != 0)
        error = errno;
    else if (kindOf(status.st_mode) != FILE_OK)
        error = kindOf(status.st_mode);
    else if (::ftruncate(descriptor, 0) != 0)
        error = errno;
    else
        error = syncFolderOf(name);
    if (error != FILE_OK) {
        ::close(descriptor);
        return error;
    }
    handle = descriptor;
    return FILE_OK;
}

FileError fileRead(FileHandle handle, FileOffset offset, char *bytes, std::size_t count, std::size_t &got)
{
    got = 0;
    for (;;) {
        const ssize_t part = ::pread(descriptorOf(handle), bytes, count, static_cast<off_t>(offset));
        if (part >= 0) {
            got = static_cast<std::size_t>(part);
            return FILE_OK;
        }
        if (errno != EINTR)
            return errno;
    }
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
    // A file that cannot be synced at all holds what reached it: that is all there is.
    if (::fsync(descriptorOf(handle)) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return FILE_OK;
}

FileError fileSize(FileHandle handle, FileOffset &size)
{
    struct stat status;
    if (::fstat(descriptorOf(handle), &status) != 0)
        return errno;
    size = static_cast<FileOffset>(status.st_size);
    return FILE_OK;
}

FileError fileConfirm(FileHandle &handle, const char *name, FileOffset &size)
{
    struct stat open;
    struct stat named;
    if (::fstat(descriptorOf(handle), &open) != 0)
        return errno;
    if (open.st_nlink == 0)
        return FILE_REMOVED;
    if (::lstat(name, &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FILE_REMOVED : errno;
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino)
        return FILE_REMOVED;
    // A POSIX write reports what it really wrote; the size tells what someone else did.
    return fileSize(handle, size);
}

FileError fileTruncate(FileHandle handle, FileOffset size)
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

FileError fileRemove(const char *name)
{
    // A link is removed itself, not what it points at.
    if (::unlink(name) != 0)
        return errno == ENOENT ? FILE_OK : errno;
    return syncFolderOf(name);
}

const char *fileErrorText(FileError error)
{
    switch (error) {
    case FILE_NO_SPACE:
        return std::strerror(ENOSPC);
    case IS_SYMBOLIC_LINK:
        return "Is a symbolic link";
    case IS_NAMED_PIPE:
        return "Is a named pipe";
    case IS_DEVICE:
        return "Is a device";
    case IS_SOCKET:
        return "Is a socket";
    default:
        return std::strerror(error);
    }
}
