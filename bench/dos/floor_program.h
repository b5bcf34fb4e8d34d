// What the floor programs share with each other and with STARTUP.COM: the mode as the
// BIOS sets it with the attribute registers pointed at DAC 0..15, the plain run of
// bytes, and the way back to the prompt.
#pragma once

#include "platform/homes/dos/dos.h"

inline void setFloorMode()
{
    static constexpr std::uint8_t IDENTITY_ATTRIBUTES[17] = {0, 1,  2,  3,  4,  5,  6,  7, 8,
                                                             9, 10, 11, 12, 13, 14, 15, 0};
    Registers mode;
    mode.ax = 0x0012;
    mode.es = dataSegment();
    callVideoBios(&mode);
    Registers attributes;
    attributes.ax = 0x1002;
    attributes.dx = nearOffset(IDENTITY_ATTRIBUTES);
    attributes.es = dataSegment();
    callVideoBios(&attributes);
}

// `count` bytes of all ones in one rep stosb from the start of video memory.
inline void plainWrites(unsigned count)
{
    asm volatile("pushw %%es\n\t"
                 "movw $0xA000, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "xorw %%di, %%di\n\t"
                 "movb $0xFF, %%al\n\t"
                 "rep stosb\n\t"
                 "popw %%es"
                 : "+c"(count)
                 :
                 : "eax", "edi", "memory");
}

[[noreturn]] inline void leaveFloor()
{
    Registers text;
    text.ax = 0x0003;
    text.es = dataSegment();
    callVideoBios(&text);
    Registers end;
    end.ax = 0x4C00;
    end.es = dataSegment();
    callDos(&end);
    for (;;) {
    }
}
