// The drawing calls that the DOS display keeps back after the mode set, as bytes: the
// DOS display writes them down, and the host tool that plans the start-up picture
// writes the start-up's own the same way, so that the two compare byte for byte.
// Freestanding: both sides include it.
#pragma once

#include <cstddef>
#include <cstdint>

// A box: its kind, attribute and the four corners as given, 32 bits each, low byte
// first. Text: its kind, the cursor's row and column and the text colour when it was
// printed, the length and the characters. Only text that fits on the cursor's row is
// kept back, so a length fits a byte.
enum DeferredKind : std::uint8_t { DEFERRED_OUTLINE = 0, DEFERRED_FILLED = 1, DEFERRED_TEXT = 2 };
constexpr std::size_t DEFERRED_BOX_SIZE = 18;
constexpr std::size_t DEFERRED_TEXT_HEADER = 5;
// Room for the start-up's calls (about 700 bytes) and some to spare.
constexpr std::size_t DEFERRED_CAPACITY = 1024;

inline void putDeferredNumber(std::uint8_t *at, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(bits >> 8 * i);
}

inline std::int32_t deferredNumber(const std::uint8_t *at)
{
    std::uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = bits << 8 | at[i];
    return static_cast<std::int32_t>(bits);
}

inline void putDeferredBox(std::uint8_t *at, int x1, int y1, int x2, int y2, std::uint8_t attribute,
                           bool filled)
{
    at[0] = filled ? DEFERRED_FILLED : DEFERRED_OUTLINE;
    at[1] = attribute;
    putDeferredNumber(at + 2, x1);
    putDeferredNumber(at + 6, y1);
    putDeferredNumber(at + 10, x2);
    putDeferredNumber(at + 14, y2);
}

inline void putDeferredTextHeader(std::uint8_t *at, int row, int column, std::uint8_t colour,
                                  std::size_t length)
{
    at[0] = DEFERRED_TEXT;
    at[1] = static_cast<std::uint8_t>(row);
    at[2] = static_cast<std::uint8_t>(column);
    at[3] = colour;
    at[4] = static_cast<std::uint8_t>(length);
}
