// Code page 437: the table against the C library's converter, and UTF-8 input.
#include "platform/shared/cp437/cp437.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

char32_t libraryUnicodeOf(unsigned char character)
{
    iconv_t converter = iconv_open("UTF-32LE", "CP437");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    char in[1] = {static_cast<char>(character)};
    unsigned char out[4] = {};
    char *inPointer = in;
    char *outPointer = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = 4;
    iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

std::string converted(const std::string &utf8)
{
    char out[64];
    return std::string(out, utf8ToCp437(utf8, out, sizeof out));
}

} // namespace

TEST(Cp437, PrintableHalfMatchesTheCLibrary)
{
    // The library decodes 0..31 and 127 as control codes; only the printable ones compare.
    for (int character = 32; character < 256; ++character) {
        if (character != 127) {
            EXPECT_EQ(CP437_UNICODE[character], libraryUnicodeOf(static_cast<unsigned char>(character)))
                << character;
        }
    }
}

TEST(Cp437, ScreenSymbolsHaveTheirGraphicForms)
{
    EXPECT_EQ(CP437_UNICODE[24], U'\u2191');
    EXPECT_EQ(CP437_UNICODE[25], U'\u2193');
    EXPECT_EQ(CP437_UNICODE[26], U'\u2192');
    EXPECT_EQ(CP437_UNICODE[27], U'\u2190');
    EXPECT_EQ(CP437_UNICODE[254], U'\u25A0');
}

TEST(Cp437, EveryCharacterMapsBackToItself)
{
    for (int character = 1; character < 256; ++character)
        EXPECT_EQ(unicodeToCp437(CP437_UNICODE[character]), character) << character;
}

TEST(Cp437, PrintableCharactersExcludeControlCodes)
{
    for (int character = 0; character < 256; ++character)
        EXPECT_EQ(isPrintableCp437(static_cast<unsigned char>(character)),
                  (character >= 32 && character != 127))
            << character;
}

TEST(Cp437, Utf8InputConvertsAndDropsWhatHasNoForm)
{
    struct Case {
        const char *utf8;
        std::string cp437;
    };
    const Case cases[] = {
        {"plain, \"quoted\"", "plain, \"quoted\""},
        {"caf\xC3\xA9", "caf\x82"}, // é
        {"\xE2\x82\xAC"
         "5",
         "5"},                      // € has no form
        {"\xE2\x96\xA0", "\xFE"},   // ■
        {"\xF0\x9F\x8E\xA8!", "!"}, // an emoji
        {"a\xFF"
         "b\xC3",
         "ab"},                     // malformed and cut short
        {"\xC0\xA1", ""},           // overlong
        {"tab\there", "tab\there"}, // control codes pass; the entry refuses them
    };
    for (const Case &c : cases)
        EXPECT_EQ(converted(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437, TypedTextDropsControlCodes)
{
    // A pasted line break or a Ctrl letter's code is no typed character; the rest is
    // converted as above.
    for (char32_t control : {U'\0', U'\t', U'\n', U'\r', U'\x1B', U'\x7F'})
        EXPECT_EQ(typedCp437(control), -1) << static_cast<int>(control);
    EXPECT_EQ(typedCp437(U' '), ' ');
    EXPECT_EQ(typedCp437(U'\u00E9'), 0x82);
    EXPECT_EQ(typedCp437(U'\u20AC'), -1);
    EXPECT_EQ(typedCp437(char32_t{0xD800}), -1); // half of a character
    char out[16];
    const std::size_t count = typedUtf8ToCp437("line\r\none \xC3\xA9", out, sizeof out);
    EXPECT_EQ(std::string(out, count), "lineone \x82");
}
