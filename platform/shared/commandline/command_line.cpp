// The command line's parsing and texts; freestanding, so the DOS build shares them.
#include "platform/shared/commandline/command_line.h"

#include "vgamix_version.h"

namespace {

// Exact, case-sensitive comparison of two NUL-terminated strings, written out so that it needs no
// library call. Neither pointer may be null.
bool same(const char *a, const char *b)
{
    // Testing only `a` for its end is enough: if `b` ends first, its NUL differs from the
    // character in `a` and stops the loop, so neither string is read past its end.
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // The strings match only if both stopped on their NUL: "export" against "exports" stops at NUL
    // and 's', which gives false.
    return *a == *b;
}

// Only space and tab count. A carriage return would be taken as part of an argument, so a DOS tail
// must be passed with a length that leaves it out.
bool blank(char character)
{
    return character == ' ' || character == '\t';
}

} // namespace

// A macro rather than a constant, because the texts below join it to their own literals at compile
// time; VGAMIX_VERSION must therefore be a string literal too.
#define VGAMIX_NAME_AND_VERSION "vgamix " VGAMIX_VERSION

const char VERSION_NAME[] = VGAMIX_NAME_AND_VERSION;

// The first line repeats USAGE_LINE word for word, so a change to the command forms has to be made
// in both.
const char HELP_TEXT[] = "Usage: vgamix [--help | --version | export FORMAT [FILE...] | import FILE...]\n"
                         "A colour mixer for the 16-colour VGA mode 12h (640 x 480): mix a colour from\n"
                         "blue, green and red levels 0 to 63 and save it with a description to\n"
                         "COLORS.TXT.\n"
                         "\n"
                         "Keys:\n"
                         "  Left, Right  select the blue, green or red channel\n"
                         "  Up, Down     raise or lower the selected level by one\n"
                         "  Home         back to the start levels and the default palette\n"
                         "  Ins          save the colour: type a description, then Enter\n"
                         "  Ctrl+V       paste into the description (Shift+Ins too)\n"
                         "  End          close the log and leave\n"
                         "\n"
                         "COLORS.TXT is written to the current directory, in code page 437 with CR LF\n"
                         "line ends. Each start adds the saved colours of the previous COLORS.TXT to\n"
                         "the end of COLORS.BAK, which holds every earlier run's colours, oldest first.\n"
                         "\n"
                         "Options:\n"
                         "  -h, --help   show this help and exit\n"
                         "  --version    show the version and the font's licence and exit\n"
                         "\n"
                         "Export: vgamix export FORMAT [FILE...] writes every colour saved in the\n"
                         "colour logs FILE... (by default COLORS.BAK, then COLORS.TXT), oldest first, to\n"
                         "standard output:\n"
                         "  vgamix export gpl > colours.gpl    GIMP palette (GIMP, Inkscape, Krita)\n"
                         "  vgamix export hex > colours.hex    hex list: one rrggbb a line\n"
                         "  vgamix export pal > colours.pal    JASC-PAL (Paint Shop Pro, Aseprite)\n"
                         "  vgamix export png > colours.png    PNG strip: an 8 x 8 square a colour\n"
                         "  vgamix export dac > colours.dac    raw DAC palette: red, green, blue, 0-63\n"
                         "  vgamix export bas > colours.bas    BASIC: PALETTE for attributes 1 to 15\n"
                         "  vgamix export asm > colours.asm    NASM: the levels, vgamix_set_palette\n"
                         "  vgamix export pas > vgacolrs.pas   Pascal unit VgaColrs: VgamixSetPalette\n"
                         "  vgamix export c > colours.h        C header: levels, PALETTE values, routine\n"
                         "  vgamix export json > colours.json  JSON: description, levels, value and hex\n"
                         "png and dac are binary: they are not written to a terminal.\n"
                         "\n"
                         "Import: vgamix import [--dry-run] FILE... adds the colours of palettes (GIMP,\n"
                         "JASC-PAL, hex lists, Paint.NET, PNG, vgamix JSON, colour logs) to COLORS.TXT\n"
                         "as saved colours at the nearest 6-bit levels, and shows each with its levels\n"
                         "and how far they are from it; --dry-run only shows them:\n"
                         "  vgamix import sunset.gpl lospec.hex\n"
                         "\n"
                         "Exit status: 0 after End, 1 if COLORS.TXT cannot be written, is in use by\n"
                         "another vgamix or was removed, or the display was lost, 2 for a wrong command\n"
                         "line. An export ends with 0, 1 if a log cannot be read or is not a log, 2\n"
                         "for an unknown format or a binary one to a terminal. An import ends with 0, 1\n"
                         "if a file cannot be read or holds a fault (nothing is added) or COLORS.TXT\n"
                         "cannot be written or is in use, 2 for a file of no type that is read.\n";

const char VERSION_TEXT[] =
    VGAMIX_NAME_AND_VERSION "\n"
                            "The embedded 8x16 VGA font is from console-data, under the GNU GPL version 2.\n";

const char USAGE_LINE[] = "Usage: vgamix [--help | --version | export FORMAT [FILE...] | import FILE...]\n";

// The DOS texts end their lines with CR LF, where the ones above use a bare LF. The name and
// version come first, so the literal after them starts with the colon.
const char DOS_HELP_TEXT[] = VGAMIX_NAME_AND_VERSION
    ": a colour mixer for VGA mode 12h\r\n"
    "\r\n"
    "  VGAMIX      start the mixer\r\n"
    "  VGAMIX /?   show this help\r\n"
    "\r\n"
    "Left, Right select blue, green or red; Up, Down change the level; Home resets;\r\n"
    "Ins saves the colour with a description to COLORS.TXT; End leaves.\r\n"
    "Errorlevel: 0 after End, 1 if COLORS.TXT cannot be written, 2 wrong usage.\r\n";

const char DOS_USAGE_LINE[] = "Usage: VGAMIX [/?]\r\n";

// Decides from the argument count and argv[1] alone; argv[0] is skipped as the program's name.
// Words after `export` or `import` are left for whoever carries out the action.
CommandLineAction parseCommandLine(int argc, const char *const *argv)
{
    // This also covers a count of 0, and it has to come first: every test below reads argv[1].
    if (argc <= 1)
        return CommandLineAction::Run;
    // The count must be exactly 2, so `--help extra` falls through to BadUsage instead of showing
    // the help.
    if (argc == 2 && (same(argv[1], "--help") || same(argv[1], "-h")))
        return CommandLineAction::PrintHelp;
    if (argc == 2 && same(argv[1], "--version"))
        return CommandLineAction::PrintVersion;
    // No count is checked here: a bare `export` gives Export just as `export gpl a.txt` does, so a
    // missing format has to be noticed later.
    if (same(argv[1], "export"))
        return CommandLineAction::Export;
    if (same(argv[1], "import"))
        return CommandLineAction::Import;
    return CommandLineAction::BadUsage;
}

// Adds the Windows spellings of the help option and leaves everything else to parseCommandLine, so
// `--help` and `-h` work as well.
CommandLineAction parseWindowsCommandLine(int argc, const char *const *argv)
{
    if (argc == 2 && (same(argv[1], "/?") || same(argv[1], "-?")))
        return CommandLineAction::PrintHelp;
    return parseCommandLine(argc, argv);
}

// Takes the tail as one run of characters with a length, not as split arguments, and needs no NUL
// at its end. For " /? " with length 4, `first` becomes 1 and `end` 3, which leaves the two
// characters of the help switch.
CommandLineAction parseDosCommandTail(const char *tail, std::size_t length)
{
    std::size_t first = 0;
    while (first < length && blank(tail[first]))
        ++first;
    std::size_t end = length;
    // `end > first` stops the scan on a tail of blanks only, before `end - 1` could wrap below
    // zero.
    while (end > first && blank(tail[end - 1]))
        --end;
    if (first == end)
        return CommandLineAction::Run;
    // The length is compared first, so tail[first + 1] is read only when it lies inside the tail.
    if (end - first == 2 && tail[first] == '/' && tail[first + 1] == '?')
        return CommandLineAction::PrintHelp;
    // Whatever else is left is refused, including "/? x" and the `export` and `import` words that
    // parseCommandLine accepts.
    return CommandLineAction::BadUsage;
}
