// The VGA display: mode 12h through the BIOS, boxes and text written to video memory
// through the graphics controller, the palette through the DAC.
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

TextCursor text;
bool graphics = false;
// Attributes 0..15 show the default colours: nothing has changed them since the last
// load, which need not be done twice.
bool defaultPalette = false;
std::uint8_t startMode = 3;
// The BIOS's own 8 x 16 font, read in place: copying it would cost more than the
// whole picture.
FontAddress font;

// What the graphics controller is set up for. Drawing leaves it so, and writes only
// the registers that change; before any call of the video BIOS it goes back to the
// values of the mode set. The bit mask stays all ones throughout.
enum class Setup : std::uint8_t { Bios, Boxes, Text, Copy };

Setup setup = Setup::Bios;
std::uint8_t setResetNow = 0;
std::uint8_t enableSetResetNow = 0;

[[gnu::always_inline]] inline void writeGraphicsRegister(std::uint8_t index, std::uint8_t value)
{
    outWord(GRAPHICS_CONTROLLER, static_cast<std::uint16_t>(value << 8 | index));
}

[[gnu::always_inline]] inline void setSetReset(std::uint8_t value)
{
    if (setResetNow == value)
        return;
    setResetNow = value;
    writeGraphicsRegister(SET_RESET, value);
}

[[gnu::always_inline]] inline void setEnableSetReset(std::uint8_t value)
{
    if (enableSetResetNow == value)
        return;
    enableSetResetNow = value;
    writeGraphicsRegister(ENABLE_SET_RESET, value);
}

void callVideoBiosDrawn(Registers *registers)
{
    if (setup != Setup::Bios) {
        setup = Setup::Bios;
        writeGraphicsRegister(GRAPHICS_MODE_REGISTER, 0);
        writeGraphicsRegister(COLOUR_DONT_CARE, 0x0F);
        setSetReset(0);
        setEnableSetReset(0);
    }
    callVideoBios(registers);
}

[[gnu::always_inline]] inline void loadVideoSegment()
{
    asm volatile("movw %w0, %%fs" : : "r"(0xA000));
}

// Boxes are painted in write mode 3: every pixel that a byte's mask selects takes the
// colour of set/reset, the others keep the latches. The mask comes with the data, so
// the edges of a box need no register written. An AND with the mask reads the byte
// first, which loads the latches; in read mode 1 with no plane compared that read
// gives all ones, so the AND writes the mask itself. Whole bytes need no latches and
// are simply stored, four at a time where they can.
[[gnu::always_inline]] inline void startFill(Attribute attribute)
{
    loadVideoSegment();
    if (setup != Setup::Boxes) {
        setup = Setup::Boxes;
        writeGraphicsRegister(GRAPHICS_MODE_REGISTER, WRITE_MODE_3 | READ_MODE_1);
        writeGraphicsRegister(COLOUR_DONT_CARE, 0);
    }
    setSetReset(attribute & 15);
}

constexpr unsigned COLUMN_UNROLL = 16;

// The lines of video memory down one round of a column, 80 bytes apart from the bias of
// 16 lines on. The displacements all take 16 bits, so every step of a kind has the same
// length. As an assembler list: ".irp line, " VGAMIX_ROUND_LINES repeats the steps.
#define VGAMIX_ROUND_LINES                                                                                   \
    "1280, 1360, 1440, 1520, 1600, 1680, 1760, 1840, 1920, 2000, 2080, 2160, 2240, 2320, 2400, 2480\n\t"

// A column of `rows` rows (at least one) enters its unrolled loop part way in, for the
// rows that do not make a whole round; the same for every column of a box. 16-bit
// addressing wraps as the bias needs.
struct Column {
    std::uint16_t bias;
    std::uint16_t rounds;
    std::uint16_t skipped;
};

Column columnOf(unsigned rows)
{
    const unsigned skipped = (0 - rows) % COLUMN_UNROLL;
    return {static_cast<std::uint16_t>((skipped + COLUMN_UNROLL) * BYTES_PER_LINE),
            static_cast<std::uint16_t>((rows + COLUMN_UNROLL - 1) / COLUMN_UNROLL),
            static_cast<std::uint16_t>(skipped)};
}

// How a column's bytes are written: the pixels of a mask (an AND, see startFill), or
// two or four whole bytes across, one store a line.
enum class ColumnStore : std::uint8_t { Mask, Word, Long };

// One column of `store`s down from `offset`; `data` is the mask, or all ones.
template <ColumnStore store>
[[gnu::always_inline]] inline void paintColumn(const Column &column, unsigned offset, std::uint32_t data)
{
    auto at = static_cast<std::uint16_t>(offset - column.bias);
    auto rounds = column.rounds;
    auto jump = static_cast<std::uint16_t>(column.skipped * (store == ColumnStore::Long ? 6 : 5));
#define VGAMIX_COLUMN(step)                                                                                  \
    asm volatile("addw $2f, %w2\n\t"                                                                         \
                 "jmp *%w2\n"                                                                                \
                 "2:\n\t"                                                                                    \
                 ".irp line, " VGAMIX_ROUND_LINES step "\n\t"                                                \
                 ".endr\n\t"                                                                                 \
                 "addw $1280, %%di\n\t"                                                                      \
                 "decw %w1\n\t"                                                                              \
                 "jnz 2b"                                                                                    \
                 : "+D"(at), "+r"(rounds), "+r"(jump)                                                        \
                 : "a"(data)                                                                                 \
                 : "memory", "cc")
    if constexpr (store == ColumnStore::Mask)
        VGAMIX_COLUMN("andb %%al, %%fs:\\line(%%di)");
    else if constexpr (store == ColumnStore::Word)
        VGAMIX_COLUMN("movw %%ax, %%fs:\\line(%%di)");
    else
        VGAMIX_COLUMN("movl %%eax, %%fs:\\line(%%di)");
#undef VGAMIX_COLUMN
}

// Two columns of one mask each, `width` bytes apart, down together: an outline's sides.
[[gnu::always_inline]] inline void paintSides(const Column &column, unsigned offset, unsigned width,
                                              std::uint8_t leftMask, std::uint8_t rightMask)
{
    auto left = static_cast<std::uint16_t>(offset - column.bias);
    auto right = static_cast<std::uint16_t>(left + width);
    auto rounds = column.rounds;
    auto jump = static_cast<std::uint16_t>(column.skipped * 10);
    asm volatile("addw $2f, %w3\n\t"
                 "jmp *%w3\n"
                 "2:\n\t"
                 ".irp line, " VGAMIX_ROUND_LINES "andb %%al, %%fs:\\line(%%di)\n\t"
                 "andb %%ah, %%fs:\\line(%%si)\n\t"
                 ".endr\n\t"
                 "addw $1280, %%di\n\t"
                 "addw $1280, %%si\n\t"
                 "decw %w2\n\t"
                 "jnz 2b"
                 : "+D"(left), "+S"(right), "+r"(rounds), "+r"(jump)
                 : "a"(static_cast<std::uint16_t>(rightMask << 8 | leftMask))
                 : "memory", "cc");
}

#undef VGAMIX_ROUND_LINES

// Row by row, `stride` bytes from the start of one row to the next: the first byte in
// `leftMask`, `width` (at least two) bytes in all, the last in `rightMask`, the whole
// bytes between four a store.
[[gnu::always_inline]] inline void paintRows(unsigned offset, unsigned width, unsigned rows, unsigned stride,
                                             std::uint8_t leftMask, std::uint8_t rightMask)
{
    const unsigned quads = (width - 2) / 4;
    const unsigned rest = (width - 2) % 4;
    const unsigned step = stride - width + 1;
    // ES goes back to DS, as everywhere in the program, without the stack: the memory
    // operands may lie relative to the stack pointer.
    asm volatile("movw $0xA000, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "movl $0xFFFFFFFF, %%eax\n"
                 "1:\n\t"
                 "andb %%bl, %%fs:(%%di)\n\t"
                 "incw %%di\n\t"
                 "movl %k2, %%ecx\n\t"
                 "rep stosl\n\t"
                 "movl %k3, %%ecx\n\t"
                 "rep stosb\n\t"
                 "andb %%bh, %%fs:(%%di)\n\t"
                 "addw %4, %%di\n\t"
                 "decw %w1\n\t"
                 "jnz 1b\n\t"
                 "movw %%ds, %%ax\n\t"
                 "movw %%ax, %%es"
                 : "+D"(offset), "+r"(rows)
                 : "m"(quads), "m"(rest), "m"(step),
                   "b"(static_cast<std::uint16_t>(rightMask << 8 | leftMask))
                 : "eax", "ecx", "memory", "cc");
}

constexpr std::uint32_t ALL_ONES = 0xFFFFFFFF;

// The pixels of a byte from pixel x & 7 to its end, from its start to x & 7, and x & 7
// alone.
constexpr std::uint8_t LEFT_MASKS[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr std::uint8_t RIGHT_MASKS[8] = {0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
constexpr std::uint8_t PIXEL_BITS[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Fills the rectangle (clipped to the screen) in the colour that set/reset holds: down
// the columns, the whole bytes between the edges four a store (the last four may
// overlap the ones before), or along the rows when they are few for its width.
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
    const unsigned rows = static_cast<unsigned>(y2 - y1 + 1);
    const unsigned first = static_cast<unsigned>(y1) * BYTES_PER_LINE + static_cast<unsigned>(x1) / 8;
    const unsigned whole = static_cast<unsigned>(x2) / 8 - static_cast<unsigned>(x1) / 8 - 1;
    const std::uint8_t leftMask = LEFT_MASKS[x1 & 7];
    const std::uint8_t rightMask = RIGHT_MASKS[x2 & 7];
    if (whole == static_cast<unsigned>(-1)) {
        paintColumn<ColumnStore::Mask>(columnOf(rows), first, leftMask & rightMask);
        return;
    }
    if (rows < 4 || whole > 4 * rows) {
        paintRows(first, whole + 2, rows, BYTES_PER_LINE, leftMask, rightMask);
        return;
    }
    const Column column = columnOf(rows);
    const unsigned last = first + whole + 1;
    paintColumn<ColumnStore::Mask>(column, first, leftMask);
    paintColumn<ColumnStore::Mask>(column, last, rightMask);
    if (whole >= 4) {
        for (unsigned at = first + 1; at < last - 4; at += 4)
            paintColumn<ColumnStore::Long>(column, at, ALL_ONES);
        paintColumn<ColumnStore::Long>(column, last - 4, ALL_ONES);
    } else if (whole >= 2) {
        paintColumn<ColumnStore::Word>(column, first + 1, ALL_ONES);
        if (whole == 3)
            paintColumn<ColumnStore::Mask>(column, last - 1, ALL_ONES);
    } else if (whole == 1) {
        paintColumn<ColumnStore::Mask>(column, first + 1, ALL_ONES);
    }
}

// The outline of a box wholly on the screen and more than one pixel each way: the top
// and bottom rows, then the two sides between them. The same pixels as four filled
// edges, without clipping four times and painting the corners twice.
void outlineBox(int x1, int y1, int x2, int y2)
{
    const unsigned top = static_cast<unsigned>(y1) * BYTES_PER_LINE + static_cast<unsigned>(x1) / 8;
    const unsigned height = static_cast<unsigned>(y2 - y1) * BYTES_PER_LINE;
    const unsigned width = static_cast<unsigned>(x2) / 8 - static_cast<unsigned>(x1) / 8;
    const std::uint8_t leftMask = LEFT_MASKS[x1 & 7];
    const std::uint8_t rightMask = RIGHT_MASKS[x2 & 7];
    const std::uint8_t leftBit = PIXEL_BITS[x1 & 7];
    const std::uint8_t rightBit = PIXEL_BITS[x2 & 7];
    const unsigned inner = static_cast<unsigned>(y2 - y1 - 1);
    const Column sides = columnOf(inner != 0 ? inner : 1);
    if (width == 0) {
        const Column ends = columnOf(1);
        paintColumn<ColumnStore::Mask>(ends, top, leftMask & rightMask);
        paintColumn<ColumnStore::Mask>(ends, top + height, leftMask & rightMask);
        if (inner != 0)
            paintColumn<ColumnStore::Mask>(sides, top + BYTES_PER_LINE, leftBit | rightBit);
        return;
    }
    paintRows(top, width + 1, 2, height, leftMask, rightMask);
    if (inner != 0)
        paintSides(sides, top + BYTES_PER_LINE, width, leftBit, rightBit);
}

void clearTextScreen()
{
    const std::uint8_t rows = peekByte(0x40, 0x84);
    const std::uint8_t columns = peekByte(0x40, 0x4A);
    Registers scroll;
    scroll.ax = 0x0600;
    scroll.bx = 0x0700;
    scroll.dx = static_cast<std::uint16_t>((rows != 0 ? rows : 24) << 8 | (columns != 0 ? columns - 1 : 79));
    scroll.es = dataSegment();
    callVideoBiosDrawn(&scroll);
    Registers home;
    home.ax = 0x0200;
    home.bx = static_cast<std::uint16_t>(peekByte(0x40, 0x62) << 8);
    home.es = dataSegment();
    callVideoBiosDrawn(&home);
}

void scrollWindow()
{
    // Only the window's rows move; the bottom row comes up blank. Write mode 1 copies
    // all four planes of a byte through the latches.
    const unsigned rowBytes = BYTES_PER_LINE * CELL_HEIGHT;
    unsigned target = static_cast<unsigned>(text.windowTop - 1) * rowBytes;
    unsigned source = target + rowBytes;
    unsigned count = static_cast<unsigned>(text.windowBottom - text.windowTop) * rowBytes;
    if (count != 0) {
        setup = Setup::Copy;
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
    fillRect(0, (text.windowBottom - 1) * CELL_HEIGHT, SCREEN_WIDTH - 1, text.windowBottom * CELL_HEIGHT - 1);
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
    asm volatile("movw %w0, %%gs" : : "r"(font.segment));
    if (setup != Setup::Text) {
        setup = Setup::Text;
        writeGraphicsRegister(GRAPHICS_MODE_REGISTER, 0);
    }
    setSetReset(0);
    setEnableSetReset(static_cast<std::uint8_t>(~text.colour & 0x0F));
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
                 : "r"(font.offset)
                 : "eax", "ebx", "memory", "cc");
}

void teletype(unsigned char character)
{
    Registers registers;
    registers.ax = static_cast<std::uint16_t>(0x0E00 | character);
    registers.bx = static_cast<std::uint16_t>(text.colour);
    registers.es = dataSegment();
    callVideoBiosDrawn(&registers);
}

} // namespace

bool startVideo()
{
    // Function 1Ah exists from the VGA on; display codes 7 and 8 are VGA monitors.
    Registers display;
    display.ax = 0x1A00;
    display.es = dataSegment();
    callVideoBios(&display);
    const auto active = static_cast<std::uint8_t>(display.bx & 0xFF);
    if ((display.ax & 0xFF) != 0x1A || (active != 7 && active != 8))
        return false;

    Registers current;
    current.ax = 0x0F00;
    current.es = dataSegment();
    callVideoBios(&current);
    const auto mode = static_cast<std::uint8_t>(current.ax & 0x7F);
    // Only a text mode is worth going back to.
    startMode = (mode <= 3 || mode == 7) ? mode : 3;

    Registers table;
    table.ax = 0x1130;
    table.bx = 0x0600; // the 8 x 16 table
    table.es = dataSegment();
    callVideoBios(&table);
    font.segment = table.es;
    font.offset = table.bp;
    return true;
}

FontAddress romFont()
{
    return font;
}

void restoreTextMode()
{
    if (graphics)
        setScreenMode(0);
}

void setScreenMode(int mode)
{
    Registers registers;
    registers.ax = mode == 12 ? 0x0012 : startMode;
    registers.es = dataSegment();
    callVideoBiosDrawn(&registers);
    graphics = mode == 12;
    text = textCursorOfMode(graphics ? GRAPHICS_MODE : TEXT_MODE);
    defaultPalette = false;
    if (graphics)
        restoreDefaultPalette();
}

void clearScreen()
{
    homeTextCursor(text);
    if (!graphics) {
        clearTextScreen();
        return;
    }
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
    Registers registers;
    registers.ax = 0x1002;
    registers.dx = nearOffset(IDENTITY_ATTRIBUTES);
    registers.es = dataSegment();
    callVideoBiosDrawn(&registers);
    outByte(DAC_WRITE_INDEX, 0);
    for (const PaletteLevels &levels : DEFAULT_PALETTE)
        writeDacLevels(levels);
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

void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled)
{
    if (!graphics)
        return;
    startFill(attribute);
    orderCorners(x1, y1, x2, y2);
    if (filled) {
        fillRect(x1, y1, x2, y2);
    } else if (x1 >= 0 && y1 >= 0 && x2 < SCREEN_WIDTH && y2 < SCREEN_HEIGHT && x1 < x2 && y1 < y2) {
        outlineBox(x1, y1, x2, y2);
    } else {
        const BoxRectangles box = boxRectangles(x1, y1, x2, y2, false);
        for (int i = 0; i < box.count; ++i) {
            const BoxRectangle &edge = box.rectangles[i];
            fillRect(edge.x1, edge.y1, edge.x2, edge.y2);
        }
    }
}

void locateCursor(int row, int column)
{
    locateTextCursor(text, row, column);
}

void setTextColour(Attribute attribute)
{
    setTextCursorColour(text, attribute);
}

void setTextWindow(int top, int bottom)
{
    setTextCursorWindow(text, top, bottom);
}

void printText(std::string_view characters)
{
    if (!graphics) {
        for (const char character : characters)
            teletype(static_cast<unsigned char>(character));
        return;
    }
    startText();
    while (!characters.empty()) {
        const TextRun run = nextTextRun(text, characters.size());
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
    row = text.row;
    column = text.column;
}
