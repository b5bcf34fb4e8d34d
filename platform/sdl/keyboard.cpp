/*
 * Turns SDL key presses and typed text into the key texts of a PC: one character, or 0 followed by
 * a scan code for an extended key. translateKeyPress only translates; it gives back an unfilled
 * key text for a key that belongs to neither table, such as a letter, whose character comes as
 * text input instead. pushText takes such input as UTF-8 and queues it one character at a time.
 * KeyQueue is a ring buffer that hands the keys out in the order they went in.
 */
#include "platform/sdl/keyboard.h"

#include "platform/cp437/cp437.h"

#include <cstring>

namespace {

struct ScanCodeKey {
    SDL_Scancode scancode;
    int pcScanCode;
    bool keypad; // a keypad key: extended only while NumLock is off
};

constexpr ScanCodeKey EXTENDED_KEYS[] = {
    {SDL_SCANCODE_UP, 72, false},       {SDL_SCANCODE_DOWN, 80, false},   {SDL_SCANCODE_LEFT, 75, false},
    {SDL_SCANCODE_RIGHT, 77, false},    {SDL_SCANCODE_HOME, 71, false},   {SDL_SCANCODE_END, 79, false},
    {SDL_SCANCODE_INSERT, 82, false},   {SDL_SCANCODE_DELETE, 83, false}, {SDL_SCANCODE_PAGEUP, 73, false},
    {SDL_SCANCODE_PAGEDOWN, 81, false}, {SDL_SCANCODE_F1, 59, false},     {SDL_SCANCODE_F2, 60, false},
    {SDL_SCANCODE_F3, 61, false},       {SDL_SCANCODE_F4, 62, false},     {SDL_SCANCODE_F5, 63, false},
    {SDL_SCANCODE_F6, 64, false},       {SDL_SCANCODE_F7, 65, false},     {SDL_SCANCODE_F8, 66, false},
    {SDL_SCANCODE_F9, 67, false},       {SDL_SCANCODE_F10, 68, false},    {SDL_SCANCODE_F11, 133, false},
    {SDL_SCANCODE_F12, 134, false},     {SDL_SCANCODE_KP_8, 72, true},    {SDL_SCANCODE_KP_2, 80, true},
    {SDL_SCANCODE_KP_4, 75, true},      {SDL_SCANCODE_KP_6, 77, true},    {SDL_SCANCODE_KP_7, 71, true},
    {SDL_SCANCODE_KP_1, 79, true},      {SDL_SCANCODE_KP_0, 82, true},    {SDL_SCANCODE_KP_PERIOD, 83, true},
    {SDL_SCANCODE_KP_9, 73, true},      {SDL_SCANCODE_KP_3, 81, true},
};

struct ControlKey {
    SDL_Scancode scancode;
    char character;
};

constexpr ControlKey CONTROL_KEYS[] = {
    {SDL_SCANCODE_RETURN, 13}, {SDL_SCANCODE_KP_ENTER, 13}, {SDL_SCANCODE_BACKSPACE, 8},
    {SDL_SCANCODE_ESCAPE, 27}, {SDL_SCANCODE_TAB, 9},
};

} // namespace

KeyText translateKeyPress(const SDL_Keysym &key)
{
    KeyText text;
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    for (const ScanCodeKey &extended : EXTENDED_KEYS) {
        if (extended.scancode != key.scancode)
            continue;
        // Without this return a keypad 8 with NumLock on would count twice: as Up and as the typed
        // digit.
        if (extended.keypad && numLock)
            return text; // the digit or the point arrives as text input
        text.length = 2;
        text.characters[0] = 0;
        // F11 and F12 (133 and 134) don't fit a signed char, so a reader must go through unsigned
        // char to get the code back.
        text.characters[1] = static_cast<char>(extended.pcScanCode);
        return text;
    }
    for (const ControlKey &control : CONTROL_KEYS) {
        if (control.scancode == key.scancode) {
            text.length = 1;
            text.characters[0] = control.character;
            return text;
        }
    }
    return text;
}

void KeyQueue::push(const KeyText &key)
{
    // When the buffer is full the new key is dropped and the waiting ones stay.
    if (count_ == CAPACITY)
        return;
    // The free slot follows the last waiting key and wraps: with a capacity of 64, first_ 62 and
    // count_ 3 give slot 65 % 64 = 1.
    keys_[(first_ + count_) % CAPACITY] = key;
    ++count_;
}

KeyText KeyQueue::pop()
{
    if (count_ == 0)
        return KeyText{};
    const KeyText key = keys_[first_];
    first_ = (first_ + 1) % CAPACITY;
    --count_;
    return key;
}

void KeyQueue::pushText(const char *utf8)
{
    char converted[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    const std::size_t count = utf8ToCp437(utf8, converted, sizeof converted);
    for (std::size_t i = 0; i < count; ++i) {
        // Character 0 would read as the start of an extended key.
        if (converted[i] == 0)
            continue;
        KeyText key;
        key.length = 1;
        key.characters[0] = converted[i];
        push(key);
    }
}
