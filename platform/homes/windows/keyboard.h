// The PC keyboard from a window's key messages: a key press becomes what the BIOS
// would report (0 and the scan code for an extended key, one character for Enter,
// Backspace, Escape and Tab), typed text arrives as CP437 characters.
#pragma once

#include "platform/shared/keyqueue/key_queue.h"

#include "platform/homes/windows/win32.h"

// The keys held (and the locks on) as the key message being handled was sent, read
// once for it: under Wine each question about one key is a round trip to the server,
// which a key press would wait for several times over.
class HeldKeys {
  public:
    static HeldKeys read();
    bool held(int virtualKey) const { return (state_[virtualKey & 0xFF] & 0x80) != 0; }
    bool toggled(int virtualKey) const { return (state_[virtualKey & 0xFF] & 1) != 0; }

  private:
    BYTE state_[256] = {};
};

// Queues what a WM_KEYDOWN or WM_SYSKEYDOWN gives by itself; printable characters
// come from WM_CHAR instead, so nothing is queued for them.
void queueKeyPress(KeyQueue &keys, WPARAM virtualKey, LPARAM details, const HeldKeys &held);

// Queues the character of a WM_CHAR if it is printable and has a CP437 form.
void queueTypedCharacter(KeyQueue &keys, WPARAM character);

// Alt+Enter, either Enter key: the full-screen toggle, no key of the mixer.
bool isFullScreenToggle(WPARAM virtualKey, LPARAM details);
