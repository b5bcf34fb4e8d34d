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

// Reads the record at `bytes` piece by piece; `cutShort` once the bytes end first.
struct RecordReader {
    const char *at;
    const char *end;
    bool cutShort = false;

    bool take(std::string_view text)
    {
        for (const char character : text) {
            if (at == end) {
                cutShort = true;
                return false;
            }
            if (*at != character)
                return false;
            ++at;
        }
        return true;
    }

    // As formatNumber writes it, at most `largest`.
    bool number(long largest, long &value)
    {
        if (!take(" "))
            return false;
        const char *digits = at;
        value = 0;
        for (; at != end && *at >= '0' && *at <= '9' && value <= largest; ++at)
            value = value * 10 + (*at - '0');
        if (at == digits)
            return at == end ? (cutShort = true, false) : false;
        if (value > largest || (*digits == '0' && at - digits > 1))
            return false;
        return take(" ");
    }
};

std::size_t recordLength(const char *bytes, std::size_t count)
{
    RecordReader record{bytes, bytes + count};
    long blue = 0;
    long green = 0;
    long red = 0;
    long value = 0;
    bool whole = record.take(DESCRIPTION_PREFIX);
    for (std::size_t i = 0; whole && i < DESCRIPTION_WIDTH; ++i) {
        if (record.at == record.end)
            record.cutShort = true;
        whole = !record.cutShort && *record.at != '\r' && *record.at != '\n';
        record.at += whole ? 1 : 0;
    }
    whole = whole && record.take("\r\n") && record.take(BLUE_PREFIX) &&
            record.number(LEVEL_COUNT - 1, blue) && record.take(GREEN_PREFIX) &&
            record.number(LEVEL_COUNT - 1, green) && record.take(RED_PREFIX) &&
            record.number(LEVEL_COUNT - 1, red) && record.take("\r\n") && record.take(PALETTE_PREFIX) &&
            record.number(65536L * (LEVEL_COUNT - 1) + 256L * (LEVEL_COUNT - 1) + (LEVEL_COUNT - 1), value) &&
            record.take("\r\n") && record.take(RECORD_END) && record.take("\r\n");
    if (!whole)
        return record.cutShort ? RECORD_CUT_SHORT : 0;
    if (value != 65536L * blue + 256L * green + red)
        return 0;
    return static_cast<std::size_t>(record.at - bytes);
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

    writeText(DESCRIPTION_PREFIX);
    writeText(std::string_view(description, DESCRIPTION_WIDTH));
    endLine();

    setTextColour(LEGEND_ATTRIBUTE);
    drawStatusLine(state);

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
    // The record is on the disk before the user can do anything else.
    commitTextFile();
}

void closeColourLog()
{
    closeTextFile();
}
