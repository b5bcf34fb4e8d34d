// PROF.COM: where VGAMIX.COM's start-up spends its time, for a person looking for it.
// It runs VGAMIX.COM through DOS's EXEC as STARTUP.COM does, in three folders (empty,
// after a run that saved three colours, the same beside a backup of ten), and hooks
// int 21h: every DOS call from EXEC to the first key poll is noted with its registers
// and the PIT's count on the way in and on the way out, so the time inside DOS and the
// time of the program's own code between two calls can be told apart. Then the same
// starts again with the timer's IRQ 0 at 8 kHz noting where the program was (CS:IP) up
// to its first poll: which routines the own code's time goes to. Everything goes to PROF.TXT;
// bench/dos/profile.sh turns it into tables.
#include "bench/dos/exec_harness.h"
#include "colourlog/colour_log.h"
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"

namespace {

constexpr int TRACED_RUNS = 8;
constexpr std::size_t SAMPLE_SLOTS = 4096; // the program's whole 64 KiB, 16 bytes a slot
constexpr int SAMPLED_RUNS = 40;
constexpr int MOST_CALLS = 160;
constexpr std::uint16_t SAMPLE_DIVISOR = 149; // 1193182 / 149: about 8 kHz
constexpr char PROGRAM[] = "VGAMIX.COM";

} // namespace

// Shared with the hooks, which reach it through CS.
extern "C" {
volatile std::uint8_t sampling = 0;
std::uint16_t oldDosVector[2] = {0, 0};
std::uint16_t oldTimerVector[2] = {0, 0};
std::uint16_t ownSegment = 0;
// ax, bx, cx, dx, count in, count out: one call.
std::uint16_t calls[6 * MOST_CALLS];
std::uint16_t callCount = 0;
std::uint16_t samples[SAMPLE_SLOTS]; // by IP / 16
std::uint16_t samplesElsewhere = 0;
void dosHook();
void timerHook();
}

asm(R"(
    .pushsection .text.profileHooks, "ax"
    .code16
    // The count of the PIT's channel 2, latched, into the word at \offset in the call
    // slot that SI points at; AL is lost.
    .macro LATCH_SLOT offset
    movb $0x80, %al
    outb %al, $0x43
    inb $0x42, %al
    movb %al, %cs:calls+\offset(%si)
    inb $0x42, %al
    movb %al, %cs:calls+\offset+1(%si)
    .endm

    .globl dosHook
dosHook:
    cmpb $0, %cs:hooksArmed
    je 1f
    cmpb $0, %cs:polled
    jne 1f
    cmpw $160, %cs:callCount
    jb 2f
1:  ljmp *%cs:oldDosVector
2:  pushw %si
    pushw %ax
    movw %cs:callCount, %si
    imulw $12, %si, %si
    movw %ax, %cs:calls(%si)
    movw %bx, %cs:calls+2(%si)
    movw %cx, %cs:calls+4(%si)
    movw %dx, %cs:calls+6(%si)
    LATCH_SLOT 8
    popw %ax
    pushfw
    lcall *%cs:oldDosVector
    pushfw
    pushw %ax
    movw %cs:callCount, %si
    imulw $12, %si, %si
    LATCH_SLOT 10
    incw %cs:callCount
    popw %ax
    popfw
    popw %si
    lret $2

    .globl timerHook
timerHook:
    pushw %bp
    movw %sp, %bp
    pushw %ax
    pushw %bx
    // Up to the first poll of the keys, where the start-up ends: the way out that the
    // poll's End leads to is no part of it.
    cmpb $0, %cs:polled
    jne 6f
    movw 4(%bp), %ax
    cmpw %cs:ownSegment, %ax
    je 5f
    cmpw $0xA000, %ax
    jae 5f
    movw 2(%bp), %bx
    shrw $4, %bx
    shlw $1, %bx
    incw %cs:samples(%bx)
    jmp 6f
5:  incw %cs:samplesElsewhere
6:  movb $0x20, %al
    outb %al, $0x20
    popw %bx
    popw %ax
    popw %bp
    iret

    .purgem LATCH_SLOT
    .code16gcc
    .popsection
)");

namespace {

void setTimerRate(std::uint16_t divisor)
{
    asm volatile("cli");
    outByte(0x43, 0x34);
    outByte(0x40, static_cast<std::uint8_t>(divisor & 0xFF));
    outByte(0x40, static_cast<std::uint8_t>(divisor >> 8));
    asm volatile("sti");
}

// One run of the program from EXEC to its first poll; the count at EXEC.
std::uint16_t runOnce(void (*prepare)())
{
    prepare();
    Exec exec;
    prepareExec(exec, PROGRAM, EMPTY_TAIL);
    polled = 0;
    callCount = 0;
    hooksArmed = 1;
    const std::uint16_t count = timerCount();
    callDosExec(&exec.registers);
    const std::uint16_t error = execError(exec.registers);
    hooksArmed = 0;
    if (error != 0 || !polled) {
        restoreVector(0x21, oldDosVector);
        restoreVector(0x16, oldKeyboardVector);
        const char *const message[] = {"PROF: ", PROGRAM, " did not run to its first poll"};
        failWithMessage(message, 3);
    }
    return count;
}

struct Scenario {
    const char *name;
    void (*prepare)();
};

constexpr Scenario SCENARIOS[] = {
    {"empty", leaveEmpty}, {"saved", leaveSavedRun}, {"backup", leaveSavedRunBesideBackup}};

// PROF.TXT, written by its own handle: the log engine's one file is the folder's log,
// made between the runs.
struct Output {
    std::uint16_t handle;
    char buffer[512];
    std::size_t held;
};
Output output;

void flushOutput()
{
    Registers write;
    write.ax = 0x4000;
    write.bx = output.handle;
    write.cx = static_cast<std::uint16_t>(output.held);
    write.dx = nearOffset(output.buffer);
    write.es = dataSegment();
    callDos(&write);
    output.held = 0;
}

void put(std::string_view text)
{
    for (const char character : text) {
        if (output.held == sizeof output.buffer)
            flushOutput();
        output.buffer[output.held++] = character;
    }
}

void putNumber(std::uint32_t number)
{
    const NumberText text = formatNumber(static_cast<long>(number));
    put(std::string_view(text.characters, text.length - 1));
}

} // namespace

extern "C" void dosMain()
{
    shrinkMemory("PROF");
    ownSegment = dataSegment();
    leaveEmpty();
    Registers create;
    create.ax = 0x3C00;
    create.dx = nearOffset("PROF.TXT");
    create.es = dataSegment();
    callDos(&create);
    output.handle = create.ax;
    startTimer();
    swapVector(0x16, keyboardHook, oldKeyboardVector);
    for (const Scenario &scenario : SCENARIOS) {
        swapVector(0x21, dosHook, oldDosVector);
        for (int run = 0; run < TRACED_RUNS; ++run) {
            const std::uint16_t exec = runOnce(scenario.prepare);
            put("run ");
            put(scenario.name);
            putNumber(static_cast<std::uint32_t>(run));
            putNumber(exec);
            putNumber(pollCount);
            put("\r\n");
            for (std::uint16_t i = 0; i < callCount; ++i) {
                put("call ");
                put(scenario.name);
                putNumber(static_cast<std::uint32_t>(run));
                for (int k = 0; k < 6; ++k)
                    putNumber(calls[6 * i + k]);
                put("\r\n");
            }
        }
        restoreVector(0x21, oldDosVector);
        for (std::uint16_t &sample : samples)
            sample = 0;
        samplesElsewhere = 0;
        for (int run = 0; run < SAMPLED_RUNS; ++run) {
            scenario.prepare();
            swapVector(0x08, timerHook, oldTimerVector);
            setTimerRate(SAMPLE_DIVISOR);
            runOnce([] {});
            setTimerRate(0);
            restoreVector(0x08, oldTimerVector);
        }
        for (std::size_t i = 0; i < SAMPLE_SLOTS; ++i)
            if (samples[i] != 0) {
                put("sample ");
                put(scenario.name);
                putNumber(static_cast<std::uint32_t>(i * 16));
                putNumber(samples[i]);
                put("\r\n");
            }
        put("elsewhere ");
        put(scenario.name);
        putNumber(samplesElsewhere);
        put("\r\n");
    }
    restoreVector(0x16, oldKeyboardVector);
    stopTimer();
    leaveEmpty();
    flushOutput();
    Registers close;
    close.ax = 0x3E00;
    close.bx = output.handle;
    close.es = dataSegment();
    callDos(&close);
    terminateProgram();
}
