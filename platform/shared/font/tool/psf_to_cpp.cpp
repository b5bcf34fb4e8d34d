// Build-time generator: turns the 8 x 16 PSF1 console font into a C++ table of
// 256 glyphs in code page 437 order. It checks the header rather than trusting
// byte counts, so a different or damaged font stops the build.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned char PSF1_MAGIC_0 = 0x36;
constexpr unsigned char PSF1_MAGIC_1 = 0x04;
constexpr unsigned char PSF1_MODE_512 = 0x01;
constexpr unsigned GLYPH_COUNT = 256;
constexpr unsigned GLYPH_HEIGHT = 16;

[[noreturn]] void fail(const char *what, const char *path)
{
    std::fprintf(stderr, "psf_to_cpp: %s: %s\n", path, what);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: psf_to_cpp FONT.psf[.gz] OUTPUT.cpp\n");
        return 2;
    }
    gzFile in = gzopen(argv[1], "rb");
    if (in == nullptr)
        fail("cannot open the font (Debian package console-data)", argv[1]);
    std::vector<unsigned char> data;
    unsigned char chunk[4096];
    int got;
    while ((got = gzread(in, chunk, sizeof chunk)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    if (got < 0)
        fail("cannot read the font", argv[1]);
    gzclose(in);

    if (data.size() < 4 || data[0] != PSF1_MAGIC_0 || data[1] != PSF1_MAGIC_1)
        fail("not a PSF1 font", argv[1]);
    if ((data[2] & PSF1_MODE_512) != 0)
        fail("has 512 glyphs; expected 256", argv[1]);
    if (data[3] != GLYPH_HEIGHT)
        fail("glyphs are not 16 rows high", argv[1]);
    if (data.size() < 4 + GLYPH_COUNT * GLYPH_HEIGHT)
        fail("is shorter than its header says", argv[1]);

    FILE *out = std::fopen(argv[2], "w");
    if (out == nullptr)
        fail("cannot create", argv[2]);
    std::fprintf(out, "// Generated from %s by psf_to_cpp; do not edit.\n", argv[1]);
    std::fprintf(out, "// The glyphs are the console-data VGA font, GPL-2.0.\n");
    std::fprintf(out, "#include \"platform/shared/font/font.h\"\n\n");
    std::fprintf(out, "const std::uint8_t FONT_8X16[FONT_GLYPH_COUNT][FONT_GLYPH_HEIGHT] = {\n");
    for (unsigned glyph = 0; glyph < GLYPH_COUNT; ++glyph) {
        std::fprintf(out, "    {");
        for (unsigned row = 0; row < GLYPH_HEIGHT; ++row)
            std::fprintf(out, "%s0x%02X", row ? ", " : "", data[4 + glyph * GLYPH_HEIGHT + row]);
        std::fprintf(out, "}, // %u\n", glyph);
    }
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0)
        fail("cannot write", argv[2]);
    return 0;
}
