// What the web home's C++ asks of the page's script (page.js), and the events the
// page hands back. The page owns the canvas, the key queue, the storage and the lock;
// these are thin calls into it.
#pragma once

#include <cstddef>
#include <cstdint>

// An event as the page queues it: the page's own codes for keys (given to it by
// defineKey), and the two below. The page is told these numbers and the modifiers' bits
// (platform/pc.h) by pageDefineEvents, and writes none of them itself.
constexpr int EVENT_NONE = -1;
constexpr int EVENT_KEY = 0x40000000; // | modifiers << EVENT_KEY_MODIFIER_SHIFT | the key's number
constexpr int EVENT_KEY_MODIFIER_SHIFT = 12;
constexpr int EVENT_KEY_NUMBER = (1 << EVENT_KEY_MODIFIER_SHIFT) - 1;
constexpr int EVENT_KEY_KEYPAD = 1 << 16;   // the key is on the keypad
constexpr int EVENT_KEY_NUM_LOCK = 1 << 17; // NumLock is on
// The canvas lost its picture (its GPU context was lost and is back).
constexpr int EVENT_PICTURE_LOST = 0x20000000;
// Text handed over whole (typed into the page's field, pasted, dropped): pageTextPart
// reads it, pageTextDone lets it go.
constexpr int EVENT_TEXT = 0x20000001;

extern "C" {
// The events above: a key's layout, the bits of Shift, Ctrl and Alt among its modifiers,
// the lost picture and the text.
void pageDefineEvents(int key, int modifierShift, int keypad, int numLock, int shift, int ctrl, int alt,
                      int pictureLost, int text);
// Makes the page queue `key` (a KeyboardEvent.key value, a letter in lower case) as
// EVENT_KEY | modifiers << 12 | number, with the keypad and NumLock bits, and prevent
// the browser's own action for the modifier combinations whose bit is set in
// `preventMask` (bit n: modifiers n), or in `keypadPreventMask` for the keypad's key.
void pageDefineKey(const char *key, int number, int preventMask, int keypadPreventMask);
int pageTakeEvent();    // EVENT_NONE when nothing is queued
int pageWaitForEvent(); // suspends the program until an event comes
// Puts `count` areas of the 640 x 480 RGBA frame on the canvas, each x, y, width, height.
void pagePresent(const std::uint32_t *frame, const int *areas, int count);
// What the screen says, as Unicode code points, and whether a description is being typed.
void pageSpeak(const int *words, int count, int typing);
// Up to `capacity` bytes more of the text of the EVENT_TEXT being taken, as UTF-8 and
// whole characters; 0 at its end.
std::size_t pageTextPart(char *buffer, std::size_t capacity);
void pageTextDone();
void pageEnded();
void pageFailed(const char *message);
void pageStop(); // suspends the program for good: it never returns

// The log's storage: each file a list of chunks of bytes 0..255, opened by number.
// Each returns 0 or one of the page's reasons; lengths and numbers are negated reasons
// on failure, PAGE_NOT_THERE when nothing is stored under the name.
int pageClaim(const char *name);                              // PAGE_IN_USE when another copy holds it
int pageCreate(const char *name);                             // the new, empty file's number
void pageStage(int id, const char *bytes, std::size_t count); // kept by the page until pageAppend
std::uint32_t pageStagedLength(int id);
void pageCutStaged(int id, std::uint32_t length);
// Stores what is staged for the file, durable when it returns, if the file is still
// under `name` and holds `expected` bytes (-1: any): its new length, PAGE_NOT_THERE when
// the name has another file or none, a negated PAGE_CHANGED when it holds other bytes.
int pageAppend(int id, const char *name, std::int64_t expected);
int pageStoredLength(const char *name, int id); // PAGE_NOT_THERE when `id` is not under the name
int pageTruncate(int id, std::size_t size);
int pageOpen(const char *name); // the number of the file under the name
int pageLength(int id);
int pageRead(int id, std::uint32_t offset, char *buffer, std::size_t count); // bytes read
int pageRemove(const char *name);                                            // 0 also when nothing is there
// The browser's words for the last PAGE_STORAGE_FAILED, cut to fit.
void pageFailureReason(char *buffer, std::size_t capacity);
}

// The page's reasons (page.js uses the same numbers).
constexpr int PAGE_IN_USE = 1;
constexpr int PAGE_STORAGE_FULL = 2;
constexpr int PAGE_STORAGE_FAILED = 3;
constexpr int PAGE_NO_SUCH_FILE = 5;
constexpr int PAGE_CHANGED = 6;
constexpr int PAGE_NOT_THERE = -1;
