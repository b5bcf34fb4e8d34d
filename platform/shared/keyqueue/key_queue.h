// Keys waiting for pollKey, in a fixed ring buffer: what a home's event handling has
// turned into the PC's key texts.
#pragma once

#include "platform/platform.h"

#include <cstddef>

class KeyQueue {
  public:
    // The most keys that one event of a host gives: a paste of a whole description (60
    // characters), more than SDL's text input event holds (31).
    static constexpr std::size_t MOST_KEYS_OF_AN_EVENT = 60;

    bool empty() const { return count_ == 0; }
    std::size_t room() const { return CAPACITY - count_; }

    // Whether the keys of one more event of the host are sure to fit. A home takes
    // events from its host only while this holds and leaves the rest with the host
    // (which keeps them), so that no key of a burst is lost.
    bool hasRoomForEvent() const { return room() >= MOST_KEYS_OF_AN_EVENT; }

    // A key that finds the buffer full is lost; no key is no key.
    void push(const KeyText &key)
    {
        if (count_ == CAPACITY || key.length == 0)
            return;
        keys_[(first_ + count_) % CAPACITY] = key;
        ++count_;
    }

    // One CP437 character; character 0 would read as the start of an extended key.
    void pushCharacter(char character) { push(characterKeyText(character)); }

    // Code 0 and the scan code.
    void pushExtended(std::uint8_t scanCode) { push(extendedKeyText(scanCode)); }

    KeyText pop()
    {
        if (count_ == 0)
            return KeyText{};
        const KeyText key = keys_[first_];
        first_ = (first_ + 1) % CAPACITY;
        --count_;
        return key;
    }

  private:
    static constexpr std::size_t CAPACITY = 64;
    static_assert(CAPACITY > MOST_KEYS_OF_AN_EVENT);
    KeyText keys_[CAPACITY];
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
