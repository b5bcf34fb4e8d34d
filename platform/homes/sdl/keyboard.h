// The PC keyboard on SDL: key presses become what the BIOS would report (character
// 0 and the scan code for extended keys, one character for the others), and typed
// text arrives as CP437 characters.
#pragma once

#include "platform/platform.h"
#include "platform/shared/keyqueue/key_queue.h"

#include <SDL.h>

// What a key press gives by itself, as a PC gives it (platform/pc.h): an extended key,
// one of Enter, Backspace, Escape and Tab, or Ctrl with a letter. Printable characters
// come from text input instead, so this gives nothing (length 0) for them.
// `levelThreeShifted`: the host's layout has AltGr held (SDL reports it as Alt), so the
// text that follows is typed, not Alt with a key.
KeyText translateKeyPress(const SDL_Keysym &key, bool levelThreeShifted);

// Queues each character of UTF-8 text that has a CP437 form; text typed with Alt held
// (not AltGr) is none, as on a PC.
void queueText(KeyQueue &keys, const char *utf8);
