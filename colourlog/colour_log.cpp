#include "colourlog/colour_log.h"

#include "editor/screen.h"

namespace {

constexpr std::string_view FIRST_LINE = "'";
constexpr std::string_view DESCRIPTION_PREFIX = "'  DESCRIPTION: ";
constexpr std::string_view BLUE_PREFIX = "'  BLUE = ";
constexpr std::string_view GREEN_PREFIX = "   GREEN = ";
constexpr std::string_view RED_PREFIX = "   RED = ";
constexpr std::string_view PALETTE_PREFIX = "'  PALETTE <attribute>, ";
constexpr std::string_view RECORD_END = "'";
constexpr std::string_view PROMPT = "Color Description: ";
constexpr std::string_view BLANK_ROW =
    "                                                                                ";

// What a log that holds no record looks like on the disk, written whole or in part.
constexpr std::string_view EMPTY_LOG = "'\r\n";

bool holdsRecords(const char *start, const FileStart &read)
{
    switch (read.kind) {
    case FileStart::Kind::Missing:
        return false;
    case FileStart::Kind::Unreadable:
        return true; // what cannot be read may hold records: keep it
    case FileStart::Kind::Read:
        break;
    }
    if (read.length > EMPTY_LOG.size())
        return true;
    return EMPTY_LOG.substr(0, read.length) != std::string_view(start, read.length);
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

void openColourLog()
{
    claimTextFile(LOG_FILE_NAME);
    // An earlier log with saved colours in it is kept, never emptied unseen.
    char start[EMPTY_LOG.size() + 1];
    const FileStart read = readFileStart(LOG_FILE_NAME, start, sizeof start);
    if (holdsRecords(start, read))
        replaceFile(LOG_FILE_NAME, BACKUP_FILE_NAME);
    createTextFile(LOG_FILE_NAME);
    writeText(FIRST_LINE);
    endLine();
    commitTextFile();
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
