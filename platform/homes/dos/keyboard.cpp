// The keyboard through the BIOS: a poll that never waits.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

KeyText pollKey()
{
    // The user answers what the screen shows.
    flushDrawing();
    Registers waiting;
    waiting.ax = 0x0100;
    waiting.es = dataSegment();
    callKeyboardBios(&waiting);
    if (waiting.zero())
        return KeyText{};
    Registers read;
    read.ax = 0x0000;
    read.es = dataSegment();
    callKeyboardBios(&read);
    const auto character = static_cast<std::uint8_t>(read.ax & 0xFF);
    const auto scanCode = static_cast<std::uint8_t>(read.ax >> 8);
    // Extended keys come as character 0 (E0h from the grey keys of some BIOSes) and
    // their scan code; E0h with scan code 0 is the typed character alpha. Ctrl+Break
    // leaves 0, 0, which no command uses.
    if (character == 0 || (character == 0xE0 && scanCode != 0))
        return extendedKeyText(scanCode);
    return characterKeyText(static_cast<char>(character));
}
