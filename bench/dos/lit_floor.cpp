// FLOORLIT.COM: the earlier floor of VGAMIX.COM's start-up, kept beside FLOOR.COM to show
// what its picture adds: it sets mode 12h through the BIOS and the palette vgamix starts
// with, writes as many bytes of video memory, in one rep stosb of all ones from the
// start, as the finished start-up screen leaves lit (the count in its command tail), and
// then polls the keyboard once, where STARTUP.COM's clock stops.
#include "bench/dos/floor_program.h"
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"

namespace {

// The decimal number at the start of the command tail.
unsigned tailNumber()
{
    const std::uint8_t length = peekByte(dataSegment(), 0x80);
    unsigned number = 0;
    for (std::uint16_t i = 0; i < length; ++i) {
        const char digit = static_cast<char>(peekByte(dataSegment(), static_cast<std::uint16_t>(0x81 + i)));
        if (digit >= '0' && digit <= '9')
            number = number * 10 + static_cast<unsigned>(digit - '0');
        else if (number != 0)
            break;
    }
    return number;
}

} // namespace

extern "C" void dosMain()
{
    unsigned count = tailNumber();
    setFloorMode();
    outByte(0x3C8, 0);
    for (const PaletteLevels &levels : DEFAULT_PALETTE) {
        outByte(0x3C9, levels.red);
        outByte(0x3C9, levels.green);
        outByte(0x3C9, levels.blue);
    }
    plainWrites(count);
    // The first poll of the keys, as the mixer's.
    asm volatile("movb $0x01, %%ah\n\t"
                 "int $0x16"
                 :
                 :
                 : "eax", "cc", "memory");
    leaveFloor();
}
