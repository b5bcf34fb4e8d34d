// The pieces that the formats are written with: buffered bytes, numbers, colours and
// descriptions. Shared by the files of the formats; not for the homes.
#pragma once

#include "colourlog/colour_export.h"
#include "platform/pc.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

void flush(ExportWriter &writer);
void put(ExportWriter &writer, char character);
void put(ExportWriter &writer, std::string_view text);
// A number right-aligned in `width` places (0: as long as it is).
void putNumber(ExportWriter &writer, long number, std::size_t width = 0);
// Two lower-case hex digits.
void putHex(ExportWriter &writer, std::uint8_t byte);

// A colour's line in one go: room for `count` bytes (at most the buffer's size) at the
// buffer's end, written through the pointer given and kept with the pointer past them,
// one check for the line rather than one a byte.
char *room(ExportWriter &writer, std::size_t count);
void keep(ExportWriter &writer, char *end);
// Through such a pointer: each returns the place after what it wrote. Inline, as they
// are a colour's every piece.
inline char *putText(char *at, std::string_view text)
{
    for (const char character : text)
        *at++ = character;
    return at;
}

inline char *putDigits(char *at, long number, std::size_t width = 0)
{
    // A level, most often: its one or two digits without a loop.
    if (number >= 0 && number < 100) {
        const std::size_t length = number < 10 ? 1 : 2;
        for (std::size_t i = length; i < width; ++i)
            *at++ = ' ';
        if (length == 2)
            *at++ = static_cast<char>('0' + number / 10);
        *at++ = static_cast<char>('0' + number % 10);
        return at;
    }
    char digits[24];
    std::size_t length = 0;
    unsigned long magnitude =
        number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    do {
        digits[sizeof digits - ++length] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number < 0)
        digits[sizeof digits - ++length] = '-';
    for (std::size_t i = length; i < width; ++i)
        *at++ = ' ';
    for (std::size_t i = sizeof digits - length; i < sizeof digits; ++i)
        *at++ = digits[i];
    return at;
}

inline char *putHexDigits(char *at, std::uint8_t byte)
{
    constexpr const char *DIGITS = "0123456789abcdef";
    at[0] = DIGITS[byte >> 4];
    at[1] = DIGITS[byte & 0x0F];
    return at + 2;
}
// The most that a description can take: three bytes of UTF-8 a character, a space or
// a backslash before each.
constexpr std::size_t DESCRIPTION_MOST = 4 * DESCRIPTION_WIDTH;

// The 8-bit levels that the window shows.
inline std::uint8_t red8(const SavedColour &colour)
{
    return LEVEL_8BIT[static_cast<std::size_t>(colour.levels.red)];
}

inline std::uint8_t green8(const SavedColour &colour)
{
    return LEVEL_8BIT[static_cast<std::size_t>(colour.levels.green)];
}

inline std::uint8_t blue8(const SavedColour &colour)
{
    return LEVEL_8BIT[static_cast<std::size_t>(colour.levels.blue)];
}

// In mode 12h the BIOS points the attributes at these DAC registers.
constexpr std::size_t ATTRIBUTE_COUNT = 16;
constexpr std::uint8_t ATTRIBUTE_DAC_REGISTERS[ATTRIBUTE_COUNT] = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                   56, 57, 58, 59, 60, 61, 62, 63};
// The code sets attributes 1 to 15; 0, the background, is left alone.
constexpr std::size_t SET_ATTRIBUTES = 15;
// The attributes the code sets of `count` colours: 1 to this.
std::size_t setCount(std::size_t count);
// The table, as numbers with ", " between.
void putRegisterList(ExportWriter &writer);

// What the code formats say of that table: a comment opened by `open`, its later lines
// begun by `more`, closed by `close`, each line ended by `lineEnd`.
struct CommentStyle {
    std::string_view open;
    std::string_view more;
    std::string_view close;
    std::string_view lineEnd;
};
void putRegisterTableComment(ExportWriter &writer, const CommentStyle &style);

// ---- The formats written in code_formats.cpp and image_formats.cpp: a library of
// their own (vgamix_codeformats), which every program that exports links.

const char *codeFormatRefuses(std::size_t count);

void basOpen(ExportWriter &writer, std::size_t count, unsigned section);
void basColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section);
void basClose(ExportWriter &writer, std::size_t count, unsigned section);

void asmOpen(ExportWriter &writer, std::size_t count, unsigned section);
void asmColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section);
void asmClose(ExportWriter &writer, std::size_t count, unsigned section);

void pasOpen(ExportWriter &writer, std::size_t count, unsigned section);
void pasColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section);
void pasClose(ExportWriter &writer, std::size_t count, unsigned section);

// The C header's routine, after its arrays.
void putCRoutine(ExportWriter &writer, std::size_t count);

void dacColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section);

// The PNG: its header and palette, then its eight rows of pixels.
constexpr unsigned PNG_SECTIONS = 9;
const char *pngRefuses(std::size_t count);
void pngOpen(ExportWriter &writer, std::size_t count, unsigned section);
void pngColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section);
void pngClose(ExportWriter &writer, std::size_t count, unsigned section);
