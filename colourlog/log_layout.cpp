// The log's layout as the log-file engine keeps it: how long a record is, told by its
// shape alone.
#include "colourlog/colour_export.h"
#include "colourlog/colour_log.h"

namespace {

// A record is known by its shape: four lines, each with the beginning the log writes and
// as long as it can be, the description exactly its width. The bytes are compared and
// searched a line at a time (string instructions on DOS), not one by one.
struct RecordLine {
    const char *start; // as the prefixes
    std::uint8_t startLength;
    std::uint8_t least; // characters after the start, before CR LF
    std::uint8_t most;
};

constexpr RecordLine RECORD_LINES[] = {
    {DESCRIPTION_PREFIX.data(), DESCRIPTION_PREFIX.size(), DESCRIPTION_WIDTH, DESCRIPTION_WIDTH},
    // The levels of one or two digits, "   GREEN = ", "   RED = ".
    {BLUE_PREFIX.data(), BLUE_PREFIX.size(), 29, 32},
    {PALETTE_PREFIX.data(), PALETTE_PREFIX.size(), 3, 9}, // " 0 " to " 4144959 "
    {RECORD_END.data(), RECORD_END.size(), 0, 0},
};

#if __STDC_HOSTED__
const char *findByte(const char *at, char value, std::size_t count)
{
    return static_cast<const char *>(__builtin_memchr(at, value, count));
}

bool sameBytes(const char *left, const char *right, std::size_t count)
{
    return __builtin_memcmp(left, right, count) == 0;
}
#else
// On DOS one string instruction each, in place: a start looks at every record.
[[gnu::always_inline]] inline const char *findByte(const char *at, char value, std::size_t count)
{
    bool found = false;
    if (count != 0)
        asm("addr32 repne scasb" : "+D"(at), "+c"(count), "=@ccz"(found) : "a"(value) : "memory");
    return found ? at - 1 : nullptr;
}

[[gnu::always_inline]] inline bool sameBytes(const char *left, const char *right, std::size_t count)
{
    // Four bytes a step, then the rest; equal so far (ZF set) when there is nothing left.
    bool same = true;
    std::size_t words = count / 4;
    std::size_t rest = count % 4;
    asm("cmpl %%ecx, %%ecx\n\taddr32 repe cmpsl\n\tjne 1f\n\tmovl %k4, %%ecx\n\t"
        "cmpl %%ecx, %%ecx\n\taddr32 repe cmpsb\n1:"
        : "+S"(left), "+D"(right), "+c"(words), "=@ccz"(same)
        : "r"(rest)
        : "memory");
    return same;
}
#endif

// The first CR or LF among the `count` bytes from `at`, or the end of them.
const char *lineEnd(const char *at, std::size_t count)
{
    if (const char *carriageReturn = findByte(at, '\r', count); carriageReturn != nullptr)
        count = static_cast<std::size_t>(carriageReturn - at);
    const char *lineFeed = findByte(at, '\n', count);
    return lineFeed != nullptr ? lineFeed : at + count;
}

std::size_t recordLength(const char *bytes, std::size_t count)
{
    const char *at = bytes;
    const char *const end = bytes + count;
    for (const RecordLine &line : RECORD_LINES) {
        std::size_t left = static_cast<std::size_t>(end - at);
        if (!sameBytes(at, line.start, left < line.startLength ? left : line.startLength))
            return 0;
        if (left < line.startLength)
            return RECORD_CUT_SHORT;
        at += line.startLength;
        left -= line.startLength;
        // Looked for no further than one past the longest line.
        const char *const stop = lineEnd(at, left <= line.most ? left : line.most + 1U);
        const auto length = static_cast<std::size_t>(stop - at);
        at = stop;
        if (length > line.most)
            return 0;
        if (end - at < 2)
            return RECORD_CUT_SHORT;
        if (length < line.least || at[0] != '\r' || at[1] != '\n')
            return 0;
        at += 2;
    }
    return static_cast<std::size_t>(at - bytes);
}

} // namespace

NumberText formatNumber(long number)
{
    NumberText text;
    text.characters[text.length++] = number < 0 ? '-' : ' ';
    unsigned long magnitude =
        number < 0 ? 0UL - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
    char digits[12];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        text.characters[text.length++] = digits[--count];
    text.characters[text.length++] = ' ';
    return text;
}

std::size_t formatRecord(const char (&description)[DESCRIPTION_WIDTH], const ColourState &state, char *text)
{
    const NumberText blue = formatNumber(state.blue);
    const NumberText green = formatNumber(state.green);
    const NumberText red = formatNumber(state.red);
    const NumberText value = formatNumber(paletteValue(state));
    constexpr std::string_view LINE_END = "\r\n";
    const std::string_view pieces[] = {
        DESCRIPTION_PREFIX, std::string_view(description, DESCRIPTION_WIDTH),
        LINE_END,           BLUE_PREFIX,
        blue.view(),        GREEN_PREFIX,
        green.view(),       RED_PREFIX,
        red.view(),         LINE_END,
        PALETTE_PREFIX,     value.view(),
        LINE_END,           RECORD_END,
        LINE_END,
    };
    std::size_t length = 0;
    for (const std::string_view piece : pieces)
        for (const char character : piece)
            text[length++] = character;
    return length;
}

#if __STDC_HOSTED__
// ---- A log as people's tools leave it, read as export reads it. A DOS program has no
// room for the reader beside the mixer: there the start takes the program's own form only.

namespace {

LogReader reader;
void (*emitRecord)(const char *record, std::size_t length);

void rewriteBegin()
{
    reader = LogReader{};
}

void found(void *, const SavedColour &colour)
{
    char description[DESCRIPTION_WIDTH];
    for (std::size_t i = 0; i < DESCRIPTION_WIDTH; ++i)
        description[i] = i < colour.descriptionLength ? colour.description[i] : ' ';
    char text[LONGEST_RECORD];
    emitRecord(text, formatRecord(description, colour.levels, text));
}

bool rewriteBytes(const char *bytes, std::size_t count, void (*emit)(const char *record, std::size_t length))
{
    emitRecord = emit;
    // At the end, a last line without its line end still counts; a record cut short
    // there is a save that never finished.
    if (count == 0) {
        static_cast<void>(finishLog(reader, found, nullptr));
        return true;
    }
    return readLogBytes(reader, bytes, count, found, nullptr);
}

std::size_t describeFault(char *text, std::size_t capacity)
{
    ExportProblem problem;
    describeLogFault(reader, problem);
    const NumberText line = formatNumber(reader.faultLine);
    std::size_t length = 0;
    // The number without its sign place and trailing space, then ": what".
    for (std::size_t i = 1; i + 1 < line.length && length < capacity; ++i)
        text[length++] = line.characters[i];
    for (const char character : std::string_view(": "))
        if (length < capacity)
            text[length++] = character;
    for (const char character : problem.text())
        if (length < capacity)
            text[length++] = character;
    return length;
}

} // namespace

const LogLayout COLOUR_LOG_LAYOUT = {FIRST_LINE,   LONGEST_RECORD, recordLength,
                                     rewriteBegin, rewriteBytes,   describeFault};
#else
const LogLayout COLOUR_LOG_LAYOUT = {FIRST_LINE, LONGEST_RECORD, recordLength, nullptr, nullptr, nullptr};
#endif
