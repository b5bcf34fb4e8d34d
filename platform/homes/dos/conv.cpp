// VGACONV.COM: the export and import commands of the desktop program on DOS, over the
// same converter, with standard output for DOS's redirection and errorlevels.
#include "colourlog/colour_import.h"
#include "colourlog/export_writer.h"
#include "platform/homes/dos/dos.h"
#include "platform/shared/commandline/command_line.h"
#include "platform/shared/commandline/export_command.h"
#include "platform/shared/commandline/import_command.h"

namespace {

constexpr std::size_t MOST_WORDS = 64;

const char HELP[] = ": the saved colours of COLORS.TXT in other formats, and palettes into it\r\n"
                    "\r\n"
                    "  VGACONV EXPORT FORMAT [FILE...] > OUTPUT   the saved colours as FORMAT\r\n"
                    "  VGACONV IMPORT [--dry-run] FILE...         palettes' colours into COLORS.TXT\r\n"
                    "  VGACONV EXPORT --help, VGACONV IMPORT --help   the formats and the types\r\n"
                    "\r\n"
                    "Errorlevel: 0 done, 1 a file could not be read or written or holds a fault,\r\n"
                    "2 wrong usage (an unknown format or type).\r\n";

// ---- Files and outputs through DOS.

FileHandle openFile = 0;
std::uint32_t readOffset = 0;

bool openLog(void *, const char *name, bool &missing, const char *&reason)
{
    const FileError error = fileOpen(name, false, openFile);
    readOffset = 0;
    missing = error == FILE_MISSING;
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
    readOffset += static_cast<std::uint32_t>(got);
    return static_cast<long>(got);
}

void closeLog(void *)
{
    static_cast<void>(fileClose(openFile));
}

// All of the bytes to the handle, or false with the reason: a redirection to a full
// disk takes fewer than it was given.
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
        if (write.carry() || write.ax == 0) {
            reason = fileErrorText(write.carry() ? write.ax : FILE_NO_SPACE);
            return false;
        }
        bytes += write.ax;
        count -= write.ax;
    }
    return true;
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

// Standard error in DOS's line ends.
void printError(void *, std::string_view text)
{
    const char *reason = "";
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n')
            continue;
        writeAll(STANDARD_ERROR, text.data() + start, i - start, reason);
        if (i < text.size())
            writeAll(STANDARD_ERROR, "\r\n", 2, reason);
        start = i + 1;
    }
}

// ---- The command tail as words.

char tail[128];
const char *words[MOST_WORDS];

std::size_t splitTail()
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

// DOS users type in capitals: commands and formats are taken in either case.
void lowerCase(const char *word)
{
    for (char *at = const_cast<char *>(word); *at != 0; ++at)
        if (*at >= 'A' && *at <= 'Z')
            *at = static_cast<char>(*at - 'A' + 'a');
}

bool is(const char *word, const char *name)
{
    return std::string_view(word) == name;
}

} // namespace

// A PNG image's colours need more memory than a .COM has beside the rest: only its
// palette is read here.
bool decodePngColours(const PngHeader &, PngDataByte, void *, std::uint8_t (*)[3], std::size_t &count,
                      const char *&what)
{
    count = 0;
    what = "VGACONV reads the palette of an indexed PNG image only: save it as an indexed image";
    return false;
}

// Nor have the code formats, the raw DAC bytes and the PNG strip room here: they are
// refused, with what to use instead.
namespace {

constexpr const char *NO_ROOM = "VGACONV has no room for this format: export it with vgamix on Linux or "
                                "Windows, or on the web page";

} // namespace

const char *codeFormatRefuses(std::size_t)
{
    return NO_ROOM;
}

const char *pngRefuses(std::size_t)
{
    return NO_ROOM;
}

void basOpen(ExportWriter &, std::size_t, unsigned) {}
void basColour(ExportWriter &, const SavedColour &, std::size_t, unsigned) {}
void basClose(ExportWriter &, std::size_t, unsigned) {}
void asmOpen(ExportWriter &, std::size_t, unsigned) {}
void asmColour(ExportWriter &, const SavedColour &, std::size_t, unsigned) {}
void asmClose(ExportWriter &, std::size_t, unsigned) {}
void pasOpen(ExportWriter &, std::size_t, unsigned) {}
void pasColour(ExportWriter &, const SavedColour &, std::size_t, unsigned) {}
void pasClose(ExportWriter &, std::size_t, unsigned) {}
void dacColour(ExportWriter &, const SavedColour &, std::size_t, unsigned) {}
void pngOpen(ExportWriter &, std::size_t, unsigned) {}
void pngColour(ExportWriter &, const SavedColour &, std::size_t, unsigned) {}
void pngClose(ExportWriter &, std::size_t, unsigned) {}

extern "C" void dosMain()
{
    const std::size_t count = splitTail();
    const ExportStreams streams{nullptr, openLog, readLog, closeLog, writeOutput, outputIsTerminal};
    const ErrorOutput errors{nullptr, printError};
    if (count > 0)
        lowerCase(words[0]);
    if (count == 0 || is(words[0], "/?")) {
        writeHandle(count == 0 ? STANDARD_ERROR : STANDARD_OUTPUT, "VGACONV ");
        writeHandle(count == 0 ? STANDARD_ERROR : STANDARD_OUTPUT, VERSION_NAME + 7);
        writeHandle(count == 0 ? STANDARD_ERROR : STANDARD_OUTPUT, HELP);
        exitProgram(count == 0 ? BAD_USAGE_STATUS : 0);
    }
    if (is(words[0], "export")) {
        if (count > 1)
            lowerCase(words[1]);
        exitProgram(static_cast<std::uint8_t>(runExportCommand(words + 1, count - 1, streams, errors)));
    }
    if (is(words[0], "import")) {
        for (std::size_t i = 1; i < count && words[i][0] == '-'; ++i)
            lowerCase(words[i]);
        exitProgram(
            static_cast<std::uint8_t>(runImportCommand(words + 1, count - 1, streams, errors, "\r\n")));
    }
    writeHandle(STANDARD_ERROR,
                "Usage: VGACONV EXPORT FORMAT [FILE...] | IMPORT [--dry-run] FILE... | /?\r\n");
    exitProgram(BAD_USAGE_STATUS);
}
