// Palettes that other tools write, read as colours to save: GIMP and JASC-PAL palettes,
// hex lists, Paint.NET palettes, PNG images, vgamix's own JSON and colour logs.
// Freestanding, fixed buffers only, so every home imports with these readers.
#pragma once

#include "colourlog/colour_export.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PaletteType : std::uint8_t { Gpl, Pal, Hex, PaintNet, Png, Json, Log };

struct PaletteTypeName {
    PaletteType type;
    const char *name;  // as the usage lists it
    const char *title; // what a person calls it
};

constexpr std::size_t PALETTE_TYPE_COUNT = 7;
extern const PaletteTypeName PALETTE_TYPES[PALETTE_TYPE_COUNT];

// One colour of a palette: the 8-bit colour as the file gives it, and the record it
// becomes, its levels the nearest 6-bit ones and its description the colour's name by
// the rule of typed text (or "#rrggbb" of the original when it has none).
struct ImportedColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    SavedColour saved;

    // The largest difference of a channel between the original and what the levels
    // show, in 8-bit units.
    int distance() const;
};

// The 6-bit level nearest to an 8-bit one: round(value x 63 / 255).
constexpr std::int16_t nearestLevel(std::uint8_t value)
{
    return static_cast<std::int16_t>((value * 63 + 127) / 255);
}

// Returns false to stop reading (the colours wanted are in).
using ColourImported = bool (*)(void *context, const ImportedColour &colour);

// What stops an import: a fault at a line of a file (Kind::Log), or a file of no type
// that is read (Kind::None with `unknownType`).
struct ImportProblem {
    ExportProblem problem;
    bool unknownType = false;
};

// Reads the palette file `name`, opened through the streams, handing its colours on
// in order. The type comes from the content, the name's extension deciding only what
// the content leaves open. False with the problem at the first fault; nothing is
// handed on after it.
bool importPalette(const char *name, const ExportStreams &streams, ColourImported found, void *context,
                   ImportProblem &problem);

// Where a PNG image of colours rather than of a palette is decoded: a home that cannot
// spare the memory for it gives a version that refuses them.
struct PngHeader {
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t depth;
    std::uint8_t colourType;
    bool interlaced;
};

// The next byte of the image data (the IDAT chunks joined), or -1 at their end or
// when the file fails (the reader knows which).
using PngDataByte = int (*)(void *context);

// Decodes the image data and gives its distinct colours, at most 256, in reading
// order (each 8-bit red, green, blue in `colours`). False with `what`, a text of the
// fault, when the data is damaged, has too many colours or cannot be decoded here.
bool decodePngColours(const PngHeader &header, PngDataByte next, void *context, std::uint8_t (*colours)[3],
                      std::size_t &count, const char *&what);
