// The 16-colour palette of mode 12h: defaults, value packing and 6-bit to 8-bit levels.
#pragma once

#include <array>
#include <cstdint>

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
