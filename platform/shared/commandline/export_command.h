// `vgamix export FORMAT [FILE...]`: the saved colours of colour logs, in a palette
// format, on standard output. Freestanding: each home with a command line gives it its
// files, its standard output and its standard error.
#pragma once

#include "colourlog/colour_export.h"

#include <string_view>

// Standard error, a piece of a line at a time.
struct ErrorOutput {
    void *context;
    void (*print)(void *context, std::string_view text);
};

// `words` are what follows "export" on the command line. Returns the exit status: 0,
// 1 when a log or the output failed (one line on standard error), BAD_USAGE_STATUS
// for an unknown format (the usage on standard error). `--help` alone gives the usage
// on standard output.
int runExportCommand(const char *const *words, std::size_t count, const ExportStreams &streams,
                     const ErrorOutput &errors);

// The lines of the usage, ended by "\n", through `print`.
void printExportUsage(void (*print)(void *context, std::string_view text), void *context);
