/*
 * Gives the benchmarks a clock, known folder states and the means to run a child program through
 * DOS's EXEC with its keyboard and video interrupts watched. A caller first shrinks its own memory
 * and starts the timer, then hooks the vectors, and for each run prepares the folder and the EXEC
 * block, clears the flags and arms the hooks. The hooks write counts from the same PIT channel
 * that timerCount reads, so a caller can subtract one from the other. The vectors must be put back
 * before the caller ends.
 */
#include "bench/dos/exec_harness.h"

#include "colourlog/colour_log.h"
#include "platform/pc.h"

namespace {

constexpr std::uint16_t PIT_CHANNEL_2 = 0x42;
constexpr std::uint16_t PIT_COMMAND = 0x43;
constexpr std::uint16_t SYSTEM_PORT = 0x61;

inline std::uint8_t inByte(std::uint16_t port)
{
    std::uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

// A log of `count` saved colours under `name`.
void writeLog(const char *name, int count)
{
    createTextFile(name);
    writeText(COLOUR_LOG_LAYOUT.firstLine);
    char description[DESCRIPTION_WIDTH];
    for (char &character : description)
        character = ' ';
    // Blue and green stay within 0..63 and always add up to 63: i = 7 gives 70 % 64 = 6 and 57.
    // Only the first character of the description changes, running from a to z and then round
    // again.
    for (int i = 0; i < count; ++i) {
        description[0] = static_cast<char>('a' + i % 26);
        ColourState state;
        state.blue = static_cast<std::int16_t>(10 * i % 64);
        state.green = static_cast<std::int16_t>(63 - 10 * i % 64);
        state.red = 21;
        writeColourRecord(description, state);
    }
    closeTextFile();
}

const std::uint8_t EMPTY_FCB[16] = {};

} // namespace

const char EMPTY_TAIL[2] = {0, '\r'};

// The mask keeps the other six bits of the system port as they were. Command B4h makes channel 2
// expect its reload value as two writes, low byte first; a reload of 0 counts as 65536.
void startTimer()
{
    // Gate on, speaker off; mode 2 counting down from 65536 without end.
    outByte(SYSTEM_PORT, static_cast<std::uint8_t>((inByte(SYSTEM_PORT) & 0xFC) | 0x01));
    outByte(PIT_COMMAND, 0xB4);
    outByte(PIT_CHANNEL_2, 0);
    outByte(PIT_CHANNEL_2, 0);
}

void stopTimer()
{
    outByte(SYSTEM_PORT, static_cast<std::uint8_t>(inByte(SYSTEM_PORT) & 0xFC));
}

// Latching freezes a copy of the count, so that the two halves belong together while the counter
// runs on; both bytes must be read, low first. As it counts down, elapsed time is the earlier
// reading minus the later in 16 bits: 100 and then 65500 make 136.
std::uint16_t timerCount()
{
    outByte(PIT_COMMAND, 0x80); // latch channel 2
    const std::uint8_t low = inByte(PIT_CHANNEL_2);
    const std::uint8_t high = inByte(PIT_CHANNEL_2);
    return static_cast<std::uint16_t>(high << 8 | low);
}

void removeFile(const char *name)
{
    Registers remove;
    remove.ax = 0x4100;
    remove.dx = nearOffset(name);
    remove.es = dataSegment();
    callDos(&remove); // none there is fine
}

void leaveEmpty()
{
    removeFile(LOG_FILE_NAME);
    removeFile(BACKUP_FILE_NAME);
    removeFile(JOURNAL_FILE_NAME);
}

void leaveSavedRun()
{
    removeFile(BACKUP_FILE_NAME);
    removeFile(JOURNAL_FILE_NAME);
    writeLog(LOG_FILE_NAME, 3);
}

// Both files start again from the letter a, so the log's three colours repeat the first three of
// the backup.
void leaveSavedRunBesideBackup()
{
    removeFile(JOURNAL_FILE_NAME);
    writeLog(BACKUP_FILE_NAME, 10);
    writeLog(LOG_FILE_NAME, 3);
}

// The old vector is stored before the new one goes in, because a hook may jump through it at the
// very next interrupt. Swapping twice into the same `old` would save the hook as its own
// predecessor.
void swapVector(std::uint8_t number, void (*handler)(), std::uint16_t *old)
{
    Registers get;
    get.ax = static_cast<std::uint16_t>(0x3500 | number);
    get.es = dataSegment();
    callDos(&get);
    old[0] = get.bx;
    old[1] = get.es;
    Registers set;
    set.ax = static_cast<std::uint16_t>(0x2500 | number);
    set.dx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler));
    set.es = dataSegment();
    callDos(&set);
}

// DOS takes the handler's address in DS:DX, and the old handler lies in another segment, so DS is
// changed just around the call.
void restoreVector(std::uint8_t number, const std::uint16_t *old)
{
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<std::uint16_t>(0x2500 | number)), "r"(old[1]), "d"(old[0])
                 : "memory", "cc");
}

extern "C" char __paragraphs_needed[];

void shrinkMemory(const char *who)
{
    Registers resize;
    resize.ax = 0x4A00;
    // The symbol's address is itself the number of paragraphs; nothing is stored there to be read.
    resize.bx = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(__paragraphs_needed));
    resize.es = dataSegment();
    callDos(&resize);
    if (resize.carry()) {
        const char *const message[] = {who, ": cannot shrink its memory"};
        failWithMessage(message, 2);
    }
}

// Only offsets are kept, so `exec`, `path` and `tail` must stay in place until the call. The
// leading 0 lets the child inherit this program's environment. The registers are built afresh
// because the call returns its result in them; prepare again before each run.
void prepareExec(Exec &exec, const char *path, const char *tail)
{
    const std::uint16_t segment = dataSegment();
    exec.block = {
        0, {nearOffset(tail), segment}, {nearOffset(EMPTY_FCB), segment}, {nearOffset(EMPTY_FCB), segment}};
    exec.registers = Registers();
    exec.registers.ax = 0x4B00;
    exec.registers.bx = nearOffset(&exec.block);
    exec.registers.dx = nearOffset(path);
    exec.registers.es = segment;
}

// What the hooks share with the C++ side; they reach it through CS, which is this
// program's one segment whatever DS the running program has.
extern "C" {
// While this is 0 both hooks pass straight on to the old vectors, so setting up and reporting
// between runs are not recorded.
volatile std::uint8_t hooksArmed = 0;
// Set last, after the count and the ticks are stored, and it keeps later polls from overwriting
// them; clear it before each run.
volatile std::uint8_t polled = 0;
volatile std::uint16_t pollCount = 0;
volatile std::uint32_t pollTicks = 0;
std::uint16_t oldKeyboardVector[2] = {0, 0};
// Clear this before each run too. The hook records only a call with AX exactly 0012h, and still
// hands it on to the BIOS.
volatile std::uint8_t modeSetSeen = 0;
volatile std::uint16_t modeSetCount = 0;
std::uint16_t oldVideoVector[2] = {0, 0};
}

// The hooks are interrupt handlers: 16-bit code, the interrupted program's DS and stack.
asm(R"(
    .pushsection .text.keyboardHook, "ax"
    .code16
    // The count of the PIT's channel 2, latched, into a word; AL is lost.
    .macro LATCH_COUNT word
    movb $0x80, %al
    outb %al, $0x43
    inb $0x42, %al
    movb %al, %cs:\word
    inb $0x42, %al
    movb %al, %cs:\word+1
    .endm

    .globl keyboardHook
keyboardHook:
    cmpb $0, %cs:hooksArmed
    je 1f
    cmpb $0x01, %ah
    je 2f
    cmpb $0x11, %ah
    je 2f
    cmpb $0x00, %ah
    je 3f
    cmpb $0x10, %ah
    je 3f
1:  ljmp *%cs:oldKeyboardVector
2:  cmpb $0, %cs:polled
    jne 4f
    pushw %ax
    LATCH_COUNT pollCount
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movw 0x6C, %ax
    movw %ax, %cs:pollTicks
    movw 0x6E, %ax
    movw %ax, %cs:pollTicks+2
    popw %ds
    movb $1, %cs:polled
    popw %ax
    // A key waits: End (character 0, scan code 4Fh), ZF clear.
4:  movw $0x4F00, %ax
    sti
    orw %ax, %ax
    lret $2
3:  movw $0x4F00, %ax
    iret
    .popsection

    .pushsection .text.videoHook, "ax"
    .globl videoHook
videoHook:
    cmpb $0, %cs:hooksArmed
    je 1f
    cmpw $0x0012, %ax
    jne 1f
    cmpb $0, %cs:modeSetSeen
    jne 1f
    pushw %ax
    LATCH_COUNT modeSetCount
    movb $1, %cs:modeSetSeen
    popw %ax
1:  ljmp *%cs:oldVideoVector

    .purgem LATCH_COUNT
    .code16gcc
    .popsection
)");
