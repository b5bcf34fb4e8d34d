// The VGA display: mode 12h through the BIOS, boxes and text written to video memory
// through the graphics controller, the palette through the DAC.
#include "platform/homes/dos/deferred_drawing.h"
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/box/box.h"
#include "platform/shared/textcursor/text_cursor.h"

namespace {

constexpr unsigned BYTES_PER_LINE = SCREEN_WIDTH / 8;

constexpr std::uint16_t GRAPHICS_CONTROLLER = 0x3CE;
constexpr std::uint8_t SET_RESET = 0;
constexpr std::uint8_t ENABLE_SET_RESET = 1;
constexpr std::uint8_t GRAPHICS_MODE_REGISTER = 5;
constexpr std::uint8_t COLOUR_DONT_CARE = 7;
constexpr std::uint8_t BIT_MASK = 8;
constexpr std::uint8_t WRITE_MODE_1 = 0x01;
constexpr std::uint8_t WRITE_MODE_3 = 0x03;
constexpr std::uint8_t READ_MODE_1 = 0x08;
constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;

// The attribute controller's 16 palette registers pointed at DAC 0..15, so that
// attribute n shows DAC register n; the last byte is the border colour.
constexpr std::uint8_t IDENTITY_ATTRIBUTES[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};

// Attributes 0..15 show the default colours: nothing has changed them since the last
// load, which need not be done twice.
bool defaultPalette = false;
std::uint8_t startMode = 3;
// A clear of the text screen that nothing has shown yet: the start sets the graphics
// mode right after it, and a mode set clears the screen itself.
bool textClearPending = false;

// From the mode set until something must show or be read, boxes and text are held back
// instead of drawn (see flushDrawing): the start-up draws the same picture every time,
// and a program that carries that picture puts it up in far fewer writes.
// What the graphics controller is set up for. Drawing leaves it so, and writes only
// the registers that change; before any call of the video BIOS it goes back to the
// values of the mode set. The bit mask stays all ones throughout. draw.S reads and
// writes these too.
} // namespace

enum class Setup : std::uint8_t { Bios, Boxes, Text, Copy };

extern "C" {
// Whether drawing is held back; draw.S sends boxes and text to deferBox and deferText
// meanwhile, which compare each call with the start-up's next one at videoStartupAt
// and move past it. Nothing is copied: the calls so far are the start-up's own.
bool videoDeferring = false;
const std::uint8_t *videoStartupAt = nullptr;
// Whether the last drawing held back was the start-up's and went up as its picture.
bool videoStartupPictureShown = false;
// The start-up's drawing calls and its finished picture, made at build time by running
// the editor's start-up on the in-memory surface (startup_plan.cpp): VGAMIX.COM links
// them, other programs need not, and replay whatever they draw.
[[gnu::weak]] extern const std::uint8_t startupStream[];
[[gnu::weak]] extern const std::uint16_t startupStreamLength;
// The glyphs that the picture's text shows, as it was drawn with them, in runs: the
// first character, the number of glyphs and their bytes; a number of 0 ends them.
[[gnu::weak]] extern const std::uint8_t startupGlyphs[];
// Writes the picture from the mode set's state of the graphics controller and video
// memory cleared; called far, AX, CX, DX, SI and DI lost, the sequencer's map mask and
// the graphics controller's set/reset left as the picture needed them.
[[gnu::weak]] void startupPicture();
bool videoGraphics = false;
Setup videoSetup = Setup::Bios;
std::uint8_t videoSetReset = 0;
std::uint8_t videoEnableSetReset = 0;
TextCursor videoText;
// The BIOS's own 8 x 16 font, read in place: copying it would cost more than the
// whole picture.
FontAddress videoFont;
// draw.S: the rectangle or the outline x1, y1, x2, y2 in ESI, EDI, ECX and EBX,
// ordered and on the screen (an outline more than one pixel each way), in the colour
// that set/reset holds, FS at video memory.
void fillCore();
void outlineCore();
void drawClippedBox(int x1, int y1, int x2, int y2, bool filled);
// printText is in draw.S too, which leaves here text that does not fit on the cursor's
// row and text in the text mode.
void printTextRuns(std::size_t length, const char *characters);
}

// The calls' form as draw.S reads it.
static_assert(DEFERRED_BOX_SIZE == 18 && DEFERRED_TEXT_HEADER == 5 && DEFERRED_TEXT == 2);
// Where draw.S finds the cursor and the font.
static_assert(offsetof(TextCursor, row) == 0 && offsetof(TextCursor, column) == 4 &&
              offsetof(TextCursor, colour) == 8 && sizeof(int) == 4);
static_assert(offsetof(FontAddress, segment) == 0 && offsetof(FontAddress, offset) == 2);

namespace {

[[gnu::always_inline]] inline void writeGraphicsRegister(std::uint8_t index, std::uint8_t value)
{
    outWord(GRAPHICS_CONTROLLER, static_cast<std::uint16_t>(value << 8 | index));
}

[[gnu::always_inline]] inline void setSetReset(std::uint8_t value)
{
    if (videoSetReset == value)
        return;
    videoSetReset = value;
    writeGraphicsRegister(SET_RESET, value);
}

[[gnu::always_inline]] inline void setEnableSetReset(std::uint8_t value)
{
    if (videoEnableSetReset == value)
        return;
    videoEnableSetReset = value;
    writeGraphicsRegister(ENABLE_SET_RESET, value);
}

void resetGraphicsController()
{
    if (videoSetup != Setup::Bios) {
        videoSetup = Setup::Bios;
        writeGraphicsRegister(GRAPHICS_MODE_REGISTER, 0);
        writeGraphicsRegister(COLOUR_DONT_CARE, 0x0F);
        setSetReset(0);
        setEnableSetReset(0);
    }
}

// Whether the BIOS's font has the glyphs that the picture was drawn with: else its text
// would not be the text that every later drawing prints. One repe cmpsd a run.
bool fontDrawsPicture()
{
    const std::uint8_t *glyphs = startupGlyphs;
    bool same = true;
    asm volatile("pushw %%es\n\t"
                 "movw %w[segment], %%es\n\t"
                 "1:\n\t"
                 "movw (%%si), %%cx\n\t"
                 "testb %%ch, %%ch\n\t"
                 "jz 2f\n\t"
                 "movzbw %%cl, %%di\n\t"
                 "shlw $4, %%di\n\t"
                 "addw %w[offset], %%di\n\t"
                 "movzbw %%ch, %%cx\n\t"
                 "shlw $2, %%cx\n\t"
                 "addw $2, %%si\n\t"
                 "repe cmpsl\n\t"
                 "je 1b\n\t"
                 "movb $0, %[same]\n\t"
                 "2:\n\t"
                 "popw %%es"
                 : "+S"(glyphs), [same] "+m"(same)
                 : [segment] "r"(videoFont.segment), [offset] "r"(videoFont.offset)
                 : "ecx", "edi", "memory", "cc");
    return same;
}

} // namespace

// What was held back goes on the screen: the start-up's picture when the calls were
// the start-up's, all of them, else the calls so far, drawn now from the start-up's.
void flushDrawing()
{
    if (!videoDeferring)
        return;
    videoDeferring = false;
    const std::uint8_t *const matched = videoStartupAt;
    videoStartupPictureShown =
        matched == startupStream + startupStreamLength && &startupPicture != nullptr && fontDrawsPicture();
    if (videoStartupPictureShown) {
        asm volatile("calll startupPicture" : : : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
        // Back to the mode set's registers, as resetGraphicsController leaves them.
        outWord(0x3C4, 0x0F02); // all four planes
        writeGraphicsRegister(SET_RESET, 0);
        writeGraphicsRegister(ENABLE_SET_RESET, 0);
        return;
    }
    const TextCursor cursor = videoText;
    for (const std::uint8_t *call = startupStream; call < matched;) {
        if (call[0] == DEFERRED_TEXT) {
            videoText.row = call[1];
            videoText.column = call[2];
            videoText.colour = call[3];
            printText(std::string_view(reinterpret_cast<const char *>(call) + DEFERRED_TEXT_HEADER, call[4]));
            call += DEFERRED_TEXT_HEADER + call[4];
        } else {
            drawBox(deferredNumber(call + 2), deferredNumber(call + 6), deferredNumber(call + 10),
                    deferredNumber(call + 14), call[1], call[0] == DEFERRED_FILLED);
            call += DEFERRED_BOX_SIZE;
        }
    }
    videoText = cursor;
}

// draw.S's drawBox and printText while drawing is held back, for a call that is not the
// start-up's next: the calls before it go up first.
extern "C" void deferBoxMissed(int x1, int y1, int x2, int y2, Attribute attribute, bool filled)
{
    flushDrawing();
    drawBox(x1, y1, x2, y2, attribute, filled);
}

extern "C" void deferTextMissed(std::size_t length, const char *characters)
{
    flushDrawing();
    printText(std::string_view(characters, length));
}

namespace {

void callVideoBiosDrawn(ShortRegisters &registers)
{
    flushDrawing();
    resetGraphicsController();
    shortCall<0x10>(registers);
}

[[gnu::always_inline]] inline void loadVideoSegment()
{
    asm volatile("movw %w0, %%fs" : : "r"(0xA000));
}

// Boxes are painted in write mode 3 (see draw.S).
[[gnu::always_inline]] inline void startFill(Attribute attribute)
{
    loadVideoSegment();
    if (videoSetup != Setup::Boxes) {
        videoSetup = Setup::Boxes;
        writeGraphicsRegister(GRAPHICS_MODE_REGISTER, WRITE_MODE_3 | READ_MODE_1);
        writeGraphicsRegister(COLOUR_DONT_CARE, 0);
    }
    setSetReset(attribute & 15);
}

// Fills the rectangle (clipped to the screen) in the colour that set/reset holds.
void fillRect(int x1, int y1, int x2, int y2)
{
    if (x1 < 0)
        x1 = 0;
    if (y1 < 0)
        y1 = 0;
    if (x2 > SCREEN_WIDTH - 1)
        x2 = SCREEN_WIDTH - 1;
    if (y2 > SCREEN_HEIGHT - 1)
        y2 = SCREEN_HEIGHT - 1;
    if (x1 > x2 || y1 > y2)
        return;
    asm volatile("calll fillCore" : "+S"(x1), "+D"(y1), "+c"(x2), "+b"(y2) : : "eax", "edx", "memory", "cc");
}

void clearTextScreen()
{
    const std::uint8_t rows = peekByte(0x40, 0x84);
    const std::uint8_t columns = peekByte(0x40, 0x4A);
    ShortRegisters scroll;
    scroll.ax = 0x0600;
    scroll.bx = 0x0700;
    scroll.dx = static_cast<std::uint16_t>((rows != 0 ? rows : 24) << 8 | (columns != 0 ? columns - 1 : 79));
    callVideoBiosDrawn(scroll);
    ShortRegisters home;
    home.ax = 0x0200;
    home.bx = static_cast<std::uint16_t>(peekByte(0x40, 0x62) << 8);
    callVideoBiosDrawn(home);
}

void scrollWindow()
{
    // Only the window's rows move; the bottom row comes up blank. Write mode 1 copies
    // all four planes of a byte through the latches.
    const unsigned rowBytes = BYTES_PER_LINE * CELL_HEIGHT;
    unsigned target = static_cast<unsigned>(videoText.windowTop - 1) * rowBytes;
    unsigned source = target + rowBytes;
    unsigned count = static_cast<unsigned>(videoText.windowBottom - videoText.windowTop) * rowBytes;
    if (count != 0) {
        videoSetup = Setup::Copy;
        writeGraphicsRegister(GRAPHICS_MODE_REGISTER, WRITE_MODE_1);
        asm volatile("pushw %%ds\n\t"
                     "pushw %%es\n\t"
                     "movw $0xA000, %%ax\n\t"
                     "movw %%ax, %%ds\n\t"
                     "movw %%ax, %%es\n\t"
                     "rep movsb\n\t"
                     "popw %%es\n\t"
                     "popw %%ds"
                     : "+S"(source), "+D"(target), "+c"(count)
                     :
                     : "eax", "memory");
    }
    startFill(0);
    fillRect(0, (videoText.windowBottom - 1) * CELL_HEIGHT, SCREEN_WIDTH - 1,
             videoText.windowBottom * CELL_HEIGHT - 1);
}

unsigned rowOffset(int row)
{
    return static_cast<unsigned>(row - 1) * CELL_HEIGHT * BYTES_PER_LINE;
}

// Opaque cells in one write per line: planes whose bit of the colour is clear take 0
// from set/reset, the others take the glyph's bits, so the background is 0.
void startText()
{
    loadVideoSegment();
    asm volatile("movw %w0, %%gs" : : "r"(videoFont.segment));
    if (videoSetup != Setup::Text) {
        videoSetup = Setup::Text;
        writeGraphicsRegister(GRAPHICS_MODE_REGISTER, 0);
    }
    setSetReset(0);
    setEnableSetReset(static_cast<std::uint8_t>(~videoText.colour & 0x0F));
}

// The glyphs of `count` (at least one) characters side by side from the video offset,
// each 16 lines down one byte column, two font bytes a read from the font's segment in
// GS.
void drawGlyphs(const char *characters, unsigned count, unsigned offset)
{
    asm volatile("1:\n\t"
                 "movzbw (%%si), %%bx\n\t"
                 "incw %%si\n\t"
                 "shlw $4, %%bx\n\t"
                 "addw %w3, %%bx\n\t"
                 "movw %%gs:0(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:0(%%di)\n\t"
                 "movb %%ah, %%fs:80(%%di)\n\t"
                 "movw %%gs:2(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:160(%%di)\n\t"
                 "movb %%ah, %%fs:240(%%di)\n\t"
                 "movw %%gs:4(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:320(%%di)\n\t"
                 "movb %%ah, %%fs:400(%%di)\n\t"
                 "movw %%gs:6(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:480(%%di)\n\t"
                 "movb %%ah, %%fs:560(%%di)\n\t"
                 "movw %%gs:8(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:640(%%di)\n\t"
                 "movb %%ah, %%fs:720(%%di)\n\t"
                 "movw %%gs:10(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:800(%%di)\n\t"
                 "movb %%ah, %%fs:880(%%di)\n\t"
                 "movw %%gs:12(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:960(%%di)\n\t"
                 "movb %%ah, %%fs:1040(%%di)\n\t"
                 "movw %%gs:14(%%bx), %%ax\n\t"
                 "movb %%al, %%fs:1120(%%di)\n\t"
                 "movb %%ah, %%fs:1200(%%di)\n\t"
                 "incw %%di\n\t"
                 "decw %w2\n\t"
                 "jnz 1b"
                 : "+S"(characters), "+D"(offset), "+r"(count)
                 : "r"(videoFont.offset)
                 : "eax", "ebx", "memory", "cc");
}

void teletype(unsigned char character)
{
    ShortRegisters registers;
    registers.ax = static_cast<std::uint16_t>(0x0E00 | character);
    registers.bx = static_cast<std::uint16_t>(videoText.colour);
    callVideoBiosDrawn(registers);
}

} // namespace

bool startVideo()
{
    // Function 1Ah exists from the VGA on; display codes 7 and 8 are VGA monitors.
    ShortRegisters display;
    display.ax = 0x1A00;
    shortCall<0x10>(display);
    const auto active = static_cast<std::uint8_t>(display.bx & 0xFF);
    if ((display.ax & 0xFF) != 0x1A || (active != 7 && active != 8))
        return false;

    // The mode that function 0Fh would give, read where the BIOS keeps it.
    const auto mode = static_cast<std::uint8_t>(peekByte(0x40, 0x49) & 0x7F);
    // Only a text mode is worth going back to.
    startMode = (mode <= 3 || mode == 7) ? mode : 3;

    ShortRegisters table;
    table.ax = 0x1130;
    table.bx = 0x0600; // the 8 x 16 table
    shortCall<0x10>(table);
    videoFont.segment = table.es;
    videoFont.offset = table.bp;
    return true;
}

FontAddress romFont()
{
    return videoFont;
}

void finishTextClear()
{
    if (textClearPending) {
        textClearPending = false;
        clearTextScreen();
    }
}

void restoreTextMode()
{
    if (videoGraphics)
        setScreenMode(0);
}

void setScreenMode(int mode)
{
    ShortRegisters registers;
    registers.ax = mode == 12 ? 0x0012 : startMode;
    callVideoBiosDrawn(registers);
    textClearPending = false;
    videoGraphics = mode == 12;
    videoText = textCursorOfMode(videoGraphics ? GRAPHICS_MODE : TEXT_MODE);
    defaultPalette = false;
    if (videoGraphics) {
        restoreDefaultPalette();
        // Only a program that carries the start-up's calls holds its drawing back.
        videoStartupAt = startupStream;
        videoDeferring = &startupStreamLength != nullptr;
    }
}

void clearScreen()
{
    homeTextCursor(videoText);
    if (!videoGraphics) {
        textClearPending = true;
        return;
    }
    flushDrawing();
    startFill(0);
    fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
}

namespace {

void writeDacLevels(const PaletteLevels &levels)
{
    outByte(DAC_DATA, levels.red);
    outByte(DAC_DATA, levels.green);
    outByte(DAC_DATA, levels.blue);
}

} // namespace

void restoreDefaultPalette()
{
    if (defaultPalette)
        return;
    ShortRegisters registers;
    registers.ax = 0x1002;
    registers.dx = nearOffset(IDENTITY_ATTRIBUTES);
    callVideoBiosDrawn(registers);
    outByte(DAC_WRITE_INDEX, 0);
    // The 48 levels in one string of writes.
    static_assert(sizeof DEFAULT_PALETTE == 3 * PALETTE_SIZE);
    const PaletteLevels *levels = DEFAULT_PALETTE.data();
    unsigned count = sizeof DEFAULT_PALETTE;
    asm volatile("rep outsb" : "+S"(levels), "+c"(count) : "d"(DAC_DATA) : "memory");
    defaultPalette = true;
}

void setPaletteEntry(Attribute attribute, PaletteValue value)
{
    // The attribute registers point at DAC 0..15 since the mode set, so attribute n
    // is DAC register n.
    outByte(DAC_WRITE_INDEX, static_cast<std::uint8_t>(attribute & 15));
    const PaletteLevels levels = levelsOfValue(value);
    writeDacLevels(levels);
    if (levels != DEFAULT_PALETTE[attribute & 15])
        defaultPalette = false;
}

// drawBox itself is in draw.S, which leaves here the boxes that reach past the screen
// and the outlines one pixel across or down.
extern "C" void drawClippedBox(int x1, int y1, int x2, int y2, bool filled)
{
    if (filled) {
        fillRect(x1, y1, x2, y2);
        return;
    }
    const BoxRectangles box = boxRectangles(x1, y1, x2, y2, false);
    for (int i = 0; i < box.count; ++i) {
        const BoxRectangle &edge = box.rectangles[i];
        fillRect(edge.x1, edge.y1, edge.x2, edge.y2);
    }
}

void locateCursor(int row, int column)
{
    locateTextCursor(videoText, row, column);
}

void setTextColour(Attribute attribute)
{
    setTextCursorColour(videoText, attribute);
}

void setTextWindow(int top, int bottom)
{
    setTextCursorWindow(videoText, top, bottom);
}

extern "C" void printTextRuns(std::size_t length, const char *data)
{
    std::string_view characters(data, length);
    if (!videoGraphics) {
        finishTextClear();
        for (const char character : characters)
            teletype(static_cast<unsigned char>(character));
        return;
    }
    flushDrawing();
    startText();
    while (!characters.empty()) {
        const TextRun run = nextTextRun(videoText, characters.size());
        if (run.scroll) {
            scrollWindow();
            startText();
        }
        drawGlyphs(characters.data(), static_cast<unsigned>(run.count),
                   rowOffset(run.row) + static_cast<unsigned>(run.column - 1));
        characters.remove_prefix(run.count);
    }
}

void textCursor(int &row, int &column)
{
    row = videoText.row;
    column = videoText.column;
}
