#include "colourlog/colour_log.h"

#include "editor/screen.h"

namespace {

constexpr std::string_view PROMPT = "Color Description: ";
constexpr std::string_view BLANK_ROW =
    "                                                                                ";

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
    // The last run's records are kept at the end of the backup, never emptied unseen.
    startTextFile(LOG_FILE_NAME, BACKUP_FILE_NAME, JOURNAL_FILE_NAME, KEPT_JOURNAL_FILE_NAME,
                  COLOUR_LOG_LAYOUT);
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
