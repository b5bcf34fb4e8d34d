#include "platform/shared/posixfiles/export_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int openLog = -1;

bool openFile(void *, const char *name, bool &missing, const char *&reason)
{
    do
        openLog = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (openLog < 0 && errno == EINTR);
    if (openLog >= 0)
        return true;
    missing = errno == ENOENT;
    reason = std::strerror(errno);
    return false;
}

long readFile(void *, char *buffer, std::size_t capacity, const char *&reason)
{
    ssize_t got;
    do
        got = read(openLog, buffer, capacity);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        reason = std::strerror(errno);
    return static_cast<long>(got);
}

void closeFile(void *)
{
    close(openLog);
    openLog = -1;
}

// All of it, or false with the reason.
bool writeAll(int descriptor, const char *bytes, std::size_t count, const char *&reason)
{
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            reason = std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeOutput(void *, const char *bytes, std::size_t count, const char *&reason)
{
    return writeAll(STDOUT_FILENO, bytes, count, reason);
}

bool outputIsTerminal(void *)
{
    return isatty(STDOUT_FILENO) == 1;
}

void printError(void *, std::string_view text)
{
    const char *reason = "";
    writeAll(STDERR_FILENO, text.data(), text.size(), reason);
}

} // namespace

ExportStreams posixExportStreams()
{
    return {nullptr, openFile, readFile, closeFile, writeOutput, outputIsTerminal};
}

ErrorOutput posixErrorOutput()
{
    return {nullptr, printError};
}
