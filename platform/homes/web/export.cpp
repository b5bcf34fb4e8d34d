// The page's "Download saved colours as": the shared converter over the stored logs,
// which the page hands over as it converts, and the download it collects; and the
// last saved colour as a line to copy. The page calls in while the mixer waits for a
// key or has ended; nothing here waits.
#include "colourlog/colour_export.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, offerFormat, (int index, const char *title, const char *fileName), {
    Module.page.exports.offer(index, UTF8ToString(title), UTF8ToString(fileName));
});

EM_JS(int, openStoredLog, (const char *name), {
    return Module.page.exports.open(UTF8ToString(name)) ? 1 : 0;
});

EM_JS(int, readStoredLog, (char *buffer, std::size_t capacity), {
    const bytes = Module.page.exports.read(capacity);
    HEAPU8.set(bytes, buffer);
    return bytes.length;
});

EM_JS(void, writeDownload, (const char *bytes, std::size_t count), {
    Module.page.exports.write(HEAPU8.slice(bytes, bytes + count));
});

EM_JS(void, exportFailed, (const char *message, std::size_t length), {
    Module.page.exports.failed(UTF8ToString(message, length));
});

EM_JS(void, copyText, (const char *text, std::size_t length), {
    Module.page.exports.copy(UTF8ToString(text, length));
});
// clang-format on

namespace {

bool openLog(void *, const char *name, bool &missing, const char *&reason)
{
    if (openStoredLog(name) != 0)
        return true;
    missing = true;
    reason = "this page has stored nothing under that name";
    return false;
}

long readLog(void *, char *buffer, std::size_t capacity, const char *&)
{
    return readStoredLog(buffer, capacity);
}

void closeLog(void *) {}

bool writeOutput(void *, const char *bytes, std::size_t count, const char *&)
{
    writeDownload(bytes, count);
    return true;
}

// A download is a file.
bool outputIsTerminal(void *)
{
    return false;
}

struct Message {
    char text[512];
    std::size_t length;
};

void append(void *context, std::string_view text)
{
    Message &message = *static_cast<Message *>(context);
    for (const char character : text)
        if (message.length < sizeof message.text)
            message.text[message.length++] = character;
}

constexpr ExportStreams STORED_LOGS{nullptr, openLog, readLog, closeLog, writeOutput, outputIsTerminal};

void reportProblem(const ExportProblem &problem)
{
    Message message{};
    append(&message, "vgamix: ");
    describeExportProblem(problem, "the download", append, &message);
    exportFailed(message.text, message.length);
}

} // namespace

extern "C" {

// Names each format to the page: its index, what a person calls it and its file name.
EMSCRIPTEN_KEEPALIVE void offerExportFormats()
{
    for (std::size_t i = 0; i < EXPORT_FORMAT_COUNT; ++i)
        offerFormat(static_cast<int>(i), EXPORT_FORMATS[i].title, EXPORT_FORMATS[i].fileName);
}

// Writes every saved colour (COLORS.BAK, then COLORS.TXT) in the format to the page's
// download: 0, or 1 after telling the page what is wrong.
EMSCRIPTEN_KEEPALIVE int exportSavedColoursAs(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= EXPORT_FORMAT_COUNT)
        return 1;
    ExportProblem problem;
    if (exportSavedColours(EXPORT_FORMATS[index], DEFAULT_EXPORT_LOGS, DEFAULT_EXPORT_LOG_COUNT, true,
                           STORED_LOGS, problem))
        return 0;
    reportProblem(problem);
    return 1;
}

// Hands the page the last saved colour as its PALETTE line (0), hex (1) or C triple (2)
// to copy: 0, or 1 after telling the page what is wrong.
EMSCRIPTEN_KEEPALIVE int copySavedColourAs(int kind)
{
    if (kind < 0 || kind > static_cast<int>(ColourText::CTriple))
        return 1;
    SavedColour colour;
    ExportProblem problem;
    if (!findLastSavedColour(DEFAULT_EXPORT_LOGS, DEFAULT_EXPORT_LOG_COUNT, true, STORED_LOGS, colour,
                             problem)) {
        reportProblem(problem);
        return 1;
    }
    const ColourTextLine line = colourText(colour, static_cast<ColourText>(kind));
    copyText(line.text, line.length);
    return 0;
}
}
