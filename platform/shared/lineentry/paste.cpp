#include "platform/shared/lineentry/line_entry.h"

std::size_t queuePastedText(KeyQueue &keys, std::string_view utf8)
{
    const std::size_t room = lineEntryRoom() < keys.room() ? lineEntryRoom() : keys.room();
    return forEachPastedCharacter(utf8, room, [&keys](char character) { keys.pushCharacter(character); });
}
