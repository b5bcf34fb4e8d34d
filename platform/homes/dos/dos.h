// What the DOS home of the mixer shares between its parts: BIOS and DOS calls, the
// VGA ports and video memory, start-up and the way out.
#pragma once

#include <cstddef>
#include <cstdint>

// The registers of a software interrupt, in and out. `es` must hold a segment: the
// program's own (dataSegment()) unless the call wants another one.
struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    std::uint16_t es = 0;
    std::uint16_t bp = 0;
    std::uint16_t flags = 0;

    bool carry() const { return (flags & 0x01) != 0; }
    bool zero() const { return (flags & 0x40) != 0; }
};

// In crt0.S, which takes the argument from the stack, whatever the calls in C++ do.
#define VGAMIX_STACK_ARGUMENTS __attribute__((regparm(0)))
extern "C" VGAMIX_STACK_ARGUMENTS void callVideoBios(Registers *registers);    // int 10h
extern "C" VGAMIX_STACK_ARGUMENTS void callKeyboardBios(Registers *registers); // int 16h
extern "C" VGAMIX_STACK_ARGUMENTS void callDos(Registers *registers);          // int 21h
// DOS's EXEC (int 21h 4B00h), in exec.S: AX, BX (the block below), DX (the program's
// path) and ES in; AX and the flags out. It comes back with the stack and the segments
// this program had, which DOS does not keep.
extern "C" VGAMIX_STACK_ARGUMENTS void callDosExec(Registers *registers);
// EXEC's parameter block: the environment (0: a copy of ours), the command tail and the
// two file control blocks, as offset and segment.
struct ExecBlock {
    std::uint16_t environment;
    std::uint16_t tail[2];
    std::uint16_t firstFcb[2];
    std::uint16_t secondFcb[2];
};

// A BIOS or DOS call that takes no more than AX, BX, CX and DX (and ES = DS) and gives
// back no more than those, ES and BP: the few calls of a start, without the moves of
// the Registers block. The call may change BP, SI, DI and ES; all are restored.
struct ShortRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t es = 0; // out
    std::uint16_t bp = 0; // out
};

template <std::uint8_t number> inline void shortCall(ShortRegisters &registers)
{
    asm volatile("pushw %%bp\n\t"
                 "pushw %%es\n\t"
                 "int %6\n\t"
                 "cld\n\t"
                 "movw %%es, %%si\n\t"
                 "movw %%bp, %%di\n\t"
                 "popw %%es\n\t"
                 "popw %%bp"
                 : "+a"(registers.ax), "+b"(registers.bx), "+c"(registers.cx), "+d"(registers.dx),
                   "=S"(registers.es), "=D"(registers.bp)
                 : "i"(number)
                 : "cc", "memory");
}

inline std::uint16_t dataSegment()
{
    std::uint16_t segment;
    asm("movw %%ds, %0" : "=r"(segment));
    return segment;
}

// A near pointer as the 16-bit offset that DOS and the BIOS take.
inline std::uint16_t nearOffset(const void *pointer)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

inline void outByte(std::uint16_t port, std::uint8_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline void outWord(std::uint16_t port, std::uint16_t value)
{
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

// Reads a byte at segment:offset of conventional memory.
// The offset goes in as 32 bits with the upper half clear: real mode faults on an
// address past 64 KiB.
inline std::uint8_t peekByte(std::uint16_t segment, std::uint16_t offset)
{
    std::uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%2), %b0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
    return value;
}

inline std::uint32_t peekLong(std::uint16_t segment, std::uint16_t offset)
{
    std::uint32_t value;
    asm volatile("movw %w1, %%gs\n\tmovl %%gs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
    return value;
}

// Start-up: checks for a VGA, remembers the text mode, takes the ROM font, installs
// the break handlers. Ends the run with a message when there is no VGA.
void startDos();

// Where the 8 x 16 font of the VGA BIOS lies, 16 row bytes a character: the glyphs
// are drawn from there, and FONTDUMP.COM, a test program, reads it too.
struct FontAddress {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};
FontAddress romFont();

// The video services' part of start-up: false when the display is not a VGA.
bool startVideo();

// Back to the text mode of start-up, if the graphics mode is on.
void restoreTextMode();

// Clears the text screen now if a clear is still waiting for what would show it.
void finishTextClear();

// Puts on the screen the drawing that the display has written down since the mode set,
// if any: before anything that shows the screen or reads the keys.
void flushDrawing();
// Whether the drawing last put up was the start-up's, shown as the picture made at build
// time (a program that links it), not drawn call by call.
extern "C" bool videoStartupPictureShown;

// The interrupt vectors that start-up took over, as they were.
void restoreVectors();

// DOS file handles that are open from the start.
constexpr std::uint16_t STANDARD_OUTPUT = 1;
constexpr std::uint16_t STANDARD_ERROR = 2;

// Writes a text to a DOS file handle; a failed write is not reported.
void writeHandle(std::uint16_t handle, const char *text);

// Ends the run: back to the text mode, the pieces of the message and CR LF on standard
// error, exit code 1.
[[noreturn]] void failWithMessage(const char *const *pieces, std::size_t count);

// Ends the run with the exit code, the interrupt vectors given back.
[[noreturn]] void exitProgram(std::uint8_t code);

// The BIOS tick counter at 0040:006Ch, 18.2 a second.
inline std::uint32_t biosTicks()
{
    return peekLong(0x40, 0x6C);
}

// Entry from the start-up stub.
extern "C" void dosMain();
