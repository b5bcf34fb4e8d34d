// The colour log's text file over the home's file primitives: buffering, CR LF,
// commits, and taking back a record that could not be written whole, so that the log
// holds only whole records. Freestanding, for every home alike.
#include "platform/shared/logfile/log_file.h"

#include "platform/platform.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 512;
constexpr std::size_t MESSAGE_SIZE = 160;

struct OpenFile {
    FileHandle handle = 0;
    bool open = false;
    const char *name = "";
    char buffer[BUFFER_SIZE];
    std::size_t buffered = 0;
    std::uint32_t written = 0;   // bytes that reached the file
    std::uint32_t committed = 0; // the size of the file at the last commit
};

OpenFile file;

// Appends `text` to the message, cutting it at the buffer's end.
void append(char *message, std::size_t &length, const char *text)
{
    for (; *text != 0 && length + 1 < MESSAGE_SIZE; ++text)
        message[length++] = *text;
    message[length] = 0;
}

} // namespace

[[noreturn]] void failFileService(const char *const *pieces, std::size_t count, FileError error)
{
    char message[MESSAGE_SIZE];
    std::size_t length = 0;
    append(message, length, "vgamix: ");
    for (std::size_t i = 0; i < count; ++i)
        append(message, length, pieces[i]);
    append(message, length, ": ");
    append(message, length, fileErrorText(error));
    hostServiceFailed(message);
}

namespace {

// Ends the run with a message that needs no reason after it.
[[noreturn]] void failPlainly(const char *name, const char *what)
{
    char message[MESSAGE_SIZE];
    std::size_t length = 0;
    append(message, length, "vgamix: ");
    append(message, length, name);
    append(message, length, what);
    hostServiceFailed(message);
}

[[noreturn]] void fail(const char *action, const char *name, FileError error)
{
    const char *const pieces[] = {"cannot ", action, " ", name};
    failFileService(pieces, sizeof pieces / sizeof pieces[0], error);
}

[[noreturn]] void failWrite(FileError error)
{
    // Nothing more can be done if the truncation fails too; the write error is the
    // one to report.
    static_cast<void>(fileTruncate(file.handle, file.committed));
    fail("write", file.name, error);
}

void flushBuffer()
{
    std::size_t done = 0;
    while (done < file.buffered) {
        std::size_t wrote = 0;
        const FileError error = fileWrite(file.handle, file.buffer + done, file.buffered - done, wrote);
        if (error != FILE_OK)
            failWrite(error);
        if (wrote == 0)
            failWrite(FILE_NO_SPACE);
        done += wrote;
        file.written += static_cast<std::uint32_t>(wrote);
    }
    file.buffered = 0;
}

} // namespace

void claimTextFile(const char *name)
{
    const FileError error = fileClaim(name);
    if (error == FILE_IN_USE)
        failPlainly(name, " is in use by another vgamix");
    if (error != FILE_OK)
        fail("create", name, error);
}

FileStart readFileStart(const char *name, char *buffer, std::size_t capacity)
{
    return fileReadStart(name, buffer, capacity);
}

void replaceFile(const char *from, const char *to)
{
    const FileError error = fileRename(from, to);
    if (error != FILE_OK) {
        const char *const pieces[] = {"cannot keep ", from, " as ", to};
        failFileService(pieces, sizeof pieces / sizeof pieces[0], error);
    }
}

void createTextFile(const char *name)
{
    file.name = name;
    file.buffered = 0;
    file.written = 0;
    file.committed = 0;
    const FileError error = fileCreate(name, file.handle);
    if (error != FILE_OK)
        fail("create", name, error);
    file.open = true;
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
    FileError error = fileSync(file.handle);
    if (error == FILE_OK)
        error = fileConfirm(file.handle, file.name, file.written);
    if (error == FILE_REMOVED)
        failPlainly(file.name, " was removed while it was open");
    if (error != FILE_OK)
        failWrite(error);
    file.committed = file.written;
}

void closeTextFile()
{
    if (!file.open)
        return;
    commitTextFile();
    file.open = false;
    const FileError error = fileClose(file.handle);
    if (error != FILE_OK)
        fail("write", file.name, error);
}

void abandonTextFile()
{
    if (file.open)
        static_cast<void>(fileClose(file.handle));
    file.open = false;
    file.buffered = 0;
}
