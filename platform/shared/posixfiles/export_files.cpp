#include "platform/shared/posixfiles/export_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int openLog = -1;

// The export's temporary file, while one is open: then each log is read once, and one
// that reads only once is read where it is.
int scratch = -1;

// Without it, a log that reads only once (a FIFO, a pipe as /dev/stdin, a terminal) is
// read whole into an unnamed temporary file on its first opening, and that is read at
// the later ones: the export reads each log more than once. Kept by the name's address,
// so a name given twice is two readings, as of two files.
struct Spool {
    const char *name;
    int descriptor;
};
std::vector<Spool> spools;
bool openIsSpool = false;

int temporaryFile()
{
    const char *folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == 0)
        folder = "/tmp";
    const int unnamed = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return unnamed;
    std::string path = std::string(folder) + "/vgamix-export-XXXXXX";
    const int named = mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0)
        unlink(path.c_str());
    return named;
}

// Copies what `source` gives until its end into a temporary file; -1 with errno on failure.
int spoolOf(int source)
{
    const int spool = temporaryFile();
    if (spool < 0)
        return -1;
    static char block[64 * 1024];
    for (;;) {
        const ssize_t got = read(source, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 && lseek(spool, 0, SEEK_SET) == 0)
            return spool;
        ssize_t written = 0;
        while (got > 0 && written < got) {
            const ssize_t now = write(spool, block + written, static_cast<std::size_t>(got - written));
            if (now < 0 && errno == EINTR)
                continue;
            if (now <= 0)
                break;
            written += now;
        }
        if (got <= 0 || written < got) {
            const int error = got == 0 || written < got ? (errno != 0 ? errno : ENOSPC) : errno;
            close(spool);
            errno = error;
            return -1;
        }
    }
}

bool openFile(void *, const char *name, bool &missing, const char *&reason)
{
    for (const Spool &spool : spools)
        if (spool.name == name) {
            openLog = spool.descriptor;
            openIsSpool = true;
            if (lseek(openLog, 0, SEEK_SET) == 0)
                return true;
            reason = std::strerror(errno);
            return false;
        }
    openIsSpool = false;
    do
        openLog = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    while (openLog < 0 && errno == EINTR);
    if (openLog < 0) {
        missing = errno == ENOENT;
        reason = std::strerror(errno);
        return false;
    }
    struct stat status {};
    const bool file = fstat(openLog, &status) == 0 && (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode));
#ifdef F_SETPIPE_SZ
    // A pipe of 1 MiB rather than 64 KiB: a sixteenth of the writer's wake-ups. Where
    // the system allows less, the pipe stays as it is.
    if (S_ISFIFO(status.st_mode))
        static_cast<void>(fcntl(openLog, F_SETPIPE_SZ, 1024 * 1024));
#endif
    if (file || scratch >= 0)
        return true;
    const int spool = spoolOf(openLog);
    const int error = errno;
    close(openLog);
    openLog = spool;
    if (spool < 0) {
        reason = std::strerror(error);
        return false;
    }
    spools.push_back({name, spool});
    openIsSpool = true;
    return true;
}

long readFrom(int descriptor, char *buffer, std::size_t capacity, const char *&reason)
{
    ssize_t got;
    do
        got = read(descriptor, buffer, capacity);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        reason = std::strerror(errno);
    return static_cast<long>(got);
}

long readFile(void *, char *buffer, std::size_t capacity, const char *&reason)
{
    return readFrom(openLog, buffer, capacity, reason);
}

void closeFile(void *)
{
    if (!openIsSpool)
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
        // A write that takes 0 bytes sets no errno, so it is reported as a full disk instead of
        // being repeated forever.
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

bool openScratch(void *, const char *&reason)
{
    scratch = temporaryFile();
    if (scratch < 0)
        reason = std::strerror(errno);
    return scratch >= 0;
}

bool writeScratch(void *, const char *bytes, std::size_t count, const char *&reason)
{
    return writeAll(scratch, bytes, count, reason);
}

bool rewindScratch(void *, const char *&reason)
{
    if (lseek(scratch, 0, SEEK_SET) == 0)
        return true;
    reason = std::strerror(errno);
    return false;
}

long readScratch(void *, char *buffer, std::size_t capacity, const char *&reason)
{
    return readFrom(scratch, buffer, capacity, reason);
}

void closeScratch(void *)
{
    close(scratch);
    scratch = -1;
}

bool outputIsTerminal(void *)
{
    return isatty(STDOUT_FILENO) == 1;
}

void printError(void *, std::string_view text)
{
    // A failed write to standard error has nowhere to be reported, so result and reason are
    // dropped.
    const char *reason = "";
    writeAll(STDERR_FILENO, text.data(), text.size(), reason);
}

} // namespace

ExportStreams posixExportStreams()
{
    return {nullptr,     openFile,     readFile,      closeFile,   writeOutput, outputIsTerminal,
            openScratch, writeScratch, rewindScratch, readScratch, closeScratch};
}

ErrorOutput posixErrorOutput()
{
    return {nullptr, printError};
}
