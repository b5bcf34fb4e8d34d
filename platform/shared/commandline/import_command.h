// `vgamix import [--dry-run] FILE...`: the colours of palette files added to the colour
// log of the current folder as saved colours, and shown one a line on standard output.
// Freestanding: each home with a command line gives it its files and outputs; the log
// is written through the home's log-file engine, as a save is.
#pragma once

#include "colourlog/colour_import.h"
#include "platform/shared/commandline/export_command.h"

#include <string_view>

// `words` are what follows "import" on the command line; `lineEnd` ends the lines of
// standard output. Returns the exit status: 0; 1 when a file cannot be read or holds
// a fault (one line "vgamix: FILE:LINE: what" on standard error, nothing added);
// BAD_USAGE_STATUS for a file of no type that is read (the types on standard error) or
// a wrong command line. A log that cannot be written ends the run through the engine.
int runImportCommand(const char *const *words, std::size_t count, const ExportStreams &streams,
                     const ErrorOutput &errors, std::string_view lineEnd);

// The lines of the usage, ended by "\n", through `print`.
void printImportUsage(void (*print)(void *context, std::string_view text), void *context);

// The line shown for a colour, without its end: "#rrggbb  BLUE bb  GREEN gg  RED rr
// off by d", the original colour, the levels and the largest difference of a channel
// between them in 8-bit units.
struct ImportedLine {
    char characters[48];
    std::size_t length = 0;

    std::string_view view() const { return {characters, length}; }
};

ImportedLine importedLine(const ImportedColour &colour);
