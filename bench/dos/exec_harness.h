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

// EXEC's parameter block: the environment (0: a copy of ours), the command tail and the
// two file control blocks, as far pointers.
struct [[gnu::packed]] ExecParameters {
    std::uint16_t environment;
    std::uint16_t tailOffset;
    std::uint16_t tailSegment;
    std::uint16_t fcb1Offset;
    std::uint16_t fcb1Segment;
    std::uint16_t fcb2Offset;
    std::uint16_t fcb2Segment;
};

extern const char EMPTY_TAIL[2];
// The block for the command tail `tail` (its length, the text, CR) and empty FCBs.
ExecParameters execParameters(const char *tail);

// EXEC (int 21h 4B00h): the program at `path` with the parameter block; 0 once it has
// ended, else DOS's error code.
extern "C" VGAMIX_STACK_ARGUMENTS std::uint16_t execProgram(const char *path, const void *parameters);
