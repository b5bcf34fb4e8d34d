/*
 * Gives the converter programs their input and output as tables of callbacks over DOS handles.
 * Logs are read through the file primitives, one at a time, because the open handle and read
 * position are shared state that opening resets. Output and error text both go through one write
 * loop, and the command tail is split in place in a static buffer, so the words stay valid after
 * the call.
 */
#include "platform/homes/dos/conv_io.h"

#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

namespace {

// ---- Files and outputs through DOS.

FileHandle openFile = 0;
std::uint32_t readOffset = 0;

bool openLog(void *, const char *name, bool &missing, const char *&reason)
{
    const FileError error = fileOpen(name, false, openFile);
    readOffset = 0;
    missing = error == FILE_MISSING;
    // A missing path arrives as FILE_MISSING too, so both cases read "file not found", the text of
    // code 2.
    reason = fileErrorText(missing ? 2 : error);
    return error == FILE_OK;
}

long readLog(void *, char *buffer, std::size_t capacity, const char *&reason)
{
    std::size_t got = 0;
    const FileError error = fileRead(openFile, readOffset, buffer, capacity, got);
    if (error != FILE_OK) {
        reason = fileErrorText(error);
        return -1;
    }
    // Moves on only after a successful read; at the end of the file it adds 0 and the caller gets
    // 0.
    readOffset += static_cast<std::uint32_t>(got);
    return static_cast<long>(got);
}

void closeLog(void *)
{
    static_cast<void>(fileClose(openFile));
}

bool writeOutput(void *, const char *bytes, std::size_t count, const char *&reason)
{
    return writeAll(STANDARD_OUTPUT, bytes, count, reason);
}

// The console, by DOS's device information: a character device (bit 7) that is the
// console's output (bit 1). A redirection to a file or NUL is not.
bool outputIsTerminal(void *)
{
    Registers information;
    information.ax = 0x4400;
    information.bx = STANDARD_OUTPUT;
    information.es = dataSegment();
    callDos(&information);
    return !information.carry() && (information.dx & 0x82) == 0x82;
}

void printError(void *, std::string_view text)
{
    const char *reason = "";
    std::size_t start = 0;
    // Runs one past the end so that a last line without a newline is written too: "a\nb" gives
    // "a", CR LF, "b".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n')
            continue;
        writeAll(STANDARD_ERROR, text.data() + start, i - start, reason);
        if (i < text.size())
            writeAll(STANDARD_ERROR, "\r\n", 2, reason);
        start = i + 1;
    }
}

char tail[128];

} // namespace

const ExportStreams DOS_STREAMS{nullptr, openLog, readLog, closeLog, writeOutput, outputIsTerminal};
const ErrorOutput DOS_ERRORS{nullptr, printError};

bool writeAll(std::uint16_t handle, const char *bytes, std::size_t count, const char *&reason)
{
    while (count > 0) {
        Registers write;
        write.ax = 0x4000;
        write.bx = handle;
        write.cx = static_cast<std::uint16_t>(count < 0x4000 ? count : 0x4000);
        write.dx = nearOffset(bytes);
        write.es = dataSegment();
        callDos(&write);
        // No carry but 0 bytes taken means a full disk; without this test the loop would never
        // end.
        if (write.carry() || write.ax == 0) {
            reason = fileErrorText(write.carry() ? write.ax : FILE_NO_SPACE);
            return false;
        }
        bytes += write.ax;
        count -= write.ax;
    }
    return true;
}

std::size_t splitTail(const char *words[MOST_WORDS])
{
    std::uint8_t length = peekByte(dataSegment(), 0x80);
    if (length > sizeof tail - 1)
        length = sizeof tail - 1;
    for (std::uint8_t i = 0; i < length; ++i)
        tail[i] = static_cast<char>(peekByte(dataSegment(), static_cast<std::uint16_t>(0x81 + i)));
    std::size_t count = 0;
    for (std::size_t i = 0; i < length;) {
        while (i < length && (tail[i] == ' ' || tail[i] == '\t' || tail[i] == '\r'))
            tail[i++] = 0;
        // Tested after the separators are zeroed, so even the last word that fits is terminated.
        if (i == length || count == MOST_WORDS)
            break;
        words[count++] = tail + i;
        while (i < length && tail[i] != ' ' && tail[i] != '\t' && tail[i] != '\r')
            ++i;
    }
    if (length < sizeof tail)
        tail[length] = 0;
    return count;
}

void lowerCase(const char *word)
{
    for (char *at = const_cast<char *>(word); *at != 0; ++at)
        if (*at >= 'A' && *at <= 'Z')
            *at = static_cast<char>(*at - 'A' + 'a');
}
