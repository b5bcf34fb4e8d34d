// What the DOS benchmarks that run VGAMIX.COM through EXEC share: the PIT's channel 2
// as their clock, the folders a start is timed in, and EXEC itself.
#pragma once

#include "platform/homes/dos/dos.h"

// The PIT's channel 2 (the speaker's, its output kept off the speaker), counting down
// from 65536 without end at 1193182 a second.
void startTimer();
void stopTimer();
std::uint16_t timerCount();

// The folder as a run leaves it: nothing of the mixer's; a log of three saved colours
// and no backup or journal of an earlier start; the same beside the backup of ten
// colours that earlier runs left, the folder of a user's every later run.
void removeFile(const char *name);
void leaveEmpty();
void leaveSavedRun();
void leaveSavedRunBesideBackup();

// The int 16h hook: while `hooksArmed`, the first poll of the keys notes the PIT's count
// and the BIOS ticks and sets `polled`; every poll and read is answered with End.
extern "C" {
extern volatile std::uint8_t hooksArmed;
extern volatile std::uint8_t polled;
extern volatile std::uint16_t pollCount;
extern volatile std::uint32_t pollTicks;
extern std::uint16_t oldKeyboardVector[2]; // offset, segment
void keyboardHook();
// The int 10h hook: while `hooksArmed`, the first set of mode 12h notes the PIT's count
// and sets `modeSetSeen`.
extern volatile std::uint8_t modeSetSeen;
extern volatile std::uint16_t modeSetCount;
extern std::uint16_t oldVideoVector[2];
void videoHook();
}

// Interrupt vectors taken over for a while: the old one kept as offset and segment.
void swapVector(std::uint8_t number, void (*handler)(), std::uint16_t *old);
void restoreVector(std::uint8_t number, const std::uint16_t *old);

// Gives DOS back the memory past this program, for the program it loads; `who` names
// this program in the message when DOS refuses.
void shrinkMemory(const char *who);

extern const char EMPTY_TAIL[2];
// EXEC of the program at `path` with the command tail `tail` (its length, the text, CR)
// and empty FCBs: the registers for callDosExec, and the block they point at.
struct Exec {
    ExecBlock block;
    Registers registers;
};
void prepareExec(Exec &exec, const char *path, const char *tail);
// The registers of a prepared EXEC, called: 0 once the program has ended, else DOS's
// error code.
inline std::uint16_t execError(const Registers &registers)
{
    return registers.carry() ? registers.ax : 0;
}
