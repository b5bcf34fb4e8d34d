#include "platform/homes/windows/keyboard.h"

#include "platform/pc.h"
#include "platform/shared/cp437/cp437.h"

#include <cstring>

namespace {

// Windows reports the PC's own scan codes in bits 16 to 23 of the message; bit 24 marks
// the grey keys that share a code with the keypad.
std::uint8_t scanCodeOf(LPARAM details)
{
    return static_cast<std::uint8_t>((static_cast<std::uintptr_t>(details) >> 16) & 0xFF);
}

bool isAltHeld(LPARAM details)
{
    return ((static_cast<std::uintptr_t>(details) >> 29) & 1) != 0;
}

// The scan code that the BIOS reports for a key of the arrow block or a function
// key, from the code Windows reports; 0 for other keys.
std::uint8_t extendedCode(std::uint8_t scanCode)
{
    constexpr std::uint8_t PC_F11 = 0x57;
    constexpr std::uint8_t PC_F12 = 0x58;
    if (scanCode >= SCAN_F1 && scanCode <= SCAN_F10)
        return scanCode;
    switch (scanCode) {
    case SCAN_HOME:
    case SCAN_UP:
    case SCAN_PAGE_UP:
    case SCAN_LEFT:
    case SCAN_RIGHT:
    case SCAN_END:
    case SCAN_DOWN:
    case SCAN_PAGE_DOWN:
    case SCAN_INSERT:
    case SCAN_DELETE:
        return scanCode;
    case PC_F11:
        return SCAN_F11;
    case PC_F12:
        return SCAN_F12;
    default:
        return 0;
    }
}

// The keypad with NumLock on: the digits and the point arrive as WM_CHAR.
bool isKeypadCharacter(WPARAM virtualKey)
{
    return (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) || virtualKey == VK_DECIMAL;
}

// A keypad key, not the grey key that shares its scan code (those have bit 24).
bool isKeypadKey(LPARAM details, std::uint8_t scanCode)
{
    return ((static_cast<std::uintptr_t>(details) >> 24) & 1) == 0 && keypadCharacter(scanCode) != 0;
}

unsigned heldModifiers(LPARAM details, const HeldKeys &held)
{
    unsigned modifiers = 0;
    if (held.held(VK_SHIFT))
        modifiers |= MODIFIER_SHIFT;
    if (held.held(VK_CONTROL))
        modifiers |= MODIFIER_CTRL;
    if (isAltHeld(details) || held.held(VK_MENU))
        modifiers |= MODIFIER_ALT;
    return modifiers;
}

} // namespace

HeldKeys HeldKeys::read()
{
    HeldKeys keys;
    if (!GetKeyboardState(keys.state_))
        std::memset(keys.state_, 0, sizeof keys.state_);
    return keys;
}

void queueKeyPress(KeyQueue &keys, WPARAM virtualKey, LPARAM details, const HeldKeys &held)
{
    const std::uint8_t scanCode = scanCodeOf(details);
    const unsigned modifiers = heldModifiers(details, held);
    const std::uint8_t plain = extendedCode(scanCode);
    if (plain != 0) {
        if (isKeypadCharacter(virtualKey))
            return;
        // With NumLock off Windows gives the cursor key for Shift and a keypad key too,
        // where a PC gives the digit. (With NumLock on, Windows lets Shift go for the
        // key, which then is the cursor key, as on a PC.)
        if (isKeypadKey(details, plain) && (modifiers & MODIFIER_SHIFT) != 0 &&
            keypadGivesDigit(held.toggled(VK_NUMLOCK), modifiers)) {
            keys.pushCharacter(keypadCharacter(plain));
            return;
        }
        const std::uint8_t code = modifiedScanCode(plain, modifiers);
        if (code != 0)
            keys.pushExtended(code);
        return;
    }
    // Enter (the keypad's too, with bit 24), Backspace, Escape, Tab.
    const std::uint8_t control = controlKeyCharacter(scanCode);
    if (control != 0) {
        keys.pushCharacter(static_cast<char>(modifiedControlCharacter(control, modifiers)));
        return;
    }
    // Ctrl with a letter: WM_CHAR gives its control code, which typed text drops.
    if ((modifiers & (MODIFIER_CTRL | MODIFIER_ALT)) == MODIFIER_CTRL && virtualKey >= 'A' &&
        virtualKey <= 'Z')
        keys.pushCharacter(static_cast<char>(controlCodeOfLetter(static_cast<char>(virtualKey))));
}

void queueTypedCharacter(KeyQueue &keys, WPARAM character)
{
    // Control codes come from the key presses (Enter, Backspace, Ctrl letters); a
    // surrogate is half of a character that code page 437 lacks anyway.
    const int converted = typedCp437(static_cast<char32_t>(character));
    if (converted > 0)
        keys.pushCharacter(static_cast<char>(converted));
}
bool isFullScreenToggle(WPARAM virtualKey, LPARAM details)
{
    return virtualKey == VK_RETURN && isAltHeld(details);
}
