// The 8 x 16 code page 437 font that the in-memory surface draws text with.
#pragma once

#include <cstdint>

constexpr int FONT_GLYPH_COUNT = 256;
constexpr int FONT_GLYPH_HEIGHT = 16;

// Row bytes of each glyph, top row first, most significant bit leftmost.
extern const std::uint8_t FONT_8X16[FONT_GLYPH_COUNT][FONT_GLYPH_HEIGHT];
