// The outline of a home's main: the command line, read before anything is opened,
// then the run.
#include "editor/editor.h"
#include "home.h" // beside this file, whatever the folder is named
#include "platform/shared/commandline/command_line.h"

#include <cstdio>

int main(int argc, char **argv)
{
    switch (parseCommandLine(argc, argv)) {
    case CommandLineAction::PrintHelp:
        return std::fputs(HELP_TEXT, stdout) >= 0 ? 0 : 1;
    case CommandLineAction::PrintVersion:
        return std::fputs(VERSION_TEXT, stdout) >= 0 ? 0 : 1;
    case CommandLineAction::Export:
    case CommandLineAction::Import:
        // A home with files hands the words to runExportCommand (export_command.h) and
        // runImportCommand (import_command.h).
    case CommandLineAction::BadUsage:
        std::fputs(USAGE_LINE, stderr);
        return BAD_USAGE_STATUS;
    case CommandLineAction::Run:
        break;
    }
    startHome();
    runEditor();
}
