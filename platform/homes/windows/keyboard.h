// The PC keyboard from a window's key messages: a key press becomes what the BIOS
// would report (0 and the scan code for an extended key, one character for Enter,
// Backspace, Escape and Tab), typed text arrives as CP437 characters.
#pragma once

#include "platform/shared/keyqueue/key_queue.h"

#include "platform/homes/windows/win32.h"

// Queues what a WM_KEYDOWN or WM_SYSKEYDOWN gives by itself; printable characters
// come from WM_CHAR instead, so nothing is queued for them.
void queueKeyPress(KeyQueue &keys, WPARAM virtualKey, LPARAM details);

// Queues the character of a WM_CHAR if it is printable and has a CP437 form.
void queueTypedCharacter(KeyQueue &keys, WPARAM character);

// Alt+Enter, either Enter key: the full-screen toggle, no key of the mixer.
bool isFullScreenToggle(WPARAM virtualKey, LPARAM details);
