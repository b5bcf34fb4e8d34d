/*
 * Recognises the paste keys and feeds the clipboard's text to the key queue while the line entry
 * has room.
 */
#include "platform/homes/sdl/clipboard.h"

#include "platform/shared/lineentry/line_entry.h"

bool isPasteKey(const SDL_Keysym &key)
{
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool alt = (key.mod & (KMOD_ALT | KMOD_GUI)) != 0;
    if (alt)
        return false;
    if (key.sym == SDLK_v && ctrl)
        return true;
    return key.scancode == SDL_SCANCODE_INSERT && shift && !ctrl && lineEntryRoom() > 0;
}

void queueClipboardText(KeyQueue &keys)
{
    if (lineEntryRoom() == 0 || !SDL_HasClipboardText())
        return;
    char *const text = SDL_GetClipboardText();
    if (text == nullptr)
        return;
    queuePastedText(keys, text);
    // SDL allocated this copy for the caller, so it is released here, after queuing.
    SDL_free(text);
}
