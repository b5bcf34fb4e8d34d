#include "colourlog/colour_log.h"

#include "editor/screen.h"

namespace {

constexpr std::string_view PROMPT = "Color Description: ";
constexpr std::string_view BLANK_ROW =
    "                                                                                ";

} // namespace

void openColourLog()
{
    claimTextFile(LOG_FILE_NAME);
    // The last run's records are kept at the end of the backup, never emptied unseen.
    startTextFile(LOG_FILE_NAME, BACKUP_FILE_NAME, JOURNAL_FILE_NAME, KEPT_JOURNAL_FILE_NAME,
                  COLOUR_LOG_LAYOUT);
}

void writeColourRecord(const char (&description)[DESCRIPTION_WIDTH], const ColourState &state)
{
    char text[LONGEST_RECORD];
    writeText(std::string_view(text, formatRecord(description, state, text)));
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
