// The calls of page.h, as JavaScript in the program's own script. Names are ASCII; the
// log's bytes cross as they are. The program waits, suspended, for those that take time.
#include "platform/homes/web/page.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, pageDefineEvents, (int keyEvent, int modifierShift, int keypadBit, int numLockBit, int shiftBit,
                               int ctrlBit, int altBit, int pictureLostEvent, int textEvent), {
    Module.page.defineEvents({key: keyEvent, modifierShift, keypad: keypadBit, numLock: numLockBit, shift: shiftBit,
                              ctrl: ctrlBit, alt: altBit, pictureLost: pictureLostEvent, text: textEvent});
});

EM_JS(void, pageDefineKey, (const char *key, int number, int preventMask, int keypadPreventMask), {
    Module.page.defineKey(UTF8ToString(key), number, preventMask, keypadPreventMask);
});

EM_JS(int, pageTakeEvent, (), { return Module.page.takeEvent(); });

EM_ASYNC_JS(int, waitForEvent, (), { return await Module.page.waitForEvent(); });

EM_JS(void, pagePresent, (const std::uint32_t *frame, const int *areas, int count), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.buffer, frame, 640 * 480 * 4),
                        HEAP32.subarray(areas >> 2, (areas >> 2) + 4 * count));
});

EM_JS(void, pageSpeak, (const int *words, int count, int typing), {
    Module.page.speak(String.fromCodePoint.apply(null, HEAP32.subarray(words >> 2, (words >> 2) + count)), !!typing);
});

EM_JS(std::size_t, pageTextPart, (char *buffer, std::size_t capacity), {
    return Module.page.textPart(HEAPU8.subarray(buffer, buffer + capacity));
});

EM_JS(void, pageTextDone, (), { Module.page.textDone(); });

EM_JS(void, pageEnded, (), { Module.page.ended(); });

EM_JS(void, pageFailed, (const char *message), { Module.page.failed(UTF8ToString(message)); });

EM_ASYNC_JS(void, stopForGood, (), { await new Promise(() => {}); });

EM_ASYNC_JS(int, claimName, (const char *name), { return await Module.page.claim(UTF8ToString(name)); });

EM_ASYNC_JS(int, createFile, (const char *name), { return await Module.page.create(UTF8ToString(name)); });

EM_JS(void, pageStage, (int id, const char *bytes, std::size_t count), {
    Module.page.stage(id, HEAPU8.slice(bytes, bytes + count));
});

EM_JS(std::uint32_t, pageStagedLength, (int id), { return Module.page.stagedLength(id); });

EM_JS(void, pageCutStaged, (int id, std::uint32_t length), { Module.page.cutStaged(id, length >>> 0); });

EM_ASYNC_JS(int, appendStaged, (int id, const char *name, double expected), {
    return await Module.page.append(id, UTF8ToString(name), expected);
});

EM_ASYNC_JS(int, storedLength, (const char *name, int id), {
    return await Module.page.storedLength(UTF8ToString(name), id);
});

EM_ASYNC_JS(int, truncateFile, (int id, std::size_t size), { return await Module.page.truncate(id, size); });

EM_ASYNC_JS(int, openName, (const char *name), { return await Module.page.openName(UTF8ToString(name)); });

EM_ASYNC_JS(int, lengthOf, (int id), { return await Module.page.lengthOf(id); });

// A read of a file that the page holds whole returns at once; only the others wait
// (Asyncify's unwinding and rewinding for each of a long log's reads would cost more
// than the reading). Asyncify calls an import again as it rewinds: only a call in the
// normal state may take the quick way.
EM_JS(int, readAt, (int id, std::uint32_t offset, char *buffer, std::size_t count), {
    if (Asyncify.state === Asyncify.State.Normal) {
        const now = Module.page.readNow(id, offset >>> 0, count);
        if (now !== null) {
            if (typeof now === 'number') return now;
            HEAPU8.set(now, buffer);
            return now.length;
        }
    }
    return Asyncify.handleAsync(async () => {
        const data = await Module.page.readAt(id, offset >>> 0, count);
        if (typeof data === 'number') return data;
        HEAPU8.set(data, buffer);
        return data.length;
    });
});

EM_JS(void, pageFailureReason, (char *buffer, std::size_t capacity), {
    stringToUTF8(Module.page.failureReason(), buffer, capacity);
});

EM_ASYNC_JS(int, removeName, (const char *name), { return await Module.page.remove(UTF8ToString(name)); });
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

int pageCreate(const char *name)
{
    return createFile(name);
}

int pageAppend(int id, const char *name, std::int64_t expected)
{
    return appendStaged(id, name, static_cast<double>(expected));
}

int pageStoredLength(const char *name, int id)
{
    return storedLength(name, id);
}

int pageTruncate(int id, std::size_t size)
{
    return truncateFile(id, size);
}

int pageOpen(const char *name)
{
    return openName(name);
}

int pageLength(int id)
{
    return lengthOf(id);
}

int pageRead(int id, std::uint32_t offset, char *buffer, std::size_t count)
{
    return readAt(id, offset, buffer, count);
}

int pageRemove(const char *name)
{
    return removeName(name);
}
