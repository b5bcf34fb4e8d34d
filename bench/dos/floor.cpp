// FLOOR.COM: the floor of VGAMIX.COM's start-up, timed by STARTUP.COM from DOS's EXEC the
// same way. It puts the same finished picture on the screen with nothing worked out at
// run time: the BIOS's mode 12h, the attribute registers pointed at DAC 0..15 by the
// BIOS, the 16 DAC entries of the finished screen, and then the picture's bytes as
// platform/homes/dos/picture_plan.py planned them from the start-up screen the golden
// tests hold the mixer to. It then polls the keyboard once, where STARTUP.COM's clock stops, and waits for a
// key, so that the tests can see its screen.
#include "bench/dos/floor_program.h"
#include "platform/homes/dos/dos.h"

#include <cstdint>

extern "C" {
extern const std::uint8_t floorPalette[48];
// Writes the picture to video memory: AX, CX, DX, SI and DI are lost.
void floorPicture();
}

extern "C" void dosMain()
{
    setFloorMode();
    outByte(0x3C8, 0);
    const std::uint8_t *levels = floorPalette;
    unsigned count = sizeof floorPalette;
    asm volatile("rep outsb" : "+S"(levels), "+c"(count) : "d"(0x3C9) : "memory");
    asm volatile("calll floorPicture" : : : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
    // The first poll of the keys, as the mixer's; then a key to end.
    asm volatile("movb $0x01, %%ah\n\t"
                 "int $0x16\n\t"
                 "movb $0x00, %%ah\n\t"
                 "int $0x16"
                 :
                 :
                 : "eax", "cc", "memory");
    leaveFloor();
}
