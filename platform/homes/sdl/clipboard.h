// Paste into the description: the clipboard (on X11 the CLIPBOARD selection) typed
// in by the rule of typed text.
#pragma once

#include "platform/shared/keyqueue/key_queue.h"

#include <SDL.h>

// Ctrl+V (with or without Shift), and Shift+Ins while a line is being typed: outside
// the prompt Shift+Ins is the Ins key, as on a PC.
bool isPasteKey(const SDL_Keysym &key);

// Queues the clipboard's text for the line being typed, if any.
void queueClipboardText(KeyQueue &keys);
