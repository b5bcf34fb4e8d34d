/*
 * Polls keys into the caller's buffer and echoes each accepted one, so buffer and screen stay in
 * step until Enter or an interruption.
 */
#include "platform/lineentry/line_entry.h"

#include "platform/cp437/cp437.h"
#include "platform/platform.h"

namespace {

constexpr unsigned char ENTER = 13;
constexpr unsigned char BACKSPACE = 8;

void eraseLastCharacter()
{
    int row;
    int column;
    textCursor(row, column);
    // With the cursor at column 10, the blank goes into column 9 and moves the cursor on, hence
    // the second step back.
    locateCursor(row, column - 1);
    printText(" ");
    locateCursor(row, column - 1);
}

} // namespace

std::size_t readLine(char *buffer, std::size_t capacity)
{
    std::size_t length = 0;
    while (!lineEntryInterrupted()) {
        const KeyText key = pollKey();
        if (key.length != 1)
            continue; // nothing waiting, or an extended key
        const unsigned char character = static_cast<unsigned char>(key.characters[0]);
        if (character == ENTER)
            break;
        if (character == BACKSPACE) {
            if (length > 0) {
                --length;
                eraseLastCharacter();
            }
        } else if (isPrintableCp437(character) && length < capacity) {
            // Once full, further characters are neither stored nor echoed; no terminating zero is
            // added.
            buffer[length++] = static_cast<char>(character);
            printText(std::string_view(&buffer[length - 1], 1));
        }
    }
    return length;
}
