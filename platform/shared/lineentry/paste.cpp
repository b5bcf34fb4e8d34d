/*
 * Turns pasted UTF-8 into key presses, one CP437 character per sequence, until the line entry's
 * room is used up.
 */
#include "platform/shared/cp437/cp437.h"
#include "platform/shared/lineentry/line_entry.h"

std::size_t queuePastedText(KeyQueue &keys, std::string_view utf8)
{
    const std::size_t room = lineEntryRoom();
    std::size_t queued = 0;
    std::size_t position = 0;
    // One UTF-8 sequence at a time, so that dropped characters take no room.
    while (position < utf8.size() && queued < room) {
        std::size_t next = position + 1;
        // Bytes of the form 10xxxxxx continue a sequence: for C3 A9, next stops two past position.
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        char character;
        if (typedUtf8ToCp437(utf8.substr(position, next - position), &character, 1) == 1) {
            keys.pushCharacter(character);
            ++queued;
        }
        position = next;
    }
    return queued;
}
