// The PC keyboard on SDL: key presses become what the BIOS would report (character
// 0 and the scan code for extended keys, one character for the others), and typed
// text arrives as CP437 characters. Keys wait in a fixed ring buffer.
#pragma once

#include "platform/platform.h"

#include <SDL.h>

#include <cstddef>

// What a key press gives by itself: an extended key, or one of the control keys
// Enter, Backspace, Escape and Tab. Printable characters come from text input
// instead, so this gives nothing (length 0) for them.
KeyText translateKeyPress(const SDL_Keysym &key);

class KeyQueue {
  public:
    bool empty() const { return count_ == 0; }
    // A key that finds the buffer full is lost, as on a PC.
    void push(const KeyText &key);
    KeyText pop();
    // Queues each character of UTF-8 text that has a CP437 form.
    void pushText(const char *utf8);

  private:
    static constexpr std::size_t CAPACITY = 64;
    KeyText keys_[CAPACITY];
    std::size_t first_ = 0;
    std::size_t count_ = 0;
};
