// The command line of the installed program: it informs (help, version) or converts
// the saved colours (export), and never changes the mixer. The words are shared by
// every home that has a command line.
#pragma once

#include <cstddef>

enum class CommandLineAction { Run, PrintHelp, PrintVersion, Export, Import, BadUsage };

// Exit statuses besides 0 (End) and 1 (the log could not be written).
constexpr int BAD_USAGE_STATUS = 2;

// A desktop command line: no argument runs the mixer; "--help" (or "-h") or
// "--version" alone informs; "export" first exports and "import" first imports
// (export_command.h and import_command.h take the words after them); anything else is
// bad usage.
CommandLineAction parseCommandLine(int argc, const char *const *argv);
constexpr int EXPORT_WORDS_START = 2; // where the export or import command's own words begin

// The same on Windows, where "/?" and "-?" alone ask for the help as well.
CommandLineAction parseWindowsCommandLine(int argc, const char *const *argv);

// A DOS command tail (as DOS keeps it, without the program's name): blank runs the
// mixer, "/?" informs, anything else is bad usage.
CommandLineAction parseDosCommandTail(const char *tail, std::size_t length);

// "vgamix X.Y.Z" from the build's one version number.
extern const char VERSION_NAME[];

// Texts of the desktop command line, lines ended by "\n".
extern const char HELP_TEXT[];
extern const char VERSION_TEXT[];
extern const char USAGE_LINE[];

// Texts of the DOS command line, lines ended by CR LF.
extern const char DOS_HELP_TEXT[];
extern const char DOS_USAGE_LINE[];
