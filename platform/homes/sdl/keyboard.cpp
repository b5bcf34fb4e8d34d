/*
 * Turns SDL key presses and typed text into the keys a PC would give. A press is looked up by its
 * place on the keyboard, first among the extended keys, then among the control keys, and last as
 * Ctrl with a letter; anything else gives an empty key and is left to text input. The two entry
 * points share one flag, so a press must be translated before the text it produces is queued.
 */
#include "platform/homes/sdl/keyboard.h"

#include "platform/pc.h"
#include "platform/shared/cp437/cp437.h"

#include <cstring>

namespace {

struct ScanCodeKey {
    SDL_Scancode scancode;
    std::uint8_t pcScanCode;
    bool keypad; // a keypad key: extended only while NumLock is off
};

constexpr ScanCodeKey EXTENDED_KEYS[] = {
    {SDL_SCANCODE_UP, SCAN_UP, false},          {SDL_SCANCODE_DOWN, SCAN_DOWN, false},
    {SDL_SCANCODE_LEFT, SCAN_LEFT, false},      {SDL_SCANCODE_RIGHT, SCAN_RIGHT, false},
    {SDL_SCANCODE_HOME, SCAN_HOME, false},      {SDL_SCANCODE_END, SCAN_END, false},
    {SDL_SCANCODE_INSERT, SCAN_INSERT, false},  {SDL_SCANCODE_DELETE, SCAN_DELETE, false},
    {SDL_SCANCODE_PAGEUP, SCAN_PAGE_UP, false}, {SDL_SCANCODE_PAGEDOWN, SCAN_PAGE_DOWN, false},
    {SDL_SCANCODE_F1, SCAN_F1, false},          {SDL_SCANCODE_F2, SCAN_F2, false},
    {SDL_SCANCODE_F3, SCAN_F3, false},          {SDL_SCANCODE_F4, SCAN_F4, false},
    {SDL_SCANCODE_F5, SCAN_F5, false},          {SDL_SCANCODE_F6, SCAN_F6, false},
    {SDL_SCANCODE_F7, SCAN_F7, false},          {SDL_SCANCODE_F8, SCAN_F8, false},
    {SDL_SCANCODE_F9, SCAN_F9, false},          {SDL_SCANCODE_F10, SCAN_F10, false},
    {SDL_SCANCODE_F11, SCAN_F11, false},        {SDL_SCANCODE_F12, SCAN_F12, false},
    {SDL_SCANCODE_KP_8, SCAN_UP, true},         {SDL_SCANCODE_KP_2, SCAN_DOWN, true},
    {SDL_SCANCODE_KP_4, SCAN_LEFT, true},       {SDL_SCANCODE_KP_6, SCAN_RIGHT, true},
    {SDL_SCANCODE_KP_7, SCAN_HOME, true},       {SDL_SCANCODE_KP_1, SCAN_END, true},
    {SDL_SCANCODE_KP_0, SCAN_INSERT, true},     {SDL_SCANCODE_KP_PERIOD, SCAN_DELETE, true},
    {SDL_SCANCODE_KP_9, SCAN_PAGE_UP, true},    {SDL_SCANCODE_KP_3, SCAN_PAGE_DOWN, true},
};

struct SdlControlKey {
    SDL_Scancode scancode;
    std::uint8_t character;
};

constexpr SdlControlKey SDL_CONTROL_KEYS[] = {
    {SDL_SCANCODE_RETURN, CHARACTER_ENTER},
    {SDL_SCANCODE_KP_ENTER, CHARACTER_ENTER},
    {SDL_SCANCODE_BACKSPACE, CHARACTER_BACKSPACE},
    {SDL_SCANCODE_ESCAPE, CHARACTER_ESCAPE},
    {SDL_SCANCODE_TAB, CHARACTER_TAB},
};

// Whether the text that follows the last key press was typed with Alt (not AltGr)
// held, which on a PC types nothing.
bool typedWithAlt = false;

// SDL's masks cover the left and right key of each pair, so either side counts. An AltGr reported
// as the right Alt therefore counts as Alt here too.
unsigned modifiersOf(std::uint16_t mod)
{
    unsigned modifiers = 0;
    if ((mod & KMOD_SHIFT) != 0)
        modifiers |= MODIFIER_SHIFT;
    if ((mod & KMOD_CTRL) != 0)
        modifiers |= MODIFIER_CTRL;
    if ((mod & KMOD_ALT) != 0)
        modifiers |= MODIFIER_ALT;
    return modifiers;
}

} // namespace

KeyText translateKeyPress(const SDL_Keysym &key, bool levelThreeShifted)
{
    const unsigned modifiers = modifiersOf(key.mod);
    // Set ahead of every return, so no press leaves a stale value for its text. Left Alt alone
    // gives true and the text is dropped; AltGr seen as the right Alt, with levelThreeShifted
    // true, gives false and its character is typed.
    typedWithAlt = (key.mod & KMOD_ALT) != 0 && (key.mod & KMOD_MODE) == 0 && !levelThreeShifted;
    for (const ScanCodeKey &extended : EXTENDED_KEYS) {
        if (extended.scancode != key.scancode)
            continue;
        // If keypad 8 gives its digit, returning SCAN_UP as well would make one press act twice.
        if (extended.keypad && keypadGivesDigit((key.mod & KMOD_NUM) != 0, modifiers))
            return KeyText{}; // the digit or the point arrives as text input
        // With Ctrl or Alt held, what a PC reports: a code of its own, or nothing.
        const std::uint8_t code = modifiedScanCode(extended.pcScanCode, modifiers);
        return code == 0 ? KeyText{} : extendedKeyText(code);
    }
    for (const SdlControlKey &control : SDL_CONTROL_KEYS)
        if (control.scancode == key.scancode)
            return characterKeyText(
                static_cast<char>(modifiedControlCharacter(control.character, modifiers)));
    // Ctrl with a letter types no text; its control code is the key.
    if ((modifiers & (MODIFIER_CTRL | MODIFIER_ALT)) == MODIFIER_CTRL && key.sym >= SDLK_a &&
        key.sym <= SDLK_z)
        return characterKeyText(static_cast<char>(controlCodeOfLetter(static_cast<char>(key.sym))));
    // Printable keys end here, as do letters with Ctrl and Alt both held. Shift is outside the
    // mask tested above, so Ctrl+Shift+A still gives a control code.
    return KeyText{};
}

void queueText(KeyQueue &keys, const char *utf8)
{
    if (typedWithAlt)
        return;
    char converted[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    // The count, not a terminator, bounds the loop below; zero queues nothing.
    const std::size_t count = typedUtf8ToCp437(utf8, converted, sizeof converted);
    for (std::size_t i = 0; i < count; ++i)
        keys.pushCharacter(converted[i]);
}
