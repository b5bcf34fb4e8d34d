// The line entry that every home shares, built on the home's pollKey, printText and
// textCursor.
#include "platform/shared/lineentry/line_entry.h"
#include "platform/pc.h"
#include "platform/platform.h"
#include "platform/shared/cp437/cp437.h"

namespace {

std::size_t room = 0; // of the line being typed, for a paste

void eraseLastCharacter()
{
    int row;
    int column;
    textCursor(row, column);
    locateCursor(row, column - 1);
    printText(" ");
    locateCursor(row, column - 1);
}

} // namespace

bool lineEntryTakes(unsigned char character)
{
    return character == CHARACTER_ENTER || character == CHARACTER_BACKSPACE || isPrintableCp437(character);
}

std::size_t readLine(char *buffer, std::size_t capacity)
{
    std::size_t length = 0;
    while (!lineEntryInterrupted()) {
        room = capacity - length;
        const KeyText key = pollKey();
        if (key.length != 1)
            continue; // nothing waiting, or an extended key
        const unsigned char character = static_cast<unsigned char>(key.characters[0]);
        if (character == CHARACTER_ENTER)
            break;
        if (character == CHARACTER_BACKSPACE) {
            if (length > 0) {
                --length;
                eraseLastCharacter();
            }
        } else if (isPrintableCp437(character) && length < capacity) {
            buffer[length++] = static_cast<char>(character);
            printText(std::string_view(&buffer[length - 1], 1));
        }
    }
    room = 0;
    return length;
}

std::size_t lineEntryRoom()
{
    return room;
}
