// Paste into the description: the clipboard's Unicode text typed in by the rule of
// typed text.
#pragma once

#include "platform/homes/windows/keyboard.h"
#include "platform/shared/keyqueue/key_queue.h"

#include "platform/homes/windows/win32.h"

// Ctrl+V (with or without Shift), and Shift+Ins while a line is being typed: outside
// the prompt Shift+Ins is the Ins key, as on a PC.
bool isPasteKey(WPARAM virtualKey, const HeldKeys &held);

// Queues the clipboard's text (CF_UNICODETEXT) for the line being typed, if any.
void queueClipboardText(HWND owner, KeyQueue &keys);
