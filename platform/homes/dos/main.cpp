// VGAMIX.COM: the mixer on a PC under DOS.
#include "editor/editor.h"
#include "platform/homes/dos/dos.h"
#include "platform/shared/commandline/command_line.h"

namespace {

// The command tail that DOS keeps in the program segment prefix: its length at 80h,
// the characters from 81h. DOS allows at most 127 bytes there, the CR included.
CommandLineAction commandLineAction()
{
    std::uint8_t length = peekByte(dataSegment(), 0x80);
    // The start of nearly every run: nothing to copy.
    if (length == 0)
        return CommandLineAction::Run;
    char tail[127];
    if (length > sizeof tail)
        length = sizeof tail;
    for (std::uint8_t i = 0; i < length; ++i)
        tail[i] = static_cast<char>(peekByte(dataSegment(), static_cast<std::uint16_t>(0x81 + i)));
    return parseDosCommandTail(tail, length);
}

} // namespace

extern "C" void dosMain()
{
    // Answered in the text mode the program was started in, before anything is taken.
    switch (commandLineAction()) {
    case CommandLineAction::PrintHelp:
    case CommandLineAction::PrintVersion:
        writeHandle(STANDARD_OUTPUT, DOS_HELP_TEXT);
        exitProgram(0);
    case CommandLineAction::Export: // not words of the DOS command tail
    case CommandLineAction::Import:
    case CommandLineAction::BadUsage:
        writeHandle(STANDARD_ERROR, DOS_USAGE_LINE);
        exitProgram(BAD_USAGE_STATUS);
    case CommandLineAction::Run:
        break;
    }
    startDos();
    runEditor();
}
