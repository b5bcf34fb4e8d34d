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

// A number as the log writes it: sign place, digits, one trailing space.
struct NumberText {
    char characters[13] = {};
    std::size_t length = 0;

    std::string_view view() const { return {characters, length}; }
};

NumberText formatNumber(long number);

// The log's first line and records, as the log-file engine keeps them.
extern const LogLayout COLOUR_LOG_LAYOUT;

void openColourLog();
void saveColour(const ColourState &state);
// One record into the open log, the description padded to its width; not committed.
void writeColourRecord(const char (&description)[DESCRIPTION_WIDTH], const ColourState &state);
void closeColourLog();
