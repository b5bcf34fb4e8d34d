#include "platform/posix/files.h"

#include "platform/platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t BUFFER_SIZE = 4096;

struct OpenFile {
    int descriptor = -1;
    char name[64] = {};
    char buffer[BUFFER_SIZE];
    std::size_t buffered = 0;
    off_t committed = 0; // the size of the file at the last commit
};

OpenFile file;

[[noreturn]] void fail(const char *action, const char *name, int error)
{
    char message[256];
    std::snprintf(message, sizeof message, "vgamix: cannot %s %s: %s", action, name, std::strerror(error));
    hostServiceFailed(message);
}

void flushBuffer()
{
    std::size_t done = 0;
    while (done < file.buffered) {
        const ssize_t wrote = ::write(file.descriptor, file.buffer + done, file.buffered - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // A record that could not be written whole is taken back, so the log holds
            // only whole records.
            const int error = wrote < 0 ? errno : ENOSPC;
            if (::ftruncate(file.descriptor, file.committed) != 0) {
                // Nothing more can be done about it; the write error is the one to report.
            }
            fail("write", file.name, error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    file.buffered = 0;
}

} // namespace

long readFileStart(const char *name, char *buffer, std::size_t capacity)
{
    // Only a regular file has a start worth reading: a device or a pipe under that name
    // would give endless bytes or never answer.
    struct stat status;
    if (::stat(name, &status) != 0)
        return -1;
    if (!S_ISREG(status.st_mode))
        return -1;
    const int descriptor = ::open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return static_cast<long>(capacity); // unreadable: assume it holds something
    std::size_t got = 0;
    while (got < capacity) {
        const ssize_t part = ::read(descriptor, buffer + got, capacity - got);
        if (part < 0 && errno == EINTR)
            continue;
        if (part < 0) {
            got = capacity;
            break;
        }
        if (part == 0)
            break;
        got += static_cast<std::size_t>(part);
    }
    ::close(descriptor);
    return static_cast<long>(got);
}

void replaceFile(const char *from, const char *to)
{
    if (::rename(from, to) != 0)
        fail("create", to, errno);
}

void createTextFile(const char *name)
{
    std::snprintf(file.name, sizeof file.name, "%s", name);
    file.buffered = 0;
    file.committed = 0;
    file.descriptor = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.descriptor < 0)
        fail("create", name, errno);
}

void writeText(std::string_view text)
{
    for (const char character : text) {
        if (file.buffered == BUFFER_SIZE)
            flushBuffer();
        file.buffer[file.buffered++] = character;
    }
}

void endLine()
{
    writeText("\r\n");
}

void commitTextFile()
{
    flushBuffer();
    // Devices such as /dev/full cannot be synced; what reached them is all there is.
    if (::fsync(file.descriptor) != 0 && errno != EINVAL && errno != EROFS)
        fail("write", file.name, errno);
    const off_t size = ::lseek(file.descriptor, 0, SEEK_CUR);
    if (size >= 0)
        file.committed = size;
}

void closeTextFile()
{
    if (file.descriptor < 0)
        return;
    commitTextFile();
    const int descriptor = file.descriptor;
    file.descriptor = -1;
    if (::close(descriptor) != 0)
        fail("write", file.name, errno);
}

void abandonTextFile()
{
    if (file.descriptor >= 0)
        ::close(file.descriptor);
    file.descriptor = -1;
    file.buffered = 0;
}
