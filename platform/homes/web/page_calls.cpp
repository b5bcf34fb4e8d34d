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

EM_JS(void, pagePresent, (const std::uint32_t *frame), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.buffer, frame, 640 * 480 * 4));
});

EM_JS(void, pageEnded, (), { Module.page.ended(); });

EM_JS(void, pageFailed, (const char *message), { Module.page.failed(UTF8ToString(message)); });

EM_ASYNC_JS(void, stopForGood, (), { await new Promise(() => {}); });

EM_ASYNC_JS(int, claimName, (const char *name), { return await Module.page.claim(UTF8ToString(name)); });

EM_ASYNC_JS(int, openName, (const char *name), { return await Module.page.openFile(UTF8ToString(name)); });

EM_ASYNC_JS(int, createName, (const char *name), { return await Module.page.createFile(UTF8ToString(name)); });

EM_ASYNC_JS(int, storedLength, (const char *name), {
    const data = await Module.page.load(UTF8ToString(name));
    return data === null ? -1 : data === undefined ? -2 : data.length;
});

EM_JS(int, pageRead, (int handle, std::uint32_t offset, char *buffer, std::size_t count), {
    const bytes = Module.page.readFile(handle, offset >>> 0, count);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, pageWrite, (int handle, const char *bytes, std::size_t count), {
    Module.page.writeFile(handle, HEAPU8.subarray(bytes, bytes + count));
});

EM_ASYNC_JS(int, syncHandle, (int handle), { return await Module.page.syncFile(handle); });

EM_JS(std::uint32_t, pageSize, (int handle), { return Module.page.fileSize(handle); });

EM_JS(void, pageTruncate, (int handle, std::uint32_t size), { Module.page.truncateFile(handle, size >>> 0); });

EM_JS(void, pageClose, (int handle), { Module.page.closeFile(handle); });

EM_ASYNC_JS(int, removeName, (const char *name), { return await Module.page.removeFile(UTF8ToString(name)); });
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

int pageOpen(const char *name)
{
    return openName(name);
}

int pageCreate(const char *name)
{
    return createName(name);
}

int pageStoredLength(const char *name)
{
    return storedLength(name);
}

int pageSync(int handle)
{
    return syncHandle(handle);
}

int pageRemove(const char *name)
{
    return removeName(name);
}
