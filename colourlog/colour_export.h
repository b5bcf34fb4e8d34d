// Saved colours read back from colour logs and written as the palette files and source
// code that other tools take. Freestanding, fixed buffers only: every home converts
// with this one reader and these formats.
#pragma once

#include "colourlog/colour_log.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// One record of a log.
struct SavedColour {
    char description[DESCRIPTION_WIDTH] = {}; // code page 437
    std::size_t descriptionLength = 0;        // without the padding spaces
    ColourState levels;
};

// ---- Reading a log: bytes in, records out, and the first fault with its line.

enum class LogFault : std::uint8_t {
    None,
    Empty,
    NotALog,
    StrayLine,
    LongDescription,
    BadLevels,
    LevelOutOfRange,
    BadPalette,
    WrongPalette,
    MissingRecordEnd,
    CutShort,
};

// Longer lines than this are no line of a log; the reader keeps their start only.
constexpr std::size_t LOG_LINE_CAPACITY = 128;

struct LogReader {
    enum class Expect : std::uint8_t { FirstLine, Description, Levels, Value, RecordEnd };

    Expect expect = Expect::FirstLine;
    char line[LOG_LINE_CAPACITY] = {};
    std::size_t lineLength = 0;
    bool lineTooLong = false;
    std::uint32_t lineNumber = 1; // of the line being read
    std::uint32_t recordLine = 0; // where the record being read began
    SavedColour colour;
    bool keepDescriptions = true; // false: only their lengths are checked, for a counting

    LogFault fault = LogFault::None;
    std::uint32_t faultLine = 0;
    const char *faultChannel = ""; // for LevelOutOfRange
    long faultNumber = 0;          // the level or value written
    long faultExpected = 0;        // the value the levels give, for WrongPalette
};

using RecordFound = void (*)(void *context, const SavedColour &colour);

// Reads more of the log, handing each complete record to `found`. False once a fault
// is found, and for every call after that.
bool readLogBytes(LogReader &reader, const char *bytes, std::size_t count, RecordFound found, void *context);
// The end of the log: false when it has no first line or ends inside a record.
bool finishLog(LogReader &reader, RecordFound found, void *context);

// The fault that stopped the reader, as the problem's text.
struct ExportProblem;
void describeLogFault(const LogReader &reader, ExportProblem &problem);
// More of the problem's text, cut at its end.
void appendProblemText(ExportProblem &problem, std::string_view text);
void appendProblemNumber(ExportProblem &problem, long number);

// The blocks that a conversion writes its output in and reads its logs in: large, so
// that a long log takes few calls; a home with little memory (DOS's .COM) builds with
// smaller ones.
#ifndef VGAMIX_EXPORT_BLOCK
#define VGAMIX_EXPORT_BLOCK (32 * 1024)
#endif
constexpr std::size_t EXPORT_WRITE_BLOCK = VGAMIX_EXPORT_BLOCK;
constexpr std::size_t EXPORT_READ_BLOCK = 2 * VGAMIX_EXPORT_BLOCK;

// ---- Writing a format: buffered, through the streams below.

struct ExportStreams;

struct ExportWriter {
    const ExportStreams *streams = nullptr;
    char buffer[EXPORT_WRITE_BLOCK] = {};
    std::size_t length = 0;
    bool failed = false;
    const char *reason = "";
    // Set by a section's opening that writes the whole section itself: its colours
    // are not read.
    bool colourless = false;
    // What a format keeps between its pieces (a PNG's running sums).
    std::uint32_t state[8] = {};
};

// The formats, by the name that the command line takes. Each goes over the colours
// `sections` times (a C header has two arrays), between its section's opening and
// closing; `count` is the number of colours in all.
struct ExportFormat {
    const char *name;
    const char *title;    // what a person calls it
    const char *fileName; // what a download of it is called
    bool binary;          // not for a terminal
    // Why `count` colours cannot be written in the format, or nullptr.
    const char *(*refuse)(std::size_t count);
    unsigned sections;
    void (*open)(ExportWriter &writer, std::size_t count, unsigned section);
    void (*colour)(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned section);
    void (*close)(ExportWriter &writer, std::size_t count, unsigned section);
    // Whether it writes the descriptions: one that does not is given none.
    bool describes = true;
};

constexpr std::size_t EXPORT_FORMAT_COUNT = 10;
extern const ExportFormat EXPORT_FORMATS[EXPORT_FORMAT_COUNT];

// nullptr when no format has that name.
const ExportFormat *findExportFormat(std::string_view name);

// ---- Converting logs.

// The logs converted when none is named: every earlier run's, then the last one's.
constexpr const char *DEFAULT_EXPORT_LOGS[] = {BACKUP_FILE_NAME, LOG_FILE_NAME};
constexpr std::size_t DEFAULT_EXPORT_LOG_COUNT = 2;

// Where a conversion reads its logs and writes its output: a home's files and its
// standard output, or the page's stored logs and a download. One log is open at a time.
struct ExportStreams {
    void *context;
    // Opens the log for reading from its start. False when it cannot be opened:
    // `missing` tells whether nothing is there by that name, `reason` why.
    bool (*open)(void *context, const char *name, bool &missing, const char *&reason);
    // The next bytes of the open log: the count, 0 at its end, or -1 with the reason.
    long (*read)(void *context, char *buffer, std::size_t capacity, const char *&reason);
    void (*close)(void *context);
    bool (*write)(void *context, const char *bytes, std::size_t count, const char *&reason);
    // Whether the output is a terminal, where a binary format is not written.
    bool (*outputIsTerminal)(void *context);

    // A temporary file, where a home has one: the records are written to it as the logs
    // are checked and read back from it for each pass that writes them, so that a log is
    // read once (a pipe too). Without one (nullptr, or an open that fails) each pass
    // reads the logs again.
    bool (*openScratch)(void *context, const char *&reason) = nullptr; // empty, for writing
    bool (*writeScratch)(void *context, const char *bytes, std::size_t count, const char *&reason) = nullptr;
    // Back to its start, then its bytes as `read` gives a log's.
    bool (*rewindScratch)(void *context, const char *&reason) = nullptr;
    long (*readScratch)(void *context, char *buffer, std::size_t capacity, const char *&reason) = nullptr;
    void (*closeScratch)(void *context) = nullptr;
};

// What stopped a conversion: a log at a line, the output, logs that changed between
// the reading that checked them and the one that wrote them out, colours that the
// format cannot hold, or the temporary file.
struct ExportProblem {
    enum class Kind : std::uint8_t { None, Log, Output, Changed, Refused, Scratch } kind = Kind::None;
    const char *log = "";
    std::uint32_t line = 0;
    char what[160] = {};
    std::size_t length = 0;

    std::string_view text() const { return {what, length}; }
};

// Writes the colours of the logs, oldest first, in the format. The logs are read and
// checked whole before anything is written, so a log that is missing or is not a log
// leaves the output untouched. With `skipMissing` a log that is not there counts as
// one without records, unless none of them is there.
bool exportSavedColours(const ExportFormat &format, const char *const *logs, std::size_t logCount,
                        bool skipMissing, const ExportStreams &streams, ExportProblem &problem);

// The colour saved last in the logs (read in their order), for the page's copy
// buttons. False with the problem when a log is not a log, or none holds a colour.
bool findLastSavedColour(const char *const *logs, std::size_t logCount, bool skipMissing,
                         const ExportStreams &streams, SavedColour &colour, ExportProblem &problem);

// A colour as a line to paste into a program: "PALETTE <attribute>, 4134719", "#ff5dff",
// or the C triple of 6-bit levels "{63, 23, 63}".
enum class ColourText : std::uint8_t { PaletteLine, Hex, CTriple };
struct ColourTextLine {
    char text[40] = {};
    std::size_t length = 0;

    std::string_view view() const { return {text, length}; }
};
ColourTextLine colourText(const SavedColour &colour, ColourText kind);

// The problem as one line without its end, through `print` in pieces:
// "FILE:LINE: what is wrong", "standard output: reason" (the home names its output).
void describeExportProblem(const ExportProblem &problem, std::string_view outputName,
                           void (*print)(void *context, std::string_view text), void *context);
