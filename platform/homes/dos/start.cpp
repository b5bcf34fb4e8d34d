// Start-up and the ways out: the break and critical-error handlers, the message of a
// failed service, the exit code.
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

extern "C" void ignoreBreak();
extern "C" void failCriticalError();

namespace {

struct Vector {
    std::uint8_t number;
    void (*handler)();
    std::uint16_t oldOffset;
    std::uint16_t oldSegment;
};

// Ctrl+Break (BIOS, 1Bh), Ctrl+C (DOS, 23h) and critical errors (24h). DOS gives back
// 23h and 24h itself at exit, but 1Bh belongs to the BIOS and must be returned by hand.
Vector vectors[] = {
    {0x1B, ignoreBreak, 0, 0},
    {0x23, ignoreBreak, 0, 0},
    {0x24, failCriticalError, 0, 0},
};
bool vectorsTaken = false;

} // namespace

void writeHandle(std::uint16_t handle, const char *text)
{
    flushDrawing();
    finishTextClear();
    Registers registers;
    registers.ax = 0x4000;
    registers.bx = handle;
    registers.cx = static_cast<std::uint16_t>(__builtin_strlen(text));
    registers.dx = nearOffset(text);
    registers.es = dataSegment();
    callDos(&registers);
}

void startDos()
{
    if (!startVideo()) {
        const char *const message[] = {"vgamix: needs a VGA display"};
        failWithMessage(message, 1);
    }
    for (Vector &vector : vectors) {
        // What function 35h would give, read from the vector table itself: a call of
        // DOS costs more than the reading.
        const std::uint32_t old = peekLong(0, static_cast<std::uint16_t>(vector.number * 4));
        vector.oldOffset = static_cast<std::uint16_t>(old);
        vector.oldSegment = static_cast<std::uint16_t>(old >> 16);
    }
    vectorsTaken = true;
    // What function 25h would do, written into the table with interrupts off: a call
    // of DOS costs more than the writing.
    const std::uint32_t segment = static_cast<std::uint32_t>(dataSegment()) << 16;
    for (const Vector &vector : vectors) {
        const std::uint32_t handler =
            segment | static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(vector.handler));
        asm volatile("movw %w1, %%gs\n\t"
                     "pushfw\n\t"
                     "cli\n\t"
                     "movl %0, %%gs:(%2)\n\t"
                     "popfw"
                     :
                     : "r"(handler), "r"(0), "r"(static_cast<std::uint32_t>(vector.number * 4))
                     : "memory", "cc");
    }
}

void restoreVectors()
{
    if (!vectorsTaken)
        return;
    vectorsTaken = false;
    for (const Vector &vector : vectors) {
        // Function 25h takes the handler in DS:DX; the thunk passes DS unchanged, so
        // the old segment goes in through a far pointer written by hand.
        asm volatile("pushw %%ds\n\t"
                     "movw %w1, %%ds\n\t"
                     "int $0x21\n\t"
                     "popw %%ds"
                     :
                     : "a"(static_cast<std::uint16_t>(0x2500 | vector.number)), "r"(vector.oldSegment),
                       "d"(vector.oldOffset)
                     : "memory", "cc");
    }
}

namespace {

// A note for the user, shown as the program ends: standard error would draw over the
// picture while the mixer runs.
char note[160];

} // namespace

void showPicture()
{
    // The VGA's memory is the screen, once the drawing written down is in it.
    flushDrawing();
}

void hostNote(const char *message)
{
    std::size_t length = 0;
    for (; message[length] != 0 && length + 1 < sizeof note; ++length)
        note[length] = message[length];
    note[length] = 0;
}

[[noreturn]] void exitProgram(std::uint8_t code)
{
    flushDrawing();
    finishTextClear();
    if (note[0] != 0) {
        writeHandle(STANDARD_ERROR, note);
        writeHandle(STANDARD_ERROR, "\r\n");
    }
    restoreVectors();
    asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | code)));
    __builtin_unreachable();
}

[[noreturn]] void failWithMessage(const char *const *pieces, std::size_t count)
{
    restoreTextMode();
    for (std::size_t i = 0; i < count; ++i)
        writeHandle(STANDARD_ERROR, pieces[i]);
    writeHandle(STANDARD_ERROR, "\r\n");
    exitProgram(1);
}

[[noreturn]] void terminateProgram()
{
    exitProgram(0);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    failWithMessage(&message, 1);
}

bool lineEntryInterrupted()
{
    // Nothing but Enter ends the entry: Ctrl+C and Ctrl+Break are ignored.
    return false;
}
