// What the homes ask of the shared line entry besides readLine: room for a paste.
#pragma once

#include "platform/shared/cp437/cp437.h"
#include "platform/shared/keyqueue/key_queue.h"

#include <cstddef>
#include <string_view>

// Whether readLine acts on a key of one character: Enter, Backspace, a printable one.
bool lineEntryTakes(unsigned char character);

// How many more characters the line being typed takes; 0 when no line is being typed.
std::size_t lineEntryRoom();

// The rule of a paste, for every home: the characters of the UTF-8 text that typed
// text keeps (code page 437 only, no control characters such as line breaks or tabs),
// each handed to `take` as a CP437 character, as many as `room`. A character dropped
// takes no room. Returns how many were taken.
template <typename Take>
std::size_t forEachPastedCharacter(std::string_view utf8, std::size_t room, Take take)
{
    std::size_t taken = 0;
    std::size_t position = 0;
    // One UTF-8 sequence at a time, so that dropped characters take no room.
    while (position < utf8.size() && taken < room) {
        std::size_t next = position + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        char character;
        if (typedUtf8ToCp437(utf8.substr(position, next - position), &character, 1) == 1) {
            take(character);
            ++taken;
        }
        position = next;
    }
    return taken;
}

// A paste into the line being typed: its characters are queued as if typed one by one,
// by the rule above, as many as the line and the queue have room for. Outside a line
// entry nothing is queued. Returns how many were queued.
std::size_t queuePastedText(KeyQueue &keys, std::string_view utf8);

// The same for a paste whose text comes in parts, each whole UTF-8 characters.
class PasteInParts {
  public:
    explicit PasteInParts(KeyQueue &keys);
    bool full() const { return room_ == 0; }
    void add(std::string_view utf8);

  private:
    KeyQueue &keys_;
    std::size_t room_;
};
