// PROBE.COM: writes the interrupt vectors 1Bh, 23h and 24h (offset, segment each), the
// video mode and its own segment to PROBE.BIN. Run before and after VGAMIX.COM, it shows
// that the program gives back the vectors and the text mode it found. With any argument
// it first takes the vectors as the mixer's start does, writes them to TAKEN.BIN, and
// ends as the mixer does, giving them back.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

extern "C" void dosMain()
{
    const bool take = peekByte(dataSegment(), 0x80) != 0;
    if (take)
        startDos();
    std::uint8_t state[15];
    const std::uint8_t numbers[] = {0x1B, 0x23, 0x24};
    for (int i = 0; i < 3; ++i) {
        Registers get;
        get.ax = static_cast<std::uint16_t>(0x3500 | numbers[i]);
        get.es = dataSegment();
        callDos(&get);
        state[4 * i] = static_cast<std::uint8_t>(get.bx & 0xFF);
        state[4 * i + 1] = static_cast<std::uint8_t>(get.bx >> 8);
        state[4 * i + 2] = static_cast<std::uint8_t>(get.es & 0xFF);
        state[4 * i + 3] = static_cast<std::uint8_t>(get.es >> 8);
    }
    Registers mode;
    mode.ax = 0x0F00;
    mode.es = dataSegment();
    callVideoBios(&mode);
    state[12] = static_cast<std::uint8_t>(mode.ax & 0xFF);
    state[13] = static_cast<std::uint8_t>(dataSegment() & 0xFF);
    state[14] = static_cast<std::uint8_t>(dataSegment() >> 8);
    createTextFile(take ? "TAKEN.BIN" : "PROBE.BIN");
    writeText(std::string_view(reinterpret_cast<const char *>(state), sizeof state));
    closeTextFile();
    terminateProgram();
}
