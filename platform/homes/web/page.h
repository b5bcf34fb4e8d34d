// What the web home's C++ asks of the page's script (page.js), and the events the
// page hands back. The page owns the canvas, the key queue, the storage and the lock;
// these are thin calls into it.
#pragma once

#include <cstddef>
#include <cstdint>

// A key event as the page queues it: the page's own codes for keys (given to it by
// defineKey), and typed text as Unicode code points.
constexpr int EVENT_NONE = -1;
constexpr int EVENT_KEY = 0x40000000;        // | modifiers << 12 | the key's number
constexpr int EVENT_KEY_MODIFIER_SHIFT = 12; // page.js shifts by the same

extern "C" {
// Makes the page queue `key` (a KeyboardEvent.key value) as EVENT_KEY | modifiers << 12
// | number, and prevent the browser's own action for the modifier combinations whose
// bit is set in `preventMask` (bit n: modifiers n).
void pageDefineKey(const char *key, int number, int preventMask);
int pageTakeEvent();                          // EVENT_NONE when nothing is queued
int pageWaitForEvent();                       // suspends the program until an event comes
void pagePresent(const std::uint32_t *frame); // 640 x 480 RGBA
void pageEnded();
void pageFailed(const char *message);
void pageStop(); // suspends the program for good: it never returns

// The log's storage: one record of bytes 0..255 per name. The page keeps each open file
// whole and stores it at a sync. Each returns 0 or an error, unless it says otherwise.
int pageClaim(const char *name);        // 1 when another copy holds it
int pageOpen(const char *name);         // a handle; 0 when nothing is stored, -error
int pageCreate(const char *name);       // a handle, stored empty at once; -error
int pageStoredLength(const char *name); // -1 when nothing is stored under it, -2 unreadable
int pageRead(int handle, std::uint32_t offset, char *buffer, std::size_t count); // bytes read
void pageWrite(int handle, const char *bytes, std::size_t count);                // at the position
int pageSync(int handle);
std::uint32_t pageSize(int handle);
void pageTruncate(int handle, std::uint32_t size); // and the position there
void pageClose(int handle);
int pageRemove(const char *name);
}
