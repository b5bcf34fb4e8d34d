// FONTPIC.COM: STARTPIC.COM's start-up on a VGA whose BIOS answers the question for its
// 8 x 16 font (int 10h, 1130h) with a copy of its font in this program's memory: with /C
// one glyph that the title shows changed (its last line inverted), else the copy as it is.
// The screen stays until a key; then PICTURE.TXT says how the drawing went up: "picture"
// or "replayed".
#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "platform/homes/dos/dos.h"
#include "platform/platform.h"

namespace {

// 'U', of the title's ATTRIBUTE and CALCULATOR.
constexpr unsigned CHANGED_GLYPH = 0x55;

} // namespace

extern "C" {
std::uint8_t fontCopy[256 * 16];
std::uint16_t oldVideoVector[2]; // offset, segment
void fontHook();
}

// Answers 1130h for the 8 x 16 table (BH = 6) as a VGA BIOS does, from the copy; every
// other call goes to the BIOS.
asm(R"(
    .pushsection .text.fontHook, "ax"
    .code16
    .globl fontHook
fontHook:
    cmpw $0x1130, %ax
    jne 1f
    cmpb $6, %bh
    jne 1f
    pushw %cs
    popw %es
    movw $fontCopy, %bp
    movw $16, %cx
    movb $29, %dl
    iret
1:  ljmp *%cs:oldVideoVector
    .popsection
    // Back to the compiler's own mode for the code after this.
    .code16gcc
)");

namespace {

bool changedGlyphAsked()
{
    // The command tail at 80h: its length, then the text.
    const std::uint8_t length = peekByte(dataSegment(), 0x80);
    for (std::uint16_t at = 0; at + 1 < length; ++at)
        if (peekByte(dataSegment(), static_cast<std::uint16_t>(0x81 + at)) == '/' &&
            (peekByte(dataSegment(), static_cast<std::uint16_t>(0x82 + at)) | 0x20) == 'c')
            return true;
    return false;
}

void setVideoVector(std::uint16_t offset, std::uint16_t segment)
{
    asm volatile("pushw %%ds\n\t"
                 "movw %w1, %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<std::uint16_t>(0x2510)), "r"(segment), "d"(offset)
                 : "memory", "cc");
}

} // namespace

extern "C" void dosMain()
{
    ShortRegisters table;
    table.ax = 0x1130;
    table.bx = 0x0600;
    shortCall<0x10>(table);
    for (unsigned i = 0; i < sizeof fontCopy; ++i)
        fontCopy[i] = peekByte(table.es, static_cast<std::uint16_t>(table.bp + i));
    if (changedGlyphAsked())
        fontCopy[CHANGED_GLYPH * 16 + 15] ^= 0xFF;
    Registers get;
    get.ax = 0x3510;
    get.es = dataSegment();
    callDos(&get);
    oldVideoVector[0] = get.bx;
    oldVideoVector[1] = get.es;
    setVideoVector(nearOffset(reinterpret_cast<const void *>(fontHook)), dataSegment());

    startDos();
    ColourState state;
    startUp(state, [](const char *) {});
    showPicture();
    const bool shown = videoStartupPictureShown;
    ShortRegisters key;
    shortCall<0x16>(key);
    closeColourLog();
    setScreenMode(TEXT_MODE);
    setVideoVector(oldVideoVector[0], oldVideoVector[1]);
    createTextFile("PICTURE.TXT");
    writeText(shown ? "picture" : "replayed");
    closeTextFile();
    terminateProgram();
}
