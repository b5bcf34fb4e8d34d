// The VGA display: mode 12h through the BIOS, boxes and text written to video memory
// through the graphics controller, the palette through the DAC.
#include "platform/homes/dos/dos.h"
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/box/box.h"

namespace {

constexpr unsigned BYTES_PER_LINE = SCREEN_WIDTH / 8;

constexpr std::uint16_t GRAPHICS_CONTROLLER = 0x3CE;
constexpr std::uint8_t SET_RESET = 0;
constexpr std::uint8_t ENABLE_SET_RESET = 1;
constexpr std::uint8_t GRAPHICS_MODE_REGISTER = 5;
constexpr std::uint8_t BIT_MASK = 8;
constexpr std::uint16_t DAC_WRITE_INDEX = 0x3C8;
constexpr std::uint16_t DAC_DATA = 0x3C9;

// The attribute controller's 16 palette registers pointed at DAC 0..15, so that
// attribute n shows DAC register n; the last byte is the border colour.
constexpr std::uint8_t IDENTITY_ATTRIBUTES[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};

struct TextState {
    int row = 1;
    int column = 1;
    int colour = TEXT_MODE_COLOUR;
    int windowTop = 1;
    int windowBottom = TEXT_ROWS;
};

TextState text;
bool graphics = false;
std::uint8_t startMode = 3;
// The BIOS's own 8 x 16 font, read in place: copying it would cost more than the
// whole picture.
FontAddress font;

void setGraphicsRegister(std::uint8_t index, std::uint8_t value)
{
    outWord(GRAPHICS_CONTROLLER, static_cast<std::uint16_t>(value << 8 | index));
}

// The BIOS expects the graphics controller as its mode set left it.
void resetGraphicsRegisters()
{
    setGraphicsRegister(ENABLE_SET_RESET, 0);
    setGraphicsRegister(SET_RESET, 0);
    setGraphicsRegister(BIT_MASK, 0xFF);
}

void loadVideoSegment()
{
    asm volatile("movw %w0, %%fs" : : "r"(0xA000));
}

constexpr unsigned COLUMN_UNROLL = 16;

// Paints one byte column of `rows` rows (at least one) down from `offset`, in the colour
// of set/reset where the bit mask lets it: OR reads the byte, which loads the latches
// with the planes' bytes, then writes it back. The loop is unrolled, entered part way in
// for the rows that do not make a whole round. The displacements all take 16 bits, so
// every step is the same 5 bytes long; 16-bit addressing wraps as the bias needs.
void paintColumn(unsigned offset, unsigned rows)
{
    constexpr unsigned STEP_BYTES = 5;
    const unsigned skipped = (COLUMN_UNROLL - rows % COLUMN_UNROLL) % COLUMN_UNROLL;
    auto base = static_cast<std::uint16_t>(offset - (skipped + COLUMN_UNROLL) * BYTES_PER_LINE);
    auto rounds = static_cast<std::uint16_t>((rows + COLUMN_UNROLL - 1) / COLUMN_UNROLL);
    auto entry = static_cast<std::uint16_t>(skipped * STEP_BYTES);
    asm volatile("addw $2f, %w2\n\t"
                 "jmp *%w2\n"
                 "2:\n\t"
                 "orb %%al, %%fs:1280(%%di)\n\t"
                 "orb %%al, %%fs:1360(%%di)\n\t"
                 "orb %%al, %%fs:1440(%%di)\n\t"
                 "orb %%al, %%fs:1520(%%di)\n\t"
                 "orb %%al, %%fs:1600(%%di)\n\t"
                 "orb %%al, %%fs:1680(%%di)\n\t"
                 "orb %%al, %%fs:1760(%%di)\n\t"
                 "orb %%al, %%fs:1840(%%di)\n\t"
                 "orb %%al, %%fs:1920(%%di)\n\t"
                 "orb %%al, %%fs:2000(%%di)\n\t"
                 "orb %%al, %%fs:2080(%%di)\n\t"
                 "orb %%al, %%fs:2160(%%di)\n\t"
                 "orb %%al, %%fs:2240(%%di)\n\t"
                 "orb %%al, %%fs:2320(%%di)\n\t"
                 "orb %%al, %%fs:2400(%%di)\n\t"
                 "orb %%al, %%fs:2480(%%di)\n\t"
                 "addw $1280, %%di\n\t"
                 "decw %w1\n\t"
                 "jnz 2b"
                 : "+D"(base), "+r"(rounds), "+r"(entry)
                 :
                 : "eax", "memory", "cc");
}

// Whole bytes need no latches: the bit mask is all ones. Four bytes a store, the rest
// one at a time.
void paintRows(unsigned offset, unsigned width, unsigned rows)
{
    const unsigned quads = width / 4;
    const unsigned rest = width % 4;
    const unsigned step = BYTES_PER_LINE - width;
    asm volatile("pushw %%es\n\t"
                 "movw $0xA000, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "1:\n\t"
                 "movl %k2, %%ecx\n\t"
                 "rep stosl\n\t"
                 "movl %k3, %%ecx\n\t"
                 "rep stosb\n\t"
                 "addl %4, %k0\n\t"
                 "decl %k1\n\t"
                 "jnz 1b\n\t"
                 "popw %%es"
                 : "+D"(offset), "+b"(rows)
                 : "d"(quads), "S"(rest), "m"(step)
                 : "eax", "ecx", "memory", "cc");
}

// Up to this many whole bytes across go column by column, which costs nothing a row;
// wider ones row by row.
constexpr unsigned NARROW_BYTES = 8;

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
    const unsigned rows = static_cast<unsigned>(y2 - y1 + 1);
    const unsigned start = static_cast<unsigned>(y1) * BYTES_PER_LINE;
    const unsigned first = static_cast<unsigned>(x1) / 8;
    const unsigned last = static_cast<unsigned>(x2) / 8;
    const std::uint8_t leftMask = static_cast<std::uint8_t>(0xFF >> (x1 & 7));
    const std::uint8_t rightMask = static_cast<std::uint8_t>(0xFF << (7 - (x2 & 7)));

    if (first == last) {
        setGraphicsRegister(BIT_MASK, leftMask & rightMask);
        paintColumn(start + first, rows);
        return;
    }
    setGraphicsRegister(BIT_MASK, leftMask);
    paintColumn(start + first, rows);
    setGraphicsRegister(BIT_MASK, rightMask);
    paintColumn(start + last, rows);
    const unsigned between = last - first - 1;
    if (between == 0)
        return;
    setGraphicsRegister(BIT_MASK, 0xFF);
    if (rows == 1 || between > NARROW_BYTES) {
        paintRows(start + first + 1, between, rows);
        return;
    }
    for (unsigned column = first + 1; column < last; ++column)
        paintColumn(start + column, rows);
}

// One byte, painted as a column's are.
void paintByte(unsigned offset)
{
    asm volatile("orb %%al, %%fs:(%%di)" : : "D"(static_cast<std::uint16_t>(offset)) : "memory", "cc");
}

// The outline of a box wholly on the screen and more than one pixel each way: the top
// and bottom rows, then the two columns between them. The same pixels as four filled
// edges, without clipping four times and painting the corners twice.
void outlineBox(int x1, int y1, int x2, int y2)
{
    const unsigned top = static_cast<unsigned>(y1) * BYTES_PER_LINE;
    const unsigned bottom = static_cast<unsigned>(y2) * BYTES_PER_LINE;
    const unsigned first = static_cast<unsigned>(x1) / 8;
    const unsigned last = static_cast<unsigned>(x2) / 8;
    const std::uint8_t leftMask = static_cast<std::uint8_t>(0xFF >> (x1 & 7));
    const std::uint8_t rightMask = static_cast<std::uint8_t>(0xFF << (7 - (x2 & 7)));
    const std::uint8_t leftBit = static_cast<std::uint8_t>(0x80 >> (x1 & 7));
    const std::uint8_t rightBit = static_cast<std::uint8_t>(0x80 >> (x2 & 7));
    const unsigned inner = static_cast<unsigned>(y2 - y1 - 1);
    if (first == last) {
        setGraphicsRegister(BIT_MASK, leftMask & rightMask);
        paintByte(top + first);
        paintByte(bottom + first);
        if (inner != 0) {
            setGraphicsRegister(BIT_MASK, leftBit | rightBit);
            paintColumn(top + BYTES_PER_LINE + first, inner);
        }
        return;
    }
    setGraphicsRegister(BIT_MASK, leftMask);
    paintByte(top + first);
    paintByte(bottom + first);
    setGraphicsRegister(BIT_MASK, rightMask);
    paintByte(top + last);
    paintByte(bottom + last);
    if (last - first > 1) {
        setGraphicsRegister(BIT_MASK, 0xFF);
        paintRows(top + first + 1, last - first - 1, 1);
        paintRows(bottom + first + 1, last - first - 1, 1);
    }
    if (inner == 0)
        return;
    setGraphicsRegister(BIT_MASK, leftBit);
    paintColumn(top + BYTES_PER_LINE + first, inner);
    setGraphicsRegister(BIT_MASK, rightBit);
    paintColumn(top + BYTES_PER_LINE + last, inner);
}

// Set/reset on for every plane: writes give the attribute, whatever the data.
void startFill(Attribute attribute)
{
    loadVideoSegment();
    setGraphicsRegister(SET_RESET, attribute & 15);
    setGraphicsRegister(ENABLE_SET_RESET, 0x0F);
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
    callVideoBios(&scroll);
    Registers home;
    home.ax = 0x0200;
    home.bx = static_cast<std::uint16_t>(peekByte(0x40, 0x62) << 8);
    home.es = dataSegment();
    callVideoBios(&home);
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
        setGraphicsRegister(GRAPHICS_MODE_REGISTER, 1);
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
        setGraphicsRegister(GRAPHICS_MODE_REGISTER, 0);
    }
    startFill(0);
    fillRect(0, (text.windowBottom - 1) * CELL_HEIGHT, SCREEN_WIDTH - 1, text.windowBottom * CELL_HEIGHT - 1);
    resetGraphicsRegisters();
}

// Text that runs past the last column goes on at the start of the next row, scrolling
// the window when that was its bottom row.
void startNextRow()
{
    text.column = 1;
    if (text.row >= text.windowBottom && text.row >= text.windowTop) {
        scrollWindow();
        // The scroll's fill leaves set/reset as the BIOS wants it.
        setGraphicsRegister(ENABLE_SET_RESET, static_cast<std::uint8_t>(~text.colour & 0x0F));
    } else {
        ++text.row;
    }
}

unsigned rowOffset(int row)
{
    return static_cast<unsigned>(row - 1) * CELL_HEIGHT * BYTES_PER_LINE;
}

// The 16 lines of a glyph down one byte column, two font bytes a read from the font's
// segment in GS.
void drawGlyph(unsigned glyph, unsigned offset)
{
    asm volatile("movw %%gs:0(%%si), %%ax\n\t"
                 "movb %%al, %%fs:0(%%di)\n\t"
                 "movb %%ah, %%fs:80(%%di)\n\t"
                 "movw %%gs:2(%%si), %%ax\n\t"
                 "movb %%al, %%fs:160(%%di)\n\t"
                 "movb %%ah, %%fs:240(%%di)\n\t"
                 "movw %%gs:4(%%si), %%ax\n\t"
                 "movb %%al, %%fs:320(%%di)\n\t"
                 "movb %%ah, %%fs:400(%%di)\n\t"
                 "movw %%gs:6(%%si), %%ax\n\t"
                 "movb %%al, %%fs:480(%%di)\n\t"
                 "movb %%ah, %%fs:560(%%di)\n\t"
                 "movw %%gs:8(%%si), %%ax\n\t"
                 "movb %%al, %%fs:640(%%di)\n\t"
                 "movb %%ah, %%fs:720(%%di)\n\t"
                 "movw %%gs:10(%%si), %%ax\n\t"
                 "movb %%al, %%fs:800(%%di)\n\t"
                 "movb %%ah, %%fs:880(%%di)\n\t"
                 "movw %%gs:12(%%si), %%ax\n\t"
                 "movb %%al, %%fs:960(%%di)\n\t"
                 "movb %%ah, %%fs:1040(%%di)\n\t"
                 "movw %%gs:14(%%si), %%ax\n\t"
                 "movb %%al, %%fs:1120(%%di)\n\t"
                 "movb %%ah, %%fs:1200(%%di)"
                 :
                 : "S"(static_cast<std::uint16_t>(glyph)), "D"(static_cast<std::uint16_t>(offset))
                 : "eax", "memory");
}

void teletype(unsigned char character)
{
    Registers registers;
    registers.ax = static_cast<std::uint16_t>(0x0E00 | character);
    registers.bx = static_cast<std::uint16_t>(text.colour);
    registers.es = dataSegment();
    callVideoBios(&registers);
}

int clamp(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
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
    callVideoBios(&registers);
    graphics = mode == 12;
    text = TextState();
    text.colour = graphics ? GRAPHICS_TEXT_COLOUR : TEXT_MODE_COLOUR;
    if (graphics)
        restoreDefaultPalette();
}

void clearScreen()
{
    text.row = text.windowTop;
    text.column = 1;
    if (!graphics) {
        clearTextScreen();
        return;
    }
    startFill(0);
    fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1);
    resetGraphicsRegisters();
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
    Registers registers;
    registers.ax = 0x1002;
    registers.dx = nearOffset(IDENTITY_ATTRIBUTES);
    registers.es = dataSegment();
    callVideoBios(&registers);
    outByte(DAC_WRITE_INDEX, 0);
    for (const PaletteLevels &levels : DEFAULT_PALETTE)
        writeDacLevels(levels);
}

void setPaletteEntry(Attribute attribute, PaletteValue value)
{
    // The attribute registers point at DAC 0..15 since the mode set, so attribute n
    // is DAC register n.
    outByte(DAC_WRITE_INDEX, static_cast<std::uint8_t>(attribute & 15));
    writeDacLevels(levelsOfValue(value));
}

void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled)
{
    if (!graphics)
        return;
    const BoxRectangles box = boxRectangles(x1, y1, x2, y2, filled);
    startFill(attribute);
    // An outline's first two edges are its top and bottom rows, corner to corner.
    const BoxRectangle &top = box.rectangles[0];
    const int bottom = box.rectangles[1].y1;
    if (!filled && top.x1 >= 0 && top.y1 >= 0 && top.x2 < SCREEN_WIDTH && bottom < SCREEN_HEIGHT &&
        top.x1 < top.x2 && top.y1 < bottom) {
        outlineBox(top.x1, top.y1, top.x2, bottom);
    } else {
        for (int i = 0; i < box.count; ++i) {
            const BoxRectangle &edge = box.rectangles[i];
            fillRect(edge.x1, edge.y1, edge.x2, edge.y2);
        }
    }
    resetGraphicsRegisters();
}

void locateCursor(int row, int column)
{
    text.row = clamp(row, 1, TEXT_ROWS);
    text.column = clamp(column, 1, TEXT_COLUMNS);
}

void setTextColour(Attribute attribute)
{
    text.colour = attribute & 15;
}

void setTextWindow(int top, int bottom)
{
    text.windowTop = clamp(top, 1, TEXT_ROWS);
    text.windowBottom = clamp(bottom, text.windowTop, TEXT_ROWS);
    text.row = text.windowTop;
    text.column = 1;
}

void printText(std::string_view characters)
{
    if (!graphics) {
        for (const char character : characters)
            teletype(static_cast<unsigned char>(character));
        return;
    }
    // Opaque cells in one write per line: planes whose bit of the colour is clear take
    // 0 from set/reset, the others take the glyph's bits, so the background is 0.
    loadVideoSegment();
    asm volatile("movw %w0, %%gs" : : "r"(font.segment));
    setGraphicsRegister(SET_RESET, 0);
    setGraphicsRegister(ENABLE_SET_RESET, static_cast<std::uint8_t>(~text.colour & 0x0F));
    setGraphicsRegister(BIT_MASK, 0xFF);
    unsigned start = rowOffset(text.row);
    for (const char character : characters) {
        if (text.column > TEXT_COLUMNS) {
            startNextRow();
            start = rowOffset(text.row);
        }
        drawGlyph(font.offset + static_cast<unsigned char>(character) * CELL_HEIGHT,
                  start + static_cast<unsigned>(text.column - 1));
        ++text.column;
    }
    resetGraphicsRegisters();
}

void textCursor(int &row, int &column)
{
    row = text.row;
    column = text.column;
}
