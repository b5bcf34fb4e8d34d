/*
 * Queues pasted text as typed keys, within the smaller of the line's and the queue's room, which
 * each part lowers by what it used.
 */
#include "platform/shared/lineentry/line_entry.h"

PasteInParts::PasteInParts(KeyQueue &keys)
    : keys_(keys), room_(lineEntryRoom() < keys.room() ? lineEntryRoom() : keys.room())
{
}

void PasteInParts::add(std::string_view utf8)
{
    room_ -= forEachPastedCharacter(utf8, room_, [this](char character) { keys_.pushCharacter(character); });
}

std::size_t queuePastedText(KeyQueue &keys, std::string_view utf8)
{
    // Room lost is the count: 60 before and 55 after means 5 queued.
    const std::size_t before = keys.room();
    PasteInParts paste(keys);
    paste.add(utf8);
    return before - keys.room();
}
