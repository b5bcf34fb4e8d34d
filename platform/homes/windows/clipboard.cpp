/*
 * Turns a paste key into queued keys. isPasteKey judges the key press; queueClipboardText opens
 * the clipboard and locks its UTF-16 text, which queueWideText passes on as UTF-8 to the shared
 * paste rule. Heap block, lock and clipboard are released in the reverse order of taking.
 */
#include "platform/homes/windows/clipboard.h"

#include "platform/shared/lineentry/line_entry.h"

namespace {

// The clipboard's text as UTF-8, from its locked UTF-16 data of at most `units`.
void queueWideText(KeyQueue &keys, const wchar_t *text, std::size_t units)
{
    std::size_t length = 0;
    // The block can be larger than its text, so the first zero ends it, or the block's end if
    // there is none.
    while (length < units && text[length] != 0)
        ++length;
    if (length == 0)
        return;
    const int wide = static_cast<int>(length);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return;
    const HANDLE heap = GetProcessHeap();
    auto *const utf8 = static_cast<char *>(HeapAlloc(heap, 0, static_cast<SIZE_T>(bytes)));
    if (utf8 == nullptr)
        return; // too big to paste
    if (WideCharToMultiByte(CP_UTF8, 0, text, wide, utf8, bytes, nullptr, nullptr) == bytes)
        queuePastedText(keys, std::string_view(utf8, static_cast<std::size_t>(bytes)));
    HeapFree(heap, 0, utf8);
}

} // namespace

bool isPasteKey(WPARAM virtualKey, const HeldKeys &held)
{
    const bool ctrl = held.held(VK_CONTROL);
    const bool shift = held.held(VK_SHIFT);
    // AltGr arrives as Ctrl with Alt, so AltGr+V is no paste.
    if (held.held(VK_MENU) || held.held(VK_LWIN) || held.held(VK_RWIN))
        return false;
    if (virtualKey == 'V' && ctrl)
        return true;
    return virtualKey == VK_INSERT && shift && !ctrl && lineEntryRoom() > 0;
}

void queueClipboardText(HWND owner, KeyQueue &keys)
{
    if (lineEntryRoom() == 0 || !IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner))
        return;
    // The handle stays the clipboard's: it is unlocked here but not freed.
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto *const text = data != nullptr ? static_cast<const wchar_t *>(GlobalLock(data)) : nullptr;
    if (text != nullptr) {
        queueWideText(keys, text, GlobalSize(data) / sizeof(wchar_t));
        GlobalUnlock(data);
    }
    CloseClipboard();
}
