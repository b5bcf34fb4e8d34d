// main for a home on a POSIX host: the command line is read before anything is opened,
// since it only ever informs; then the run.
#include "editor/editor.h"
#include "platform/shared/commandline/command_line.h"
#include "platform/shared/commandline/export_command.h"
#include "platform/shared/commandline/import_command.h"
#include "platform/shared/posixfiles/export_files.h"
#include "platform/shared/posixhost/posix_host.h"

#include <cstdio>

namespace {

// A help text that could not be written (a closed or full output) is a failure.
int printed(const char *text)
{
    return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    switch (parseCommandLine(argc, argv)) {
    case CommandLineAction::PrintHelp:
        return printed(HELP_TEXT);
    case CommandLineAction::PrintVersion:
        return printed(VERSION_TEXT);
    case CommandLineAction::Export:
        return runExportCommand(argv + EXPORT_WORDS_START,
                                static_cast<std::size_t>(argc - EXPORT_WORDS_START), posixExportStreams(),
                                posixErrorOutput());
    case CommandLineAction::Import:
        return runImportCommand(argv + EXPORT_WORDS_START,
                                static_cast<std::size_t>(argc - EXPORT_WORDS_START), posixExportStreams(),
                                posixErrorOutput(), "\n");
    case CommandLineAction::BadUsage:
        std::fputs(USAGE_LINE, stderr);
        return BAD_USAGE_STATUS;
    case CommandLineAction::Run:
        break;
    }
    attachPosixHost();
    runEditor();
}
