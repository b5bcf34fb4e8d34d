/*
 * Converts UTF-8 to code page 437 in one pass, decoding a code point at a time and mapping it
 * through a function that the two public conversions choose. The output gets no terminator; the
 * returned count is its length.
 */
#include "platform/shared/cp437/cp437.h"

namespace {

// Decodes one sequence at `position`; gives U+FFFD (which CP437 lacks) for a bad one.
char32_t nextCodePoint(std::string_view utf8, std::size_t &position)
{
    constexpr char32_t BAD = 0xFFFD;
    // Moves on before any check, so even a bad byte is consumed and convert's loop ends.
    const unsigned char lead = static_cast<unsigned char>(utf8[position++]);
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t codePoint;
    char32_t smallest;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return BAD;
    }
    for (; extra > 0; --extra) {
        if (position >= utf8.size())
            return BAD;
        const unsigned char next = static_cast<unsigned char>(utf8[position]);
        // The offending byte is left unread and starts the next sequence: C3 41 gives U+FFFD, then
        // 'A'.
        if ((next & 0xC0) != 0x80)
            return BAD;
        // For C3 A9 this is 3 << 6 | 0x29 = 0xE9.
        codePoint = (codePoint << 6) | (next & 0x3Fu);
        ++position;
    }
    // Refuses overlong forms: C0 AF would decode to 0x2F, below the 0x80 that two bytes start at.
    return codePoint < smallest ? BAD : codePoint;
}

std::size_t convert(std::string_view utf8, char *out, std::size_t capacity, int (*toCp437)(char32_t))
{
    std::size_t written = 0;
    std::size_t position = 0;
    while (position < utf8.size() && written < capacity) {
        const int character = toCp437(nextCodePoint(utf8, position));
        // A negative result means no counterpart, and the character is left out.
        if (character >= 0)
            out[written++] = static_cast<char>(character);
    }
    return written;
}

} // namespace

std::size_t utf8ToCp437(std::string_view utf8, char *out, std::size_t capacity)
{
    return convert(utf8, out, capacity, [](char32_t codePoint) { return unicodeToCp437(codePoint); });
}

std::size_t typedUtf8ToCp437(std::string_view utf8, char *out, std::size_t capacity)
{
    return convert(utf8, out, capacity, [](char32_t codePoint) { return typedCp437(codePoint); });
}
