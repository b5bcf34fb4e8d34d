#include "colourlog/colour_log.h"

#include "editor/screen.h"

namespace {

constexpr std::string_view FIRST_LINE = "'\r\n"; // with its line end, as a log begins
constexpr std::string_view DESCRIPTION_PREFIX = "'  DESCRIPTION: ";
constexpr std::string_view BLUE_PREFIX = "'  BLUE = ";
constexpr std::string_view GREEN_PREFIX = "   GREEN = ";
constexpr std::string_view RED_PREFIX = "   RED = ";
constexpr std::string_view PALETTE_PREFIX = "'  PALETTE <attribute>, ";
constexpr std::string_view RECORD_END = "'";
constexpr std::string_view PROMPT = "Color Description: ";
constexpr std::string_view BLANK_ROW =
    "                                                                                ";

// The longest record: levels of two digits and a value of seven.
constexpr std::size_t LONGEST_RECORD = 160;

// A record is known by its shape: four lines, each with the beginning the log writes and
// as long as it can be, the description exactly its width.
struct RecordLine {
    const char *start;  // as the prefixes above, ending in a NUL
    std::uint8_t least; // characters after the start, before CR LF
    std::uint8_t most;
};

constexpr RecordLine RECORD_LINES[] = {
    {DESCRIPTION_PREFIX.data(), DESCRIPTION_WIDTH, DESCRIPTION_WIDTH},
    {BLUE_PREFIX.data(), 29, 32},  // the levels of one or two digits, "   GREEN = ", "   RED = "
    {PALETTE_PREFIX.data(), 3, 9}, // " 0 " to " 4144959 "
    {RECORD_END.data(), 0, 0},
};

std::size_t recordLength(const char *bytes, std::size_t count)
{
    const char *at = bytes;
    const char *const end = bytes + count;
    for (const RecordLine &line : RECORD_LINES) {
        for (const char *character = line.start; *character != 0; ++character) {
            if (at == end)
                return RECORD_CUT_SHORT;
            if (*at++ != *character)
                return 0;
        }
        std::size_t length = 0;
        for (; at != end && *at != '\r' && *at != '\n'; ++at)
            ++length;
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

const LogLayout COLOUR_LOG_LAYOUT = {FIRST_LINE, LONGEST_RECORD, recordLength};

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

void openColourLog()
{
    claimTextFile(LOG_FILE_NAME);
    // The last run's records are kept at the end of the backup, never emptied unseen.
    startTextFile(LOG_FILE_NAME, BACKUP_FILE_NAME, JOURNAL_FILE_NAME, COLOUR_LOG_LAYOUT);
}

void writeColourRecord(const char (&description)[DESCRIPTION_WIDTH], const ColourState &state)
{
    writeText(DESCRIPTION_PREFIX);
    writeText(std::string_view(description, DESCRIPTION_WIDTH));
    endLine();
    writeText(BLUE_PREFIX);
    writeText(formatNumber(state.blue).view());
    writeText(GREEN_PREFIX);
    writeText(formatNumber(state.green).view());
    writeText(RED_PREFIX);
    writeText(formatNumber(state.red).view());
    endLine();
    writeText(PALETTE_PREFIX);
    writeText(formatNumber(paletteValue(state)).view());
    endLine();
    writeText(RECORD_END);
    endLine();
}

void saveColour(const ColourState &state)
{
    locateCursor(STATUS_ROW, 1);
    printText(BLANK_ROW);
    locateCursor(STATUS_ROW, 1);
    printText(PROMPT);

    char description[DESCRIPTION_WIDTH];
    std::size_t length = readLine(description, DESCRIPTION_WIDTH);
    for (; length < DESCRIPTION_WIDTH; ++length)
        description[length] = ' ';

    setTextColour(LEGEND_ATTRIBUTE);
    drawStatusLine(state);

    // A record fits the engine's buffer, so none of it reaches the file before the
    // commit.
    writeColourRecord(description, state);
    commitTextFile();
}

void closeColourLog()
{
    closeTextFile();
}
