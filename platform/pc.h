// The shape of the PC that every part of the mixer assumes: the 640 x 480 screen of
// mode 12h with its 80 x 30 text cells, the 16-entry palette with its default colours
// and level conversions, and the scan codes the keyboard reports.
//
// Freestanding, constants only: the core, every home and the tests share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;
constexpr int TEXT_ROWS = 30;
constexpr int TEXT_COLUMNS = 80;
constexpr int CELL_WIDTH = 8;
constexpr int CELL_HEIGHT = 16;

// The modes that setScreenMode takes.
constexpr int GRAPHICS_MODE = 12;
constexpr int TEXT_MODE = 0;

// The text colour each mode starts with.
constexpr int GRAPHICS_TEXT_COLOUR = 15;
constexpr int TEXT_MODE_COLOUR = 7;

struct PaletteLevels {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    constexpr bool operator==(const PaletteLevels &other) const
    {
        return red == other.red && green == other.green && blue == other.blue;
    }
    constexpr bool operator!=(const PaletteLevels &other) const { return !(*this == other); }
};

constexpr int PALETTE_SIZE = 16;
constexpr int LEVEL_MAXIMUM = 63;

using Palette = std::array<PaletteLevels, PALETTE_SIZE>;

// What attributes 0..15 show after a mode set or a restore.
constexpr Palette DEFAULT_PALETTE = {{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

// 65536 x blue + 256 x green + red; bits outside each 6-bit level are ignored, as the
// DAC ignores them.
constexpr PaletteLevels levelsOfValue(std::int32_t value)
{
    return {static_cast<std::uint8_t>(value & 0x3F), static_cast<std::uint8_t>((value >> 8) & 0x3F),
            static_cast<std::uint8_t>((value >> 16) & 0x3F)};
}

// A 6-bit DAC level as an 8-bit display level, rounded to the nearest.
constexpr std::uint8_t levelTo8Bit(int level)
{
    return static_cast<std::uint8_t>((level * 255 + 31) / 63);
}

constexpr std::array<std::uint8_t, LEVEL_MAXIMUM + 1> makeLevelTable()
{
    std::array<std::uint8_t, LEVEL_MAXIMUM + 1> table{};
    for (int level = 0; level <= LEVEL_MAXIMUM; ++level)
        table[static_cast<std::size_t>(level)] = levelTo8Bit(level);
    return table;
}

constexpr std::array<std::uint8_t, LEVEL_MAXIMUM + 1> LEVEL_8BIT = makeLevelTable();

// Scan codes as the BIOS reports extended keys: character 0, then one of these.
constexpr std::uint8_t SCAN_F1 = 59;
constexpr std::uint8_t SCAN_F2 = 60;
constexpr std::uint8_t SCAN_F3 = 61;
constexpr std::uint8_t SCAN_F4 = 62;
constexpr std::uint8_t SCAN_F5 = 63;
constexpr std::uint8_t SCAN_F6 = 64;
constexpr std::uint8_t SCAN_F7 = 65;
constexpr std::uint8_t SCAN_F8 = 66;
constexpr std::uint8_t SCAN_F9 = 67;
constexpr std::uint8_t SCAN_F10 = 68;
constexpr std::uint8_t SCAN_HOME = 71;
constexpr std::uint8_t SCAN_UP = 72;
constexpr std::uint8_t SCAN_PAGE_UP = 73;
constexpr std::uint8_t SCAN_LEFT = 75;
constexpr std::uint8_t SCAN_RIGHT = 77;
constexpr std::uint8_t SCAN_END = 79;
constexpr std::uint8_t SCAN_DOWN = 80;
constexpr std::uint8_t SCAN_PAGE_DOWN = 81;
constexpr std::uint8_t SCAN_INSERT = 82;
constexpr std::uint8_t SCAN_DELETE = 83;
constexpr std::uint8_t SCAN_F11 = 133;
constexpr std::uint8_t SCAN_F12 = 134;

// Codes that the BIOS reports (int 16h, function 0) for keys of the arrow block with
// Ctrl held; with Alt held it reports none of them. Shift gives the plain key's code.
constexpr std::uint8_t SCAN_CTRL_LEFT = 115;
constexpr std::uint8_t SCAN_CTRL_RIGHT = 116;
constexpr std::uint8_t SCAN_CTRL_END = 117;
constexpr std::uint8_t SCAN_CTRL_PAGE_DOWN = 118;
constexpr std::uint8_t SCAN_CTRL_HOME = 119;
constexpr std::uint8_t SCAN_CTRL_PAGE_UP = 132;

// The modifier keys held with a key, as a home's keyboard reports them.
constexpr unsigned MODIFIER_SHIFT = 1;
constexpr unsigned MODIFIER_CTRL = 2;
constexpr unsigned MODIFIER_ALT = 4;

// What a PC reports for an extended key (its plain scan code) with these modifiers
// held: the same code, a code of its own, or 0 when it reports no key at all.
constexpr std::uint8_t modifiedScanCode(std::uint8_t plain, unsigned modifiers)
{
    const bool arrowBlock = plain == SCAN_HOME || plain == SCAN_UP || plain == SCAN_PAGE_UP ||
                            plain == SCAN_LEFT || plain == SCAN_RIGHT || plain == SCAN_END ||
                            plain == SCAN_DOWN || plain == SCAN_PAGE_DOWN || plain == SCAN_INSERT ||
                            plain == SCAN_DELETE;
    if ((modifiers & MODIFIER_ALT) != 0)
        return arrowBlock ? 0 : plain;
    if ((modifiers & MODIFIER_CTRL) == 0 || !arrowBlock)
        return plain;
    switch (plain) {
    case SCAN_LEFT:
        return SCAN_CTRL_LEFT;
    case SCAN_RIGHT:
        return SCAN_CTRL_RIGHT;
    case SCAN_END:
        return SCAN_CTRL_END;
    case SCAN_PAGE_DOWN:
        return SCAN_CTRL_PAGE_DOWN;
    case SCAN_HOME:
        return SCAN_CTRL_HOME;
    case SCAN_PAGE_UP:
        return SCAN_CTRL_PAGE_UP;
    default:
        return 0; // Ctrl with Up, Down, Ins or Del: only the enhanced keyboard call has them
    }
}

// The characters of Enter, Backspace, Escape and Tab; line entry acts on the first two.
constexpr std::uint8_t CHARACTER_ENTER = 13;
constexpr std::uint8_t CHARACTER_BACKSPACE = 8;
constexpr std::uint8_t CHARACTER_ESCAPE = 27;
constexpr std::uint8_t CHARACTER_TAB = 9;
// Enter, Backspace, Escape and Tab: the PC's scan codes of their keys and the
// characters they type. Every home maps its own names of these keys to this.
struct ControlKey {
    std::uint8_t scanCode;
    std::uint8_t character;
};
constexpr ControlKey CONTROL_KEYS[] = {
    {0x1C, CHARACTER_ENTER},
    {0x0E, CHARACTER_BACKSPACE},
    {0x01, CHARACTER_ESCAPE},
    {0x0F, CHARACTER_TAB},
};

// The character of the control key with that scan code; 0 for any other key.
constexpr std::uint8_t controlKeyCharacter(std::uint8_t scanCode)
{
    for (const ControlKey &key : CONTROL_KEYS)
        if (key.scanCode == scanCode)
            return key.character;
    return 0;
}

// What Ctrl makes of Enter and Backspace.
constexpr std::uint8_t CHARACTER_LINE_FEED = 10;
constexpr std::uint8_t CHARACTER_DELETE = 127;

// What a PC reports (int 16h, function 0) for Enter, Backspace, Escape or Tab, given by
// the character it types, with these modifiers held: Shift changes nothing, Ctrl gives
// Ctrl+Enter as a line feed and Ctrl+Backspace as DEL (neither ends or edits a line) and
// Ctrl+Tab not at all, Alt none of them. 0: no key.
constexpr std::uint8_t modifiedControlCharacter(std::uint8_t character, unsigned modifiers)
{
    if ((modifiers & MODIFIER_ALT) != 0)
        return 0;
    if ((modifiers & MODIFIER_CTRL) == 0)
        return character;
    switch (character) {
    case CHARACTER_ENTER:
        return CHARACTER_LINE_FEED;
    case CHARACTER_BACKSPACE:
        return CHARACTER_DELETE;
    case CHARACTER_ESCAPE:
        return CHARACTER_ESCAPE;
    default:
        return 0;
    }
}

// Ctrl with a letter (and Shift or not) types the letter's control code, 1 to 26, as on
// a PC: so Ctrl+H is Backspace and Ctrl+M is Enter. 0 for anything but a letter.
constexpr std::uint8_t controlCodeOfLetter(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        return static_cast<std::uint8_t>(letter - 'a' + 1);
    if (letter >= 'A' && letter <= 'Z')
        return static_cast<std::uint8_t>(letter - 'A' + 1);
    return 0;
}

// The keypad: Shift turns NumLock round, so a key gives its digit with NumLock on and
// Shift up, or NumLock off and Shift held; otherwise the cursor key of its scan code.
constexpr bool keypadGivesDigit(bool numLock, unsigned modifiers)
{
    return numLock != ((modifiers & MODIFIER_SHIFT) != 0);
}

// The digit or point that a keypad key types, from the scan code it shares with its
// cursor key; 0 for a key off the keypad.
constexpr char keypadCharacter(std::uint8_t scanCode)
{
    switch (scanCode) {
    case SCAN_INSERT:
        return '0';
    case SCAN_END:
        return '1';
    case SCAN_DOWN:
        return '2';
    case SCAN_PAGE_DOWN:
        return '3';
    case SCAN_LEFT:
        return '4';
    case SCAN_RIGHT:
        return '6';
    case SCAN_HOME:
        return '7';
    case SCAN_UP:
        return '8';
    case SCAN_PAGE_UP:
        return '9';
    case SCAN_DELETE:
        return '.';
    default:
        return 0;
    }
}
