// BARS.COM: a program as a user of the exported C header writes it. It enters mode
// 12h through the BIOS (the BIOS's own attribute map, not the mixer's), lets the
// header's vgamix_set_palette give attributes 1 to 15 their colours, draws each
// attribute as a bar 40 pixels wide (attribute n from x = 40 n), and waits for a key.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

#define VGAMIX_OUTPORT(port, value) outByte(port, value)
#include "colours.h"

namespace {

constexpr std::uint16_t SEQUENCER = 0x3C4;
constexpr std::uint8_t MAP_MASK = 2;
constexpr unsigned BYTES_PER_LINE = 80;
constexpr unsigned BAR_BYTES = 5;

void pokeVideo(std::uint16_t offset, std::uint8_t value)
{
    asm volatile("movw %w0, %%fs\n\tmovb %b1, %%fs:(%2)"
                 :
                 : "r"(0xA000), "q"(value), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
}

} // namespace

extern "C" void dosMain()
{
    Registers mode;
    mode.ax = 0x0012;
    mode.es = dataSegment();
    callVideoBios(&mode);
    vgamix_set_palette();
    // The planes of the attribute only, over a screen that the mode set cleared.
    for (unsigned attribute = 1; attribute < 16; ++attribute) {
        outWord(SEQUENCER, static_cast<std::uint16_t>(attribute << 8 | MAP_MASK));
        for (unsigned line = 0; line < 480; ++line)
            for (unsigned byte = 0; byte < BAR_BYTES; ++byte)
                pokeVideo(static_cast<std::uint16_t>(line * BYTES_PER_LINE + attribute * BAR_BYTES + byte),
                          0xFF);
    }
    outWord(SEQUENCER, 0x0F00 | MAP_MASK);
    Registers key;
    key.es = dataSegment();
    callKeyboardBios(&key);
    mode.ax = 0x0003;
    callVideoBios(&mode);
    terminateProgram();
}
