// The one colour being mixed, shared by the loop, the drawing and the log.
#pragma once

#include "platform/platform.h"

#include <cstdint>

enum class Channel : std::int16_t { Blue = 0, Green = 1, Red = 2 };

struct ColourState {
    std::int16_t blue = 0;
    std::int16_t green = 0;
    std::int16_t red = 0;
    Channel selected = Channel::Blue;
};

// A dispatched key: the second character of the two-character key cell.
using KeyCode = std::uint8_t;

constexpr Attribute PREVIEW_ATTRIBUTE = 13;
constexpr int LEVEL_COUNT = 64;
constexpr int CHANNEL_COUNT = 3;

// 65536 x blue + 256 x green + red, in 32-bit arithmetic: the blue term exceeds 16 bits.
constexpr PaletteValue paletteValue(const ColourState &state)
{
    return static_cast<PaletteValue>(65536L * state.blue + 256L * state.green + state.red);
}
