// VGACONV.COM: the export and import commands of the desktop program on DOS, over the
// same converter, with standard output for DOS's redirection and errorlevels. Import
// is done here; export is VGAEXP.COM's, which this program runs from its own folder:
// the formats and the import together need more than one 64 KiB segment.
#include "colourlog/colour_import.h"
#include "platform/homes/dos/conv_io.h"
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"
#include "platform/shared/commandline/command_line.h"
#include "platform/shared/commandline/import_command.h"

// From the linker script: the paragraphs that the image, its .bss and the stack take.
extern "C" char __paragraphs_needed[];

namespace {

const char HELP[] = ": the saved colours of COLORS.TXT in other formats, and palettes into it\r\n"
                    "\r\n"
                    "  VGACONV EXPORT FORMAT [FILE...] > OUTPUT   the saved colours as FORMAT\r\n"
                    "  VGACONV IMPORT [--dry-run] FILE...         palettes' colours into COLORS.TXT\r\n"
                    "  VGACONV EXPORT --help, VGACONV IMPORT --help   the formats and the types\r\n"
                    "\r\n"
                    "Errorlevel: 0 done, 1 a file could not be read or written or holds a fault,\r\n"
                    "2 wrong usage (an unknown format or type).\r\n";

constexpr char EXPORTER[] = "VGAEXP.COM";
constexpr std::size_t PATH_CAPACITY = 128;

bool is(const char *word, const char *name)
{
    return std::string_view(word) == name;
}

// EXEC's parameter block: the environment (0: this program's), the command tail and
// the two FCBs, as offset and segment.
char exporterPath[PATH_CAPACITY];
// A length byte, up to 126 characters and CR.
char exporterTail[128];

// The exporter beside this program: DOS 3 and later put the program's full name after
// the environment's strings. Without it, the exporter is looked for in the current
// folder.
void findExporter()
{
    const std::uint16_t environment =
        static_cast<std::uint16_t>(peekByte(dataSegment(), 0x2C) | peekByte(dataSegment(), 0x2D) << 8);
    std::size_t folderEnd = 0;
    if (environment != 0) {
        std::uint16_t at = 0;
        while (at < 0x7FFC && (peekByte(environment, at) != 0 || peekByte(environment, at + 1) != 0))
            ++at;
        at = static_cast<std::uint16_t>(at + 2);
        if (peekByte(environment, at) != 0 || peekByte(environment, at + 1) != 0) {
            at = static_cast<std::uint16_t>(at + 2);
            for (std::size_t i = 0; i + sizeof EXPORTER < PATH_CAPACITY; ++i) {
                const char character =
                    static_cast<char>(peekByte(environment, static_cast<std::uint16_t>(at + i)));
                if (character == 0)
                    break;
                exporterPath[i] = character;
                if (character == '\\' || character == '/' || character == ':')
                    folderEnd = i + 1;
            }
        }
    }
    for (std::size_t i = 0; i < sizeof EXPORTER; ++i)
        exporterPath[folderEnd + i] = EXPORTER[i];
}

// Runs the exporter with what follows EXPORT in this program's command tail, on the
// same standard handles, and ends with its errorlevel.
[[noreturn]] void runExporter()
{
    const std::uint8_t length = peekByte(dataSegment(), 0x80);
    std::uint8_t start = 0;
    while (start < length && peekByte(dataSegment(), static_cast<std::uint16_t>(0x81 + start)) <= ' ')
        ++start;
    while (start < length && peekByte(dataSegment(), static_cast<std::uint16_t>(0x81 + start)) > ' ')
        ++start;
    std::uint8_t count = 0;
    for (std::uint8_t i = start; i < length && count < 126; ++i, ++count)
        exporterTail[1 + count] =
            static_cast<char>(peekByte(dataSegment(), static_cast<std::uint16_t>(0x81 + i)));
    exporterTail[0] = static_cast<char>(count);
    exporterTail[1 + count] = '\r';
    findExporter();

    // A .COM holds all of memory: what is past the image, its .bss and its stack is
    // given back for the exporter.
    Registers shrink;
    shrink.ax = 0x4A00;
    shrink.bx = nearOffset(__paragraphs_needed);
    shrink.es = dataSegment();
    callDos(&shrink);

    const std::uint16_t segment = dataSegment();
    ExecBlock block{0, {nearOffset(exporterTail), segment}, {0x5C, segment}, {0x6C, segment}};
    Registers exec;
    exec.ax = 0x4B00;
    exec.bx = nearOffset(&block);
    exec.dx = nearOffset(exporterPath);
    exec.es = segment;
    callDosExec(&exec);
    if (exec.carry()) {
        const char *const pieces[] = {"vgamix: ", exporterPath, ": ", fileErrorText(exec.ax),
                                      "; it must be beside VGACONV.COM\r\n"};
        for (const char *piece : pieces)
            writeHandle(STANDARD_ERROR, piece);
        exitProgram(1);
    }
    Registers status;
    status.ax = 0x4D00;
    status.es = segment;
    callDos(&status);
    exitProgram(static_cast<std::uint8_t>(status.ax & 0xFF));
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

extern "C" void dosMain()
{
    const char *words[MOST_WORDS];
    const std::size_t count = splitTail(words);
    if (count > 0)
        lowerCase(words[0]);
    if (count == 0 || is(words[0], "/?")) {
        writeHandle(count == 0 ? STANDARD_ERROR : STANDARD_OUTPUT, "VGACONV ");
        writeHandle(count == 0 ? STANDARD_ERROR : STANDARD_OUTPUT, VERSION_NAME + 7);
        writeHandle(count == 0 ? STANDARD_ERROR : STANDARD_OUTPUT, HELP);
        exitProgram(count == 0 ? BAD_USAGE_STATUS : 0);
    }
    if (is(words[0], "export"))
        runExporter();
    if (is(words[0], "import")) {
        for (std::size_t i = 1; i < count && words[i][0] == '-'; ++i)
            lowerCase(words[i]);
        exitProgram(static_cast<std::uint8_t>(
            runImportCommand(words + 1, count - 1, DOS_STREAMS, DOS_ERRORS, "\r\n")));
    }
    writeHandle(STANDARD_ERROR,
                "Usage: VGACONV EXPORT FORMAT [FILE...] | IMPORT [--dry-run] FILE... | /?\r\n");
    exitProgram(BAD_USAGE_STATUS);
}
