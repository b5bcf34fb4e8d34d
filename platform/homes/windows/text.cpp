/*
 * Converts UTF-8 to UTF-16, and turns error codes into UTF-8 text from the system, or into their
 * number when it has none.
 */
#include "platform/homes/windows/text.h"

void widenText(const char *text, wchar_t *out, std::size_t capacity)
{
    if (capacity == 0)
        return;
    const int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, out, static_cast<int>(capacity));
    if (count == 0) {
        // Too long for the buffer: the part that fits.
        std::size_t i = 0;
        // Each byte outside ASCII becomes its own question mark, so a two-byte letter gives two;
        // the bound leaves room for the ending 0.
        for (; text[i] != 0 && i + 1 < capacity; ++i)
            out[i] = static_cast<unsigned char>(text[i]) < 0x80 ? static_cast<wchar_t>(text[i]) : L'?';
        out[i] = 0;
    }
}

const char *systemErrorText(DWORD error)
{
    // One buffer for all calls: the next call overwrites the text returned before.
    static char text[256];
    wchar_t wide[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  0, wide, sizeof wide / sizeof wide[0], nullptr);
    while (length > 0 && (wide[length - 1] == L'\r' || wide[length - 1] == L'\n' ||
                          wide[length - 1] == L' ' || wide[length - 1] == L'.'))
        --length;
    if (length == 0) {
        // No text for the code: its number.
        char digits[12];
        std::size_t count = 0;
        // Last digit first: 1450 is stored as 0, 5, 4, 1 and copied backwards below; code 0 still
        // gives one digit.
        do {
            digits[count++] = static_cast<char>('0' + error % 10);
            error /= 10;
        } while (error != 0);
        std::size_t at = 0;
        for (const char character : "error ")
            if (character != 0)
                text[at++] = character;
        while (count > 0)
            text[at++] = digits[--count];
        text[at] = 0;
        return text;
    }
    // With an explicit length no ending 0 is written, hence the spare byte.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text, sizeof text - 1,
                                          nullptr, nullptr);
    text[bytes > 0 ? bytes : 0] = 0;
    return text;
}
