// What the homes ask of the shared line entry besides readLine: room for a paste.
#pragma once

#include "platform/shared/keyqueue/key_queue.h"

#include <cstddef>
#include <string_view>

// Whether readLine acts on a key of one character: Enter, Backspace, a printable one.
bool lineEntryTakes(unsigned char character);

// How many more characters the line being typed takes; 0 when no line is being typed.
std::size_t lineEntryRoom();

// A paste into the line being typed: the characters of the UTF-8 text are queued as
// if typed one by one, by the rule of typed text (code page 437 only, no control
// characters such as line breaks or tabs), as many as the line has room for. Outside
// a line entry nothing is queued. Returns how many were queued.
std::size_t queuePastedText(KeyQueue &keys, std::string_view utf8);
