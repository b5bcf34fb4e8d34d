// The colour log: "COLORS.TXT", one record of BASIC comment lines per saved colour.
#pragma once

#include "editor/colour_state.h"

#include <cstddef>
#include <string_view>

constexpr std::size_t DESCRIPTION_WIDTH = 60;
constexpr const char *LOG_FILE_NAME = "COLORS.TXT";
// Every earlier run's records, oldest first, itself a log.
constexpr const char *BACKUP_FILE_NAME = "COLORS.BAK";
// Present only while a start adds the last run's records to the backup.
constexpr const char *JOURNAL_FILE_NAME = "COLORS.JNL";
// A journal that did not agree with the logs, kept for a person to look at.
constexpr const char *KEPT_JOURNAL_FILE_NAME = "COLORS.JN0";

// The log's lines as it writes them: the first (with its line end) and the beginnings of
// a record's four.
constexpr std::string_view FIRST_LINE = "'\r\n";
constexpr std::string_view DESCRIPTION_PREFIX = "'  DESCRIPTION: ";
constexpr std::string_view BLUE_PREFIX = "'  BLUE = ";
constexpr std::string_view GREEN_PREFIX = "   GREEN = ";
constexpr std::string_view RED_PREFIX = "   RED = ";
constexpr std::string_view PALETTE_PREFIX = "'  PALETTE <attribute>, ";
constexpr std::string_view RECORD_END = "'";

// A number as the log writes it: sign place, digits, one trailing space.
struct NumberText {
    char characters[13] = {};
    std::size_t length = 0;

    std::string_view view() const { return {characters, length}; }
};

NumberText formatNumber(long number);

// The longest record: levels of two digits and a value of seven.
constexpr std::size_t LONGEST_RECORD = 160;

// The record of a colour as the log writes it, into `text` (LONGEST_RECORD bytes); its
// length. The description is padded to its width with spaces.
std::size_t formatRecord(const char (&description)[DESCRIPTION_WIDTH], const ColourState &state, char *text);

// The log's first line and records, as the log-file engine keeps them.
extern const LogLayout COLOUR_LOG_LAYOUT;

void openColourLog();
void saveColour(const ColourState &state);
// One record into the open log, the description padded to its width; not committed.
void writeColourRecord(const char (&description)[DESCRIPTION_WIDTH], const ColourState &state);
void closeColourLog();
