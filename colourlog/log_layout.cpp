// The log's layout as the log-file engine keeps it: how long a record is, told by its
// shape alone.
#include "colourlog/colour_log.h"

namespace {

// The longest record: levels of two digits and a value of seven.
constexpr std::size_t LONGEST_RECORD = 160;

// A record is known by its shape: four lines, each with the beginning the log writes and
// as long as it can be, the description exactly its width.
struct RecordLine {
    const char *start;  // as the prefixes, ending in a NUL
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
