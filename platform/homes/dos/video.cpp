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
std::uint8_t fontCopy[256 * CELL_HEIGHT];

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

void writeVideo(unsigned offset, std::uint8_t value)
{
    asm volatile("movb %b1, %%fs:(%k0)" : : "r"(offset), "q"(value) : "memory");
}

// Reading a byte loads the latches, so the write changes only the bits of the bit
// mask; with set/reset on for every plane the written value itself does not matter.
void latchColumn(unsigned offset, unsigned rows)
{
    asm volatile("1:\n\t"
                 "movb %%fs:(%k0), %%al\n\t"
                 "movb %%al, %%fs:(%k0)\n\t"
                 "addl $80, %k0\n\t"
                 "decl %k1\n\t"
                 "jnz 1b"
                 : "+r"(offset), "+r"(rows)
                 :
                 : "eax", "memory", "cc");
}

// Whole bytes need no latches: the bit mask is all ones.
void solidRows(unsigned offset, unsigned width, unsigned rows)
{
    asm volatile("pushw %%es\n\t"
                 "movw $0xA000, %%ax\n\t"
                 "movw %%ax, %%es\n\t"
                 "1:\n\t"
                 "movl %k2, %%ecx\n\t"
                 "movl %k0, %%edi\n\t"
                 "rep stosb\n\t"
                 "addl $80, %k0\n\t"
                 "decl %k1\n\t"
                 "jnz 1b\n\t"
                 "popw %%es"
                 : "+r"(offset), "+r"(rows)
                 : "r"(width)
                 : "eax", "ecx", "edi", "memory", "cc");
}

void fillRect(int x1, int y1, int x2, int y2, Attribute attribute)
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

    setGraphicsRegister(SET_RESET, attribute & 15);
    setGraphicsRegister(ENABLE_SET_RESET, 0x0F);
    if (first == last) {
        setGraphicsRegister(BIT_MASK, leftMask & rightMask);
        latchColumn(start + first, rows);
    } else {
        setGraphicsRegister(BIT_MASK, leftMask);
        latchColumn(start + first, rows);
        setGraphicsRegister(BIT_MASK, rightMask);
        latchColumn(start + last, rows);
        if (last - first > 1) {
            setGraphicsRegister(BIT_MASK, 0xFF);
            solidRows(start + first + 1, last - first - 1, rows);
        }
    }
    resetGraphicsRegisters();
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
    fillRect(0, (text.windowBottom - 1) * CELL_HEIGHT, SCREEN_WIDTH - 1, text.windowBottom * CELL_HEIGHT - 1,
             0);
}

void drawCharacter(unsigned char character)
{
    if (text.column > TEXT_COLUMNS) {
        // Text that runs past the last column goes on at the start of the next row,
        // scrolling the window when that was its bottom row.
        text.column = 1;
        if (text.row >= text.windowBottom && text.row >= text.windowTop) {
            scrollWindow();
            // The scroll's fill leaves set/reset as the BIOS wants it.
            setGraphicsRegister(ENABLE_SET_RESET, static_cast<std::uint8_t>(~text.colour & 0x0F));
        } else {
            ++text.row;
        }
    }
    const std::uint8_t *glyph = romFont() + character * CELL_HEIGHT;
    unsigned offset = static_cast<unsigned>(text.row - 1) * CELL_HEIGHT * BYTES_PER_LINE +
                      static_cast<unsigned>(text.column - 1);
    for (int line = 0; line < CELL_HEIGHT; ++line, offset += BYTES_PER_LINE)
        writeVideo(offset, glyph[line]);
    ++text.column;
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

    Registers font;
    font.ax = 0x1130;
    font.bx = 0x0600; // the 8 x 16 table
    font.es = dataSegment();
    callVideoBios(&font);
    for (unsigned i = 0; i < sizeof fontCopy; ++i)
        fontCopy[i] = peekByte(font.es, static_cast<std::uint16_t>(font.bp + i));
    return true;
}

const std::uint8_t *romFont()
{
    return fontCopy;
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
    loadVideoSegment();
    fillRect(0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, 0);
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
    loadVideoSegment();
    const BoxRectangles box = boxRectangles(x1, y1, x2, y2, filled);
    for (int i = 0; i < box.count; ++i) {
        const BoxRectangle &edge = box.rectangles[i];
        fillRect(edge.x1, edge.y1, edge.x2, edge.y2, attribute);
    }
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
    setGraphicsRegister(SET_RESET, 0);
    setGraphicsRegister(ENABLE_SET_RESET, static_cast<std::uint8_t>(~text.colour & 0x0F));
    setGraphicsRegister(BIT_MASK, 0xFF);
    for (const char character : characters)
        drawCharacter(static_cast<unsigned char>(character));
    resetGraphicsRegisters();
}

void textCursor(int &row, int &column)
{
    row = text.row;
    column = text.column;
}
