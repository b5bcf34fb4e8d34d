// The calls of page.h, as JavaScript in the program's own script. Names are ASCII; the
// log's bytes cross as they are. The program waits, suspended, for those that take time.
#include "platform/homes/web/page.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, pageDefineKey, (const char *key, int number, int preventMask), {
    Module.page.defineKey(UTF8ToString(key), number, preventMask);
});

EM_JS(int, pageTakeEvent, (), { return Module.page.takeEvent(); });

EM_ASYNC_JS(int, waitForEvent, (), { return await Module.page.waitForEvent(); });

EM_JS(void, pagePresent, (const std::uint32_t *frame, const int *areas, int count), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.buffer, frame, 640 * 480 * 4),
                        HEAP32.subarray(areas >> 2, (areas >> 2) + 4 * count));
});

EM_JS(void, pageEnded, (), { Module.page.ended(); });

EM_JS(void, pageFailed, (const char *message), { Module.page.failed(UTF8ToString(message)); });

EM_ASYNC_JS(void, stopForGood, (), { await new Promise(() => {}); });

EM_ASYNC_JS(int, claimName, (const char *name), { return await Module.page.claim(UTF8ToString(name)); });

EM_ASYNC_JS(int, storeBytes, (const char *name, const char *bytes, std::size_t count), {
    return await Module.page.store(UTF8ToString(name), HEAPU8.subarray(bytes, bytes + count));
});

EM_ASYNC_JS(int, storedLength, (const char *name), {
    const data = await Module.page.load(UTF8ToString(name));
    return data === null ? -1 : data === undefined ? -2 : data.length;
});

EM_ASYNC_JS(int, loadBytes, (const char *name, char *buffer, std::size_t capacity), {
    const data = await Module.page.load(UTF8ToString(name));
    if (data === null) return -1;
    if (data === undefined) return -2;
    const count = Math.min(capacity, data.length);
    HEAPU8.set(data.subarray(0, count), buffer);
    return count;
});

EM_ASYNC_JS(int, moveBytes, (const char *from, const char *to), {
    return await Module.page.move(UTF8ToString(from), UTF8ToString(to));
});
// clang-format on

// The asynchronous calls are imports under names of their own, so page.h's
// declarations get a C++ body each.
int pageWaitForEvent()
{
    return waitForEvent();
}

void pageStop()
{
    stopForGood();
}

int pageClaim(const char *name)
{
    return claimName(name);
}

int pageStore(const char *name, const char *bytes, std::size_t count)
{
    return storeBytes(name, bytes, count);
}

int pageStoredLength(const char *name)
{
    return storedLength(name);
}

int pageLoad(const char *name, char *buffer, std::size_t capacity)
{
    return loadBytes(name, buffer, capacity);
}

int pageMove(const char *from, const char *to)
{
    return moveBytes(from, to);
}
