// The page's "Bring in a palette": the shared import command over the files the user
// chose or dropped, in an instance of the program of its own, as `vgamix import` is a
// process of its own. It claims and appends to the stored log through this home's file
// primitives, so the page's running mixer, which holds the log, refuses it as it refuses
// a second copy; its lines and messages go to the page.
#include "platform/homes/web/web.h"
#include "platform/shared/commandline/import_command.h"

#include <emscripten.h>

// clang-format off
EM_JS(int, importFileCount, (), {
    return Module.page.importFiles ? Module.page.importFiles.length : -1;
});

EM_JS(void, importFileName, (int index, char *buffer, int capacity), {
    stringToUTF8(Module.page.importFiles[index].name, buffer, capacity);
});

EM_JS(int, importOpen, (const char *name), {
    return Module.page.importOpen(UTF8ToString(name)) ? 1 : 0;
});

EM_JS(int, importRead, (char *buffer, std::size_t capacity), {
    const bytes = Module.page.importRead(capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, importWrite, (const char *bytes, std::size_t count), {
    Module.page.importWrite(UTF8ToString(bytes, count));
});

EM_JS(void, importDone, (int status), { Module.page.importDone(status); });
// clang-format on

namespace {

constexpr int MOST_FILES = 64;
constexpr int NAME_SIZE = 256;

char names[MOST_FILES][NAME_SIZE];
const char *words[MOST_FILES + 1];
bool running = false;

bool openFile(void *, const char *name, bool &missing, const char *&reason)
{
    if (importOpen(name) != 0)
        return true;
    missing = true;
    reason = "it was not brought in";
    return false;
}

long readFile(void *, char *buffer, std::size_t capacity, const char *&)
{
    return importRead(buffer, capacity);
}

void closeFile(void *) {}

bool writeLines(void *, const char *bytes, std::size_t count, const char *&)
{
    importWrite(bytes, count);
    return true;
}

void printError(void *, std::string_view text)
{
    importWrite(text.data(), text.size());
}

} // namespace

bool importRunning()
{
    return running;
}

void importFailed(const char *message)
{
    const std::string_view text = message;
    importWrite(text.data(), text.size());
    importWrite("\n", 1);
    importDone(1);
}

bool runPageImport()
{
    const int count = importFileCount();
    if (count < 0)
        return false;
    running = true;
    // The names as they are, however they begin: no option but the ones this page gives.
    std::size_t used = 0;
    words[used++] = "--";
    for (int i = 0; i < count && i < MOST_FILES; ++i) {
        importFileName(i, names[i], NAME_SIZE);
        words[used++] = names[i];
    }
    const ExportStreams streams{nullptr,   openFile,   readFile,
                                closeFile, writeLines, [](void *) { return false; }};
    importDone(runImportCommand(words, used, streams, {nullptr, printError}, "\n"));
    return true;
}
