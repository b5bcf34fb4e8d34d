/*
 * Turns logs of saved colours into one of the export formats, or finds the colour saved last. A
 * first reading checks and counts the records and, where a temporary file can be had, keeps them
 * in it. Then each section of the format is written from that file, or from the logs read again.
 * LogReader carries a half-read line and the expected line kind from block to block, and records
 * reach the counting, writing or keeping function through one callback. Output gathers in the
 * buffer of an ExportWriter, which remembers a failed write until the end.
 */
#include "colourlog/colour_export.h"

#include "colourlog/export_writer.h"

#include <iterator>

#include "platform/pc.h"
#include "platform/shared/cp437/cp437.h"

namespace {

// A DOS converter's 64 KiB have no room for the reading of whole records or for the
// temporary file: there a log is read line by line, once a pass.
constexpr bool HOSTED = __STDC_HOSTED__ != 0;

// ---- Reading

struct Cursor {
    // The part of a line not yet read: this moves on while end stays one past the last character.
    // The bytes belong to the caller and have no closing NUL, so every step compares with end
    // first.
    const char *at;
    const char *end;

    bool done() const { return at == end; }
    void skipSpaces()
    {
        while (at != end && *at == ' ')
            ++at;
    }
    bool take(std::string_view word)
    {
        // The length is compared first, as a view of the word's size could otherwise reach past
        // the line. On failure the cursor stays where it was.
        if (static_cast<std::size_t>(end - at) < word.size() || std::string_view(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }
    // A decimal number, perhaps negative; huge ones stop growing, as no field is.
    bool number(long &value)
    {
        // A minus sign is taken so that "RED = -1" is reported as a level out of range and not as
        // a line of the wrong shape. After a failure the cursor may stand past the sign, and the
        // callers give the line up then.
        const bool negative = at != end && *at == '-';
        if (negative)
            ++at;
        if (at == end || *at < '0' || *at > '9')
            return false;
        value = 0;
        // Digits beyond the limit are passed over without being added. The value thus stops at
        // nine digits, 999999999 at most, which fits a 32-bit long: 12345678901 reads as
        // 123456789.
        for (; at != end && *at >= '0' && *at <= '9'; ++at)
            if (value < 100000000L)
                value = value * 10 + (*at - '0');
        if (negative)
            value = -value;
        return true;
    }
};

// Multiplied by a byte this repeats it in all eight places, and shifted left by 7 it is the top
// bit of each.
constexpr std::uint64_t BYTE_ONES = 0x0101010101010101u;

// Whether a byte of the eight is 0.
constexpr bool hasZeroByte(std::uint64_t word)
{
    // Taking 1 from a zero byte borrows and sets its top bit, and ~word rules out bytes that had
    // that bit before. A borrow can also mark a byte of 1 above a zero one, so the result tells
    // that there is a zero byte but not where: the callers search for it byte by byte.
    return ((word - BYTE_ONES) & ~word & (BYTE_ONES << 7)) != 0;
}

void setFault(LogReader &reader, LogFault fault, std::uint32_t line)
{
    reader.fault = fault;
    reader.faultLine = line;
}

// The length of `text` without its trailing spaces: a description's padding, eight
// spaces at a time.
std::size_t withoutPadding(const char *text, std::size_t length)
{
    constexpr std::uint64_t SPACES = 0x2020202020202020u;
    // Works from the back and stops at the first word that holds something else, which the loop
    // below finishes. For 5 letters in a field of 20 the length goes to 12 here, then down to 5 a
    // byte at a time. The copy allows any alignment.
    for (std::uint64_t word = 0; length >= 8; length -= 8) {
        __builtin_memcpy(&word, text + length - 8, sizeof word);
        if (word != SPACES)
            break;
    }
    while (length > 0 && text[length - 1] == ' ')
        --length;
    return length;
}

// The line as written, without its CR and the trailing spaces that editors drop.
Cursor lineCursor(const char *line, std::size_t length, bool tooLong)
{
    // The CR goes first, as it would hide the spaces before it. A line that was too long is cut at
    // the capacity, so a CR at the end of its kept part is not a line end and stays.
    if (!tooLong && length > 0 && line[length - 1] == '\r')
        --length;
    return {line, line + withoutPadding(line, length)};
}

bool loneApostrophe(Cursor cursor)
{
    // The cursor comes without trailing spaces, so an apostrophe followed by spaces counts as
    // well.
    return cursor.take("'") && cursor.done();
}

// False means that the line is no description line, which the caller reports as a stray line. A
// description that is too long sets its own fault and returns true, or the caller would overwrite
// that fault with the vaguer one.
bool readDescription(LogReader &reader, Cursor cursor)
{
    if (!cursor.take("'"))
        return false;
    cursor.skipSpaces();
    if (!cursor.take("DESCRIPTION:"))
        return false;
    // The field follows one space; an empty one may have lost its spaces.
    if (!cursor.done() && !cursor.take(" "))
        return false;
    // Kept for finishLog, which reports a record that was cut short at the line it began on.
    reader.recordLine = reader.lineNumber;
    const std::size_t length = static_cast<std::size_t>(cursor.end - cursor.at);
    if (reader.lineTooLong || length > DESCRIPTION_WIDTH) {
        setFault(reader, LogFault::LongDescription, reader.lineNumber);
        return true;
    }
    SavedColour &colour = reader.colour;
    // The length is set even when the text is not kept. Whoever reads with keepDescriptions off
    // must leave the description's bytes alone, as they hold nothing of this record.
    colour.descriptionLength = length;
    if (!reader.keepDescriptions)
        return true;
    __builtin_memcpy(colour.description, cursor.at, length);
    for (std::size_t at = 0; at < length; at += 8) {
        // Zeroed because the last copy may fill only part of it. With 3 bytes left the mask below
        // sets the other five to 0xFF, so that they don't pass for NUL; this counts on the first
        // byte being the lowest, as on x86. A full word takes no mask, since a shift by 64 is
        // undefined.
        std::uint64_t word = 0;
        __builtin_memcpy(&word, colour.description + at, length - at < 8 ? length - at : 8);
        // NUL shows blank, as a space does; the bytes past the end read as NUL too.
        if (hasZeroByte(word | (length - at < 8 ? ~std::uint64_t{0} << 8 * (length - at) : 0)))
            for (std::size_t i = at; i < length && i < at + 8; ++i)
                if (colour.description[i] == '\0')
                    colour.description[i] = ' ';
    }
    return true;
}

void readLevels(LogReader &reader, Cursor cursor)
{
    constexpr const char *NAMES[CHANNEL_COUNT] = {"BLUE", "GREEN", "RED"};
    long levels[CHANNEL_COUNT] = {};
    // From the first thing that does not match, shaped stays false and the loop ends. Spaces are
    // free around names, signs and numbers, so "'BLUE=7 GREEN = 12 RED=63" is taken, but the order
    // and the capitals are fixed.
    bool shaped = !reader.lineTooLong && cursor.take("'");
    for (int channel = 0; shaped && channel < CHANNEL_COUNT; ++channel) {
        cursor.skipSpaces();
        shaped = cursor.take(NAMES[channel]);
        cursor.skipSpaces();
        shaped = shaped && cursor.take("=");
        cursor.skipSpaces();
        shaped = shaped && cursor.number(levels[channel]);
    }
    if (!shaped || !cursor.done()) {
        setFault(reader, LogFault::BadLevels, reader.lineNumber);
        return;
    }
    // All three levels are checked before any is stored, and the first bad one in the order blue,
    // green, red is reported. The fault keeps a pointer to the channel's name, which is a string
    // literal and so outlasts this call.
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        if (levels[channel] < 0 || levels[channel] > LEVEL_MAXIMUM) {
            setFault(reader, LogFault::LevelOutOfRange, reader.lineNumber);
            reader.faultChannel = NAMES[channel];
            reader.faultNumber = levels[channel];
            return;
        }
    }
    reader.colour.levels.blue = static_cast<std::int16_t>(levels[0]);
    reader.colour.levels.green = static_cast<std::int16_t>(levels[1]);
    reader.colour.levels.red = static_cast<std::int16_t>(levels[2]);
}

// Compares with the levels already in reader.colour, so it must run after readLevels has taken the
// same record's line.
void readPalette(LogReader &reader, Cursor cursor)
{
    bool shaped = !reader.lineTooLong && cursor.take("'");
    cursor.skipSpaces();
    shaped = shaped && cursor.take("PALETTE ");
    // The attribute: "<attribute>" as written, or whatever a reader put in its place.
    cursor.skipSpaces();
    // Any text up to the first comma passes as the attribute, as long as there is some: both
    // "<attribute>" and "5" are taken, while a comma right after the spaces is a fault.
    const char *attribute = cursor.at;
    while (!cursor.done() && *cursor.at != ',')
        ++cursor.at;
    shaped = shaped && cursor.at != attribute && cursor.take(",");
    cursor.skipSpaces();
    long value = 0;
    if (!shaped || !cursor.number(value) || !cursor.done()) {
        setFault(reader, LogFault::BadPalette, reader.lineNumber);
        return;
    }
    // The value repeats what the levels say, so a record edited in one place alone is found out.
    // Blue 1, green 2 and red 3 must come with 65536 + 512 + 3 = 66051.
    const long expected = paletteValue(reader.colour.levels);
    if (value != expected) {
        setFault(reader, LogFault::WrongPalette, reader.lineNumber);
        reader.faultNumber = value;
        reader.faultExpected = expected;
    }
}

// The line (its first LOG_LINE_CAPACITY bytes when it is longer) without its LF; reader.lineTooLong
// tells whether it was longer.
void readLogLine(LogReader &reader, const char *line, std::size_t length, RecordFound found, void *context)
{
    const Cursor cursor = lineCursor(line, length, reader.lineTooLong);
    using Expect = LogReader::Expect;
    // Each case takes one kind of line and names the kind to come. The next state is mostly set
    // even when the line had a fault: the reading stops at the fault, and finishLog notes the
    // state before it hands over a last line.
    switch (reader.expect) {
    case Expect::FirstLine:
        if (reader.lineTooLong || !loneApostrophe(cursor))
            setFault(reader, LogFault::NotALog, reader.lineNumber);
        reader.expect = Expect::Description;
        break;
    case Expect::Description:
        // A lone apostrophe between records: the first line of a log joined to another.
        if (!reader.lineTooLong && loneApostrophe(cursor))
            break;
        if (!readDescription(reader, cursor))
            setFault(reader, LogFault::StrayLine, reader.lineNumber);
        reader.expect = Expect::Levels;
        break;
    case Expect::Levels:
        readLevels(reader, cursor);
        reader.expect = Expect::Value;
        break;
    case Expect::Value:
        readPalette(reader, cursor);
        reader.expect = Expect::RecordEnd;
        break;
    case Expect::RecordEnd:
        if (reader.lineTooLong || !loneApostrophe(cursor)) {
            setFault(reader, LogFault::MissingRecordEnd, reader.lineNumber);
            break;
        }
        // A record is handed on only once its closing apostrophe is read, so a callback sees no
        // record that is cut short or has a bad line. The colour is the reader's own and the next
        // record overwrites it: a callback copies what it wants to keep.
        found(context, reader.colour);
        reader.expect = Expect::Description;
        break;
    }
    // Both are cleared for the next line, whether this one was read from the block or from the
    // reader's own buffer.
    reader.lineLength = 0;
    reader.lineTooLong = false;
}

} // namespace

namespace {

// The first LF from `at` on, or `end`; eight bytes at a time, as a log is read through
// as fast as it comes from the disk.
const char *findLineEnd(const char *at, const char *end)
{
    for (; end - at >= 8; at += 8) {
        // XOR with eight line feeds turns each LF into a zero byte. The word that has one is left
        // to the loop below, which finds its place and also takes the last bytes, fewer than
        // eight.
        std::uint64_t word;
        __builtin_memcpy(&word, at, sizeof word);
        if (hasZeroByte(word ^ BYTE_ONES * '\n'))
            break;
    }
    while (at != end && *at != '\n')
        ++at;
    return at;
}

// Whether the bytes at `at` begin with `word`.
bool startsWith(const char *at, std::string_view word)
{
    // Reads the word's full size without knowing where the block ends. The callers have made sure
    // that a record of the greatest length is there.
    return __builtin_memcmp(at, word.data(), word.size()) == 0;
}

// A level as the log writes it, " 7 " or " 63 ", then `next`: the place after them, or
// nullptr.
const char *writtenLevel(const char *at, std::string_view next, std::int16_t &level)
{
    // One or two digits between single spaces, no more: " 63 " gives 63, while a third digit
    // stands where the space must be and the shape is refused. The level is stored only when the
    // text after it matches too.
    if (at[0] != ' ' || at[1] < '0' || at[1] > '9')
        return nullptr;
    int value = at[1] - '0';
    at += 2;
    if (*at >= '0' && *at <= '9')
        value = value * 10 + (*at++ - '0');
    if (*at != ' ' || value > LEVEL_MAXIMUM || !startsWith(at + 1, next))
        return nullptr;
    level = static_cast<std::int16_t>(value);
    return at + 1 + next.size();
}

// A record just as the log writes it, read whole: its length, or 0 for any other shape
// (and for one that `end` cuts), which the reading line by line takes, faults and all.
std::size_t readWrittenRecord(LogReader &reader, const char *const start, const char *end, RecordFound found,
                              void *context)
{
    // With the longest record's bytes at hand, none of the steps below need to look at the end. A
    // shorter record close to the end of a block is therefore read line by line, even if it is
    // whole.
    if (static_cast<std::size_t>(end - start) < LONGEST_RECORD || !startsWith(start, DESCRIPTION_PREFIX))
        return 0;
    const char *const field = start + DESCRIPTION_PREFIX.size();
    // The field as eight words, the last overlapping the one before. A NUL, CR or LF in
    // it, which the line-by-line reading changes or ends the line at, goes that way;
    // the other bytes below 14 are looked at one by one.
    constexpr std::size_t WORDS = (DESCRIPTION_WIDTH + 7) / 8;
    std::uint64_t words[WORDS];
    bool plain = true;
    for (std::size_t i = 0; i < WORDS; ++i) {
        __builtin_memcpy(&words[i], field + (i + 1 < WORDS ? 8 * i : DESCRIPTION_WIDTH - 8), 8);
        // The zero-byte test with 14 in place of 1 marks bytes below 14. It may mark one too many
        // through a borrow, which does no harm: it only leads to the loop below, which looks at
        // the characters themselves.
        plain = plain && ((words[i] - BYTE_ONES * 14) & ~words[i] & (BYTE_ONES << 7)) == 0;
    }
    for (std::size_t i = 0; !plain && i < DESCRIPTION_WIDTH; ++i)
        if (field[i] == '\n' || field[i] == '\r' || field[i] == '\0')
            return 0;
    constexpr std::string_view LINE_END = "\r\n";
    const char *at = field + DESCRIPTION_WIDTH;
    if (!startsWith(at, LINE_END) || !startsWith(at + LINE_END.size(), BLUE_PREFIX))
        return 0;
    // Kept apart from reader.colour until the whole record has matched, since the caller reads the
    // same bytes again by line after a 0.
    ColourState levels;
    at += LINE_END.size() + BLUE_PREFIX.size();
    // Each step checks the prefix that leads to the next level, and a nullptr from one is passed
    // down to the test below, which gives the record up.
    at = writtenLevel(at, GREEN_PREFIX, levels.blue);
    at = at == nullptr ? nullptr : writtenLevel(at, RED_PREFIX, levels.green);
    at = at == nullptr ? nullptr : writtenLevel(at, LINE_END, levels.red);
    if (at == nullptr || !startsWith(at, PALETTE_PREFIX) || at[PALETTE_PREFIX.size()] != ' ')
        return 0;
    at += PALETTE_PREFIX.size() + 1;
    long value = 0;
    const char *const digits = at;
    // The largest value, 4144959, has seven digits. An eighth is left unread and then fails the
    // test for the space, and the number can't overflow.
    for (; *at >= '0' && *at <= '9' && at - digits < 7; ++at)
        value = value * 10 + (*at - '0');
    if (at == digits || value != paletteValue(levels) || *at != ' ' || !startsWith(at + 1, LINE_END) ||
        !startsWith(at + 1 + LINE_END.size(), RECORD_END) ||
        !startsWith(at + 1 + LINE_END.size() + RECORD_END.size(), LINE_END))
        return 0;
    // The space after the value, the end of its line, and the closing apostrophe with its own line
    // end.
    at += 1 + 2 * LINE_END.size() + RECORD_END.size();

    // The description without its padding.
    const std::size_t length = withoutPadding(field, DESCRIPTION_WIDTH);
    SavedColour &colour = reader.colour;
    colour.descriptionLength = length;
    if (reader.keepDescriptions) {
        // In four moves, the last overlapping the third: as one copy the compiler may
        // take a string instruction, which costs more than the moves.
        typedef char Block __attribute__((vector_size(16)));
        // The whole field is copied, padding included: descriptionLength alone tells how much of
        // it is the description.
        constexpr std::size_t BLOCKS = (DESCRIPTION_WIDTH + 15) / 16;
        Block blocks[BLOCKS];
        for (std::size_t i = 0; i < BLOCKS; ++i)
            __builtin_memcpy(&blocks[i], field + (i + 1 < BLOCKS ? 16 * i : DESCRIPTION_WIDTH - 16), 16);
        for (std::size_t i = 0; i < BLOCKS; ++i)
            __builtin_memcpy(colour.description + (i + 1 < BLOCKS ? 16 * i : DESCRIPTION_WIDTH - 16),
                             &blocks[i], 16);
    }
    colour.levels = levels;
    // The record's first line, noted before the count moves on over its four. The state stays at
    // Description with no partial line, just as line-by-line reading leaves it after a record.
    reader.recordLine = reader.lineNumber;
    reader.lineNumber += 4;
    found(context, colour);
    return static_cast<std::size_t>(at - start);
}

// Adds the start of a line to what the reader keeps of it.
void keepLinePart(LogReader &reader, const char *from, const char *to)
{
    const std::size_t count = static_cast<std::size_t>(to - from);
    // What doesn't fit is dropped and the line marked as too long, so the kept part never passes
    // the capacity. The mark stays through further parts, and readLogLine clears it at the line's
    // end.
    const std::size_t room = LOG_LINE_CAPACITY - reader.lineLength;
    if (count > room)
        reader.lineTooLong = true;
    const std::size_t kept = count < room ? count : room;
    for (std::size_t i = 0; i < kept; ++i)
        reader.line[reader.lineLength + i] = from[i];
    reader.lineLength += kept;
}

} // namespace

// Takes the log in blocks cut anywhere, even inside a line: the start of an unfinished line waits
// in the reader for the next call. False means that a fault is set, and later calls then read
// nothing. After the last block finishLog has to be called, or a cut record would go unnoticed.
bool readLogBytes(LogReader &reader, const char *bytes, std::size_t count, RecordFound found, void *context)
{
    const char *at = bytes;
    const char *const end = bytes + count;
    while (at != end && reader.fault == LogFault::None) {
        // Most records are as the log wrote them: those are read whole.
        if (HOSTED && reader.expect == LogReader::Expect::Description && reader.lineLength == 0 &&
            !reader.lineTooLong) {
            // Tried only where a record may start and no part of a line is waiting. Otherwise the
            // bytes here begin in the middle of a line.
            const std::size_t length = readWrittenRecord(reader, at, end, found, context);
            if (length > 0) {
                at += length;
                continue;
            }
        }
        const char *const lineEnd = findLineEnd(at, end);
        // No line end in the rest of the block: it is kept, and the next call or finishLog
        // completes it.
        if (lineEnd == end) {
            keepLinePart(reader, at, end);
            break;
        }
        if (reader.lineLength == 0 && !reader.lineTooLong) {
            // The whole line is in these bytes: read where it is.
            const std::size_t length = static_cast<std::size_t>(lineEnd - at);
            // The flag is set before the call because readLogLine goes by it, and it gets no more
            // than the capacity, as it would from the reader's own buffer.
            reader.lineTooLong = length > LOG_LINE_CAPACITY;
            readLogLine(reader, at, reader.lineTooLong ? LOG_LINE_CAPACITY : length, found, context);
        } else {
            keepLinePart(reader, at, lineEnd);
            readLogLine(reader, reader.line, reader.lineLength, found, context);
        }
        // Counted after the line is read, so that a fault carries the number of its own line.
        ++reader.lineNumber;
        at = lineEnd + 1;
    }
    return reader.fault == LogFault::None;
}

// Ends a log after its last block, and may still hand on a record: a closing apostrophe needs no
// line end behind it. A log of nothing but its first line is valid and has no colours.
bool finishLog(LogReader &reader, RecordFound found, void *context)
{
    if (reader.fault != LogFault::None)
        return false;
    using Expect = LogReader::Expect;
    // A last line without its line end still counts when it reads well; inside a
    // record one that does not is where the file was cut.
    const bool partial = reader.lineLength > 0 || reader.lineTooLong;
    // Noted before the partial line is read, since readLogLine moves the state on. Afterwards it
    // would no longer tell whether that line belonged to a record.
    const bool inRecord = reader.expect == Expect::Levels || reader.expect == Expect::Value ||
                          reader.expect == Expect::RecordEnd;
    if (partial)
        readLogLine(reader, reader.line, reader.lineLength, found, context);
    // A fault in an unfinished line outside a record stands as it is. Inside a record it is
    // replaced below by the more useful message that the file was cut.
    if (reader.fault != LogFault::None && !(partial && inRecord))
        return false;
    // The line number is that of the line to come, so without a partial line the last one read is
    // one less.
    const std::uint32_t lastLine = partial ? reader.lineNumber : reader.lineNumber - 1;
    if (reader.expect == Expect::FirstLine) {
        setFault(reader, LogFault::Empty, 1);
    } else if (reader.fault != LogFault::None || reader.expect != Expect::Description) {
        setFault(reader, LogFault::CutShort, reader.recordLine);
        reader.faultNumber = static_cast<long>(lastLine);
    }
    return reader.fault == LogFault::None;
}

// ---- Writing

namespace {

// A number as formatNumber writes it, less its sign place (a minus sign stays) and its
// trailing space.
std::string_view digitsOf(const NumberText &text)
{
    // " 63 " gives "63" and "-5 " gives "-5". The result points into the text it was given, so
    // that must be a variable that lives as long as the result is used.
    const std::size_t first = text.characters[0] == '-' ? 0 : 1;
    return {text.characters + first, text.length - first - 1};
}

// What fits of `text` (or a number's digits) after a fixed-size text's `length`
// characters; the rest is cut.
template <std::size_t N> void appendCut(char (&buffer)[N], std::size_t &length, std::string_view text)
{
    // Stops storing at N and adds no NUL: the length is the only mark of where the text ends.
    for (const char character : text)
        if (length < N)
            buffer[length++] = character;
}

template <std::size_t N> void appendNumberCut(char (&buffer)[N], std::size_t &length, long number)
{
    const NumberText text = formatNumber(number);
    appendCut(buffer, length, digitsOf(text));
}

constexpr const char *HEX_DIGITS = "0123456789abcdef";

} // namespace

void flush(ExportWriter &writer)
{
    // After a failed write nothing more is sent and the first reason stays. The buffer is emptied
    // all the same, so the format functions need not check each call: they go on to the end, where
    // convert asks once.
    if (writer.length > 0 && !writer.failed &&
        !writer.streams->write(writer.streams->context, writer.buffer, writer.length, writer.reason))
        writer.failed = true;
    writer.length = 0;
}

void put(ExportWriter &writer, char character)
{
    if (writer.length == sizeof writer.buffer)
        flush(writer);
    writer.buffer[writer.length++] = character;
}

void put(ExportWriter &writer, std::string_view text)
{
    if (text.size() <= sizeof writer.buffer - writer.length) {
        // Most pieces are a few bytes: no loop.
        __builtin_memcpy(writer.buffer + writer.length, text.data(), text.size());
        writer.length += text.size();
        return;
    }
    // Fills the buffer, flushes it and goes on, so a text may be longer than the whole buffer.
    while (!text.empty()) {
        if (writer.length == sizeof writer.buffer)
            flush(writer);
        const std::size_t room = sizeof writer.buffer - writer.length;
        const std::size_t count = text.size() < room ? text.size() : room;
        __builtin_memcpy(writer.buffer + writer.length, text.data(), count);
        writer.length += count;
        text.remove_prefix(count);
    }
}

// Returns a place with this many bytes free in one piece. A flush frees the whole buffer and no
// more, so the count must not exceed its size. What is written there counts only after keep, and
// another put in between would write over it.
char *room(ExportWriter &writer, std::size_t count)
{
    if (sizeof writer.buffer - writer.length < count)
        flush(writer);
    return writer.buffer + writer.length;
}

void keep(ExportWriter &writer, char *end)
{
    // The end must come from the last call of room: the length is simply its distance from the
    // start of the buffer.
    writer.length = static_cast<std::size_t>(end - writer.buffer);
}

void putNumber(ExportWriter &writer, long number, std::size_t width)
{
    // 20 digits and a sign at most.
    keep(writer, putDigits(room(writer, width + 21), number, width));
}

void putHex(ExportWriter &writer, std::uint8_t byte)
{
    keep(writer, putHexDigits(room(writer, 2), byte));
}

namespace {

char *putHexColour(char *at, const SavedColour &colour)
{
    at = putHexDigits(at, red8(colour));
    at = putHexDigits(at, green8(colour));
    return putHexDigits(at, blue8(colour));
}

// Four bytes, to be moved as one.
struct Utf8 {
    // Three bytes are enough for the Basic Multilingual Plane, and with the length they make the
    // four that putUtf8 moves.
    char bytes[3];
    std::uint8_t length;
};

// Every CP437 character is in the Basic Multilingual Plane.
constexpr Utf8 encodeUtf8(char32_t code)
{
    // U+00E9 takes the second form: 0xC0 | 3 and 0x80 | 0x29 give C3 A9. U+2588 takes the third
    // and gives E2 96 88.
    if (code < 0x80)
        return {{static_cast<char>(code), 0, 0}, 1};
    if (code < 0x800)
        return {{static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F)), 0}, 2};
    return {{static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
             static_cast<char>(0x80 | (code & 0x3F))},
            3};
}

// Encoded once, at compile time: a large export writes a description a colour.
struct Utf8Table {
    Utf8 characters[256];
};

constexpr Utf8Table makeUtf8Table()
{
    Utf8Table table{};
    for (std::size_t i = 0; i < 256; ++i)
        table.characters[i] = encodeUtf8(CP437_UNICODE[i]);
    return table;
}

constexpr Utf8Table UTF8_OF_CP437 = makeUtf8Table();

const Utf8 &utf8Of(unsigned char character)
{
    return UTF8_OF_CP437.characters[character];
}

// The characters that are themselves in UTF-8, a byte each: most of a description's.
bool printableAscii(unsigned char code)
{
    return code >= 0x20 && code < 0x7F;
}

// All four bytes, whatever its length, in one move: what follows writes over the rest.
char *putUtf8(char *at, const Utf8 &character)
{
    // Writes four bytes even for a character of one, so a caller needs up to three spare bytes
    // behind its last character.
    __builtin_memcpy(at, &character, sizeof character);
    return at + character.length;
}

unsigned char characterAt(const SavedColour &colour, std::size_t index)
{
    // Plain char may be signed: 0x82 would come out as -126 and index in front of the table.
    return static_cast<unsigned char>(colour.description[index]);
}

// ---- GIMP palette. Pillow's reader refuses lines of more than 100 bytes, its line
// end included, so a long description in many-byte characters is cut to fit.

constexpr std::size_t GPL_LINE_LIMIT = 100;
constexpr std::size_t GPL_NUMBERS = 12; // "RRR GGG BBB<TAB>"

void gplOpen(ExportWriter &writer, std::size_t, unsigned)
{
    put(writer, "GIMP Palette\nName: vgamix colours\nColumns: 16\n");
}

void gplColour(ExportWriter &writer, const SavedColour &colour, std::size_t, unsigned)
{
    // The four bytes beyond the limit take what putUtf8 writes past the end of a last, short
    // character.
    char *at = room(writer, GPL_LINE_LIMIT + 4);
    at = putDigits(at, red8(colour), 3);
    *at++ = ' ';
    at = putDigits(at, green8(colour), 3);
    *at++ = ' ';
    at = putDigits(at, blue8(colour), 3);
    if (colour.descriptionLength > 0)
        *at++ = '\t';
    // 100 less the line end and the 12 characters of numbers leaves 87 bytes: 87 ASCII characters,
    // or 29 of three bytes each.
    std::size_t left = GPL_LINE_LIMIT - 1 - GPL_NUMBERS;
    for (std::size_t i = 0; i < colour.descriptionLength; ++i) {
        const Utf8 &character = utf8Of(characterAt(colour, i));
        // The cut falls between characters, so no partial UTF-8 sequence is left. The rest is
        // dropped, even if a later, shorter character would fit.
        if (character.length > left)
            break;
        left -= character.length;
        at = putUtf8(at, character);
    }
    *at++ = '\n';
    keep(writer, at);
}

// Stands in for an open or close function with nothing to write, as convert calls both without a
// test for null.
void nothing(ExportWriter &, std::size_t, unsigned) {}

// ---- Hex list

void hexColour(ExportWriter &writer, const SavedColour &colour, std::size_t, unsigned)
{
    char *const at = putHexColour(room(writer, 7), colour);
    *at = '\n';
    keep(writer, at + 1);
}

// ---- JASC-PAL

void palOpen(ExportWriter &writer, std::size_t count, unsigned)
{
    // The count stands before the colours here, one reason why the records are counted before
    // anything is written.
    put(writer, "JASC-PAL\r\n0100\r\n");
    putNumber(writer, static_cast<long>(count));
    put(writer, "\r\n");
}

void palColour(ExportWriter &writer, const SavedColour &colour, std::size_t, unsigned)
{
    char *at = putDigits(room(writer, 16), red8(colour));
    *at++ = ' ';
    at = putDigits(at, green8(colour));
    *at++ = ' ';
    at = putDigits(at, blue8(colour));
    keep(writer, putText(at, "\r\n"));
}

// ---- C header: the DAC levels, then the PALETTE values. C has no array of no
// entries, so a header of no colours has the count alone.

char *putCComment(char *at, const SavedColour &colour)
{
    if (colour.descriptionLength == 0) {
        *at = '\n';
        return at + 1;
    }
    at = putText(at, " /* ");
    // A space between '*' and '/' either way round: no "*/" ends the comment early and
    // no "/*" starts one in it (which -Wcomment reports).
    char previous = ' ';
    const std::size_t length = colour.descriptionLength;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char code = characterAt(colour, i);
        if (!printableAscii(code)) {
            at = putUtf8(at, utf8Of(code));
            previous = ' ';
            continue;
        }
        const char character = static_cast<char>(code);
        if ((previous == '*' && character == '/') || (previous == '/' && character == '*'))
            *at++ = ' ';
        *at++ = character;
        previous = character;
    }
    return putText(at, " */\n");
}

void cOpen(ExportWriter &writer, std::size_t count, unsigned section)
{
    if (section == 0) {
        put(writer, "/* Colours saved with vgamix, in the order they were saved.\n"
                    "   vgamix_colours: 6-bit VGA DAC levels in the order the DAC takes them (red,\n"
                    "   green, blue); vgamix_palette_values: BASIC PALETTE values, 65536 * blue +\n"
                    "   256 * green + red. */\n"
                    "#ifndef VGAMIX_COLOURS_H\n"
                    "#define VGAMIX_COLOURS_H\n"
                    "\n"
                    "#define VGAMIX_COLOUR_COUNT ");
        putNumber(writer, static_cast<long>(count));
        put(writer, '\n');
        // The count macro is still written, as 0. No array is opened, and cClose closes none for
        // the same count.
        if (count == 0) {
            put(writer,
                "/* No colour is saved: C has no array of no entries, so the arrays are left out. */\n");
            return;
        }
        put(writer, "\nstatic const unsigned char vgamix_colours[VGAMIX_COLOUR_COUNT][3] = {\n");
    } else if (count > 0) {
        put(writer, "\nstatic const long vgamix_palette_values[VGAMIX_COLOUR_COUNT] = {\n");
    }
}

// Every entry ends in a comma, the last too, which a C initialiser allows, so this needs no count
// as pasColour does.
void cColour(ExportWriter &writer, const SavedColour &colour, std::size_t, unsigned section)
{
    char *at = room(writer, 32 + DESCRIPTION_MOST);
    if (section == 0) {
        at = putText(at, "    {");
        at = putDigits(at, colour.levels.red, 2);
        at = putText(at, ", ");
        at = putDigits(at, colour.levels.green, 2);
        at = putText(at, ", ");
        at = putDigits(at, colour.levels.blue, 2);
        at = putText(at, "},");
    } else {
        at = putText(at, "    ");
        at = putDigits(at, paletteValue(colour.levels), 7);
        // The suffix makes the constant a long: values go up to 4144959, more than a 16-bit int
        // holds.
        at = putText(at, "L,");
    }
    keep(writer, putCComment(at, colour));
}

void cClose(ExportWriter &writer, std::size_t count, unsigned section)
{
    if (count > 0)
        put(writer, "};\n");
    // Only the second section ends the header. The #endif belongs to the guard that cOpen began in
    // the first.
    if (section == 1) {
        putCRoutine(writer, count);
        put(writer, "\n#endif\n");
    }
}

// ---- JSON

void jsonOpen(ExportWriter &writer, std::size_t count, unsigned)
{
    put(writer, count == 0 ? "[" : "[\n");
}

void jsonColour(ExportWriter &writer, const SavedColour &colour, std::size_t index, unsigned)
{
    char *at = room(writer, 128 + DESCRIPTION_MOST);
    // The comma goes in front of each object but the first, so the last has none after it, as JSON
    // demands. jsonClose adds the line end that the last object lacks.
    if (index > 0)
        at = putText(at, ",\n");
    at = putText(at, "  {\"description\": \"");
    const std::size_t length = colour.descriptionLength;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char code = characterAt(colour, i);
        if (!printableAscii(code)) {
            at = putUtf8(at, utf8Of(code));
            continue;
        }
        // A quote would end the string and a backslash start an escape: a"b\c is written as
        // a\"b\\c.
        if (code == '"' || code == '\\')
            *at++ = '\\';
        *at++ = static_cast<char>(code);
    }
    at = putText(at, "\", \"blue\": ");
    at = putDigits(at, colour.levels.blue);
    at = putText(at, ", \"green\": ");
    at = putDigits(at, colour.levels.green);
    at = putText(at, ", \"red\": ");
    at = putDigits(at, colour.levels.red);
    at = putText(at, ", \"palette\": ");
    at = putDigits(at, paletteValue(colour.levels));
    at = putText(at, ", \"hex\": \"");
    at = putHexColour(at, colour);
    keep(writer, putText(at, "\"}"));
}

void jsonClose(ExportWriter &writer, std::size_t count, unsigned)
{
    // Matches jsonOpen: no colours give "[]" on one line, otherwise the bracket stands on its own.
    put(writer, count == 0 ? "]\n" : "\n]\n");
}

} // namespace

// ---- The code formats' DAC register table, and the C header's routine, through the
// port macro that the program defines.

std::size_t setCount(std::size_t count)
{
    // 0 stays 0, 3 stays 3 and 20 becomes 15, so the loops in the written routines don't run past
    // the colours or the attributes.
    return count < SET_ATTRIBUTES ? count : SET_ATTRIBUTES;
}

void putRegisterList(ExportWriter &writer)
{
    // Writes the numbers with commas between them and nothing around them, so that the C, NASM and
    // Pascal texts can each put their own brackets or "db" about the list.
    for (std::size_t i = 0; i < ATTRIBUTE_COUNT; ++i) {
        if (i > 0)
            put(writer, ", ");
        putNumber(writer, ATTRIBUTE_DAC_REGISTERS[i]);
    }
}

void putRegisterTableComment(ExportWriter &writer, const CommentStyle &style)
{
    // The table rather than the attribute's own number: the mistake every first
    // program that writes the DAC makes.
    constexpr std::string_view LINES[] = {
        "In mode 12h the BIOS points the 16 attributes at these DAC registers: 0 to 5",
        "at 0 to 5, 6 at 20, 7 at 7 and 8 to 15 at 56 to 63. Code that writes the DAC",
        "itself writes the register an attribute points at: registers 6 and 8 to 15",
        "show on no attribute, so writing those changes nothing on the screen.",
    };
    // The loop has to go by reference: the first and last lines are known by their addresses, and
    // a copy would match neither, leaving the comment without its opening and its close.
    for (const std::string_view &line : LINES) {
        put(writer, &line == LINES ? style.open : style.more);
        put(writer, line);
        if (&line == LINES + std::size(LINES) - 1)
            put(writer, style.close);
        put(writer, style.lineEnd);
    }
}

void putCRoutine(ExportWriter &writer, std::size_t count)
{
    put(writer, "\n");
    putRegisterTableComment(writer, {"/* ", "   ", " */", "\n"});
    put(writer, "static const unsigned char vgamix_dac_registers[16] = {");
    putRegisterList(writer);
    put(writer, "};\n"
                "\n"
                "#define VGAMIX_SET_COUNT ");
    putNumber(writer, static_cast<long>(setCount(count)));
    put(writer, "\n"
                "\n"
                "/* vgamix_set_palette gives attributes 1 to VGAMIX_SET_COUNT (at most 15) the\n"
                "   first colours in mode 12h, through ports 3C8h and 3C9h, where the program\n"
                "   defines VGAMIX_OUTPORT(port, value) before the #include: outportb(port,\n"
                "   value) for Borland and DJGPP, outp(port, value) for Watcom and Microsoft,\n"
                "   outb(value, port) for glibc. */\n"
                "#ifdef VGAMIX_OUTPORT\n"
                "static void vgamix_set_palette(void)\n"
                "{\n");
    // With no colours vgamix_colours was left out, so a loop that names it would not compile. The
    // function itself stays, and a program that calls it still builds.
    if (count == 0) {
        put(writer, "    /* No colour is saved: nothing to set. */\n");
    } else {
        // The registers are indexed by attribute and the colours from 0, hence the - 1: attribute
        // 6 sends colour 5 to register 20.
        put(writer, "    unsigned attribute;\n"
                    "    for (attribute = 1; attribute <= VGAMIX_SET_COUNT; ++attribute) {\n"
                    "        VGAMIX_OUTPORT(0x3C8, vgamix_dac_registers[attribute]);\n"
                    "        VGAMIX_OUTPORT(0x3C9, vgamix_colours[attribute - 1][0]);\n"
                    "        VGAMIX_OUTPORT(0x3C9, vgamix_colours[attribute - 1][1]);\n"
                    "        VGAMIX_OUTPORT(0x3C9, vgamix_colours[attribute - 1][2]);\n"
                    "    }\n");
    }
    put(writer, "}\n"
                "#endif\n");
}

// Each row is what convert needs for one format: a check on the count, or nullptr for none, the
// number of sections, and the functions for a section's start, colours and end. All colours are
// gone through once a section, so the C header, BASIC and Pascal rows ask for 2 to write their two
// lists. The hex and JASC-PAL rows end in false because their lines carry no description.
const ExportFormat EXPORT_FORMATS[EXPORT_FORMAT_COUNT] = {
    {"gpl", "GIMP palette", "colours.gpl", false, nullptr, 1, gplOpen, gplColour, nothing},
    {"hex", "hex list", "colours.hex", false, nullptr, 1, nothing, hexColour, nothing, false},
    {"pal", "JASC-PAL palette", "colours.pal", false, nullptr, 1, palOpen, palColour, nothing, false},
    {"c", "C header", "colours.h", false, nullptr, 2, cOpen, cColour, cClose},
    {"json", "JSON", "colours.json", false, nullptr, 1, jsonOpen, jsonColour, jsonClose},
    {"bas", "BASIC program", "colours.bas", false, codeFormatRefuses, 2, basOpen, basColour, basClose},
    {"asm", "NASM include file", "colours.asm", false, codeFormatRefuses, 1, asmOpen, asmColour, asmClose},
    {"pas", "Pascal unit", "vgacolrs.pas", false, codeFormatRefuses, 2, pasOpen, pasColour, pasClose},
    {"dac", "raw DAC palette", "colours.dac", true, codeFormatRefuses, 1, nothing, dacColour, nothing, false},
    {"png", "PNG palette strip", "colours.png", true, pngRefuses, PNG_SECTIONS, pngOpen, pngColour, pngClose,
     false},
};

// The name must match in full and in lower case as the table has it. An unknown one gives nullptr,
// which the caller has to test for.
const ExportFormat *findExportFormat(std::string_view name)
{
    for (const ExportFormat &format : EXPORT_FORMATS)
        if (name == format.name)
            return &format;
    return nullptr;
}

// ---- Converting

namespace {

void append(ExportProblem &problem, std::string_view text)
{
    appendCut(problem.what, problem.length, text);
}

void appendNumber(ExportProblem &problem, long number)
{
    appendNumberCut(problem.what, problem.length, number);
}

} // namespace

void appendProblemText(ExportProblem &problem, std::string_view text)
{
    append(problem, text);
}

void appendProblemNumber(ExportProblem &problem, long number)
{
    appendNumber(problem, number);
}

void describeLogFault(const LogReader &reader, ExportProblem &problem)
{
    // Adds the message only: readLog sets the kind, the log's name and the line. The channel and
    // the numbers in the reader mean something only for the faults that set them, so each case
    // uses just its own.
    switch (reader.fault) {
    case LogFault::None:
        break;
    case LogFault::Empty:
        append(problem, "not a colour log: the file is empty");
        break;
    case LogFault::NotALog:
        append(problem, "not a colour log: it does not begin with a line of one apostrophe (')");
        break;
    case LogFault::StrayLine:
        append(problem, "stray line: a record of the log begins with \"'  DESCRIPTION: \"");
        break;
    case LogFault::LongDescription:
        append(problem, "the description is longer than ");
        appendNumber(problem, DESCRIPTION_WIDTH);
        append(problem, " characters");
        break;
    case LogFault::BadLevels:
        append(problem, "expected the record's levels, \"'  BLUE = b   GREEN = g   RED = r\"");
        break;
    case LogFault::LevelOutOfRange:
        append(problem, reader.faultChannel);
        append(problem, " = ");
        appendNumber(problem, reader.faultNumber);
        append(problem, " is no level: levels are 0 to 63");
        break;
    case LogFault::BadPalette:
        append(problem, "expected the record's \"'  PALETTE <attribute>, value\"");
        break;
    case LogFault::WrongPalette:
        append(problem, "the PALETTE value ");
        appendNumber(problem, reader.faultNumber);
        append(problem, " is not that of the levels above, ");
        appendNumber(problem, reader.faultExpected);
        break;
    case LogFault::MissingRecordEnd:
        append(problem, "expected the line of one apostrophe (') that ends the record");
        break;
    case LogFault::CutShort:
        append(problem, "the record is cut short: the file ends after line ");
        appendNumber(problem, reader.faultNumber);
        break;
    }
}

namespace {

// Missing comes back only when the caller allows it, and leaves the problem untouched. Failed
// means that the problem is filled in.
enum class LogRead { Read, Missing, Failed };

// Logs are read in blocks this large: a log of a few hundred thousand records is read
// through in as many calls as the disk needs, not one for every few records.
char readBlock[EXPORT_READ_BLOCK];

// Reads one log through, handing its records to `found`.
LogRead readLog(const ExportStreams &streams, const char *name, bool skipMissing, RecordFound found,
                void *context, ExportProblem &problem, bool keepDescriptions = true)
{
    bool missing = false;
    const char *reason = "";
    // A log that did not open is not closed either, so both returns below leave without a close.
    if (!streams.open(streams.context, name, missing, reason)) {
        if (missing && skipMissing)
            return LogRead::Missing;
        problem.kind = ExportProblem::Kind::Log;
        problem.log = name;
        problem.line = 1;
        append(problem, "cannot be read: ");
        append(problem, reason);
        return LogRead::Failed;
    }
    // A new reader for each log: every one must begin with its own first line, and no record can
    // run from one file into the next.
    LogReader reader;
    reader.keepDescriptions = keepDescriptions;
    bool ok = true;
    for (;;) {
        // All readings share this one block, so a callback must not start another while its record
        // is being handled.
        const long got = streams.read(streams.context, readBlock, sizeof readBlock, reason);
        if (got < 0) {
            streams.close(streams.context);
            problem.kind = ExportProblem::Kind::Log;
            problem.log = name;
            problem.line = reader.lineNumber;
            append(problem, "cannot be read: ");
            append(problem, reason);
            return LogRead::Failed;
        }
        if (got == 0)
            break;
        ok = readLogBytes(reader, readBlock, static_cast<std::size_t>(got), found, context);
        if (!ok)
            break;
    }
    streams.close(streams.context);
    // An end check after a fault would add nothing, so it is made only when every block was read
    // well.
    if (ok)
        ok = finishLog(reader, found, context);
    if (ok)
        return LogRead::Read;
    problem.kind = ExportProblem::Kind::Log;
    problem.log = name;
    problem.line = reader.faultLine;
    describeLogFault(reader, problem);
    return LogRead::Failed;
}

// ---- The temporary file: each record as its levels (red, green, blue), the length of
// its description, then the description's bytes.

constexpr std::size_t SCRATCH_RECORD_MOST = 4 + DESCRIPTION_WIDTH;
// A record must fit an empty output buffer for checkColour, and a block for replayScratch, which
// waits until it has a whole one.
static_assert(EXPORT_WRITE_BLOCK >= SCRATCH_RECORD_MOST && EXPORT_READ_BLOCK >= SCRATCH_RECORD_MOST);

// What the checking reading keeps: the count, and the records for the temporary file,
// gathered in the output's buffer, which holds nothing yet.
struct Checking {
    // The address of this struct travels through the reader as the callback's context, and the
    // counts go on from one log to the next.
    const ExportStreams *streams;
    ExportWriter *scratch; // nullptr: the count alone
    bool describes;        // false: the levels alone
    std::size_t count;
    bool failed;
    const char *reason;
};

void flushScratch(Checking &checking)
{
    // Works as flush does, but towards the temporary file: the first failure and its reason are
    // kept, and the buffer is emptied either way. convert looks at the failure once the logs are
    // read.
    ExportWriter &buffer = *checking.scratch;
    if (buffer.length > 0 && !checking.failed &&
        !checking.streams->writeScratch(checking.streams->context, buffer.buffer, buffer.length,
                                        checking.reason))
        checking.failed = true;
    buffer.length = 0;
}

void checkColour(void *context, const SavedColour &colour)
{
    Checking &checking = *static_cast<Checking *>(context);
    ++checking.count;
    if (checking.scratch == nullptr)
        return;
    ExportWriter &buffer = *checking.scratch;
    if (sizeof buffer.buffer - buffer.length < SCRATCH_RECORD_MOST)
        flushScratch(checking);
    char *const at = buffer.buffer + buffer.length;
    // Levels of 63 at most fit a byte. Red 63, green 23, blue 63 and the description "pink" take 8
    // bytes: 3F 17 3F 04 and the four letters.
    at[0] = static_cast<char>(colour.levels.red);
    at[1] = static_cast<char>(colour.levels.green);
    at[2] = static_cast<char>(colour.levels.blue);
    // Without descriptions the length is 0 and no text is copied, as the reader was told not to
    // keep it.
    const std::size_t length = checking.describes ? colour.descriptionLength : 0;
    at[3] = static_cast<char>(length);
    __builtin_memcpy(at + 4, colour.description, length);
    buffer.length += 4 + length;
}

void scratchProblem(ExportProblem &problem, const char *reason)
{
    problem.kind = ExportProblem::Kind::Scratch;
    append(problem, "a temporary file: ");
    append(problem, reason);
}

struct Section {
    const ExportFormat *format;
    ExportWriter *writer;
    unsigned section;
    std::size_t index; // of the next colour
    std::size_t left;  // the colours the checking read counted, not yet written
};

void writeColour(void *context, const SavedColour &colour)
{
    Section &section = *static_cast<Section *>(context);
    // What was saved since the check waits for the next export.
    if (section.left == 0)
        return;
    // Counts down from the checked number. What is left when the records run out tells convert
    // that the logs have become shorter.
    --section.left;
    section.format->colour(*section.writer, colour, section.index++, section.section);
}

// The records of the temporary file, through `writeColour`.
bool replayScratch(const ExportStreams &streams, Section &section, ExportProblem &problem)
{
    const char *reason = "";
    // Each section goes through the file from its start again.
    if (!streams.rewindScratch(streams.context, reason)) {
        scratchProblem(problem, reason);
        return false;
    }
    SavedColour colour;
    // The bytes from at up to have are read from the file but not yet used.
    std::size_t have = 0;
    std::size_t at = 0;
    bool end = false;
    for (;;) {
        // A whole record in the block, unless the file ends first.
        if (have - at < SCRATCH_RECORD_MOST && !end) {
            // The rest of the last block moves to the front to make room for more. The two ranges
            // may overlap, so this can't be a plain memcpy.
            __builtin_memmove(readBlock, readBlock + at, have - at);
            have -= at;
            at = 0;
            // One read may bring less than a record, so reading goes on until a whole one is there
            // or the file ends.
            while (have < SCRATCH_RECORD_MOST && !end) {
                const long got =
                    streams.readScratch(streams.context, readBlock + have, sizeof readBlock - have, reason);
                if (got < 0) {
                    scratchProblem(problem, reason);
                    return false;
                }
                end = got == 0;
                have += static_cast<std::size_t>(got);
            }
        }
        // Reached with nothing left only when the file has ended just behind a record, which is
        // the proper end.
        if (at == have)
            return true;
        const unsigned char *const record = reinterpret_cast<const unsigned char *>(readBlock + at);
        // With fewer than four bytes there is no length to read. The impossible length makes the
        // test below report the file as cut short.
        const std::size_t length = have - at < 4 ? DESCRIPTION_WIDTH + 1 : record[3];
        if (length > DESCRIPTION_WIDTH || have - at < 4 + length) {
            scratchProblem(problem, "cut short");
            return false;
        }
        colour.levels.red = record[0];
        colour.levels.green = record[1];
        colour.levels.blue = record[2];
        colour.descriptionLength = length;
        // The whole field where the block has it: a copy of known size, no call.
        if (at + SCRATCH_RECORD_MOST <= sizeof readBlock)
            __builtin_memcpy(colour.description, record + 4, DESCRIPTION_WIDTH);
        else
            __builtin_memcpy(colour.description, record + 4, length);
        // Moves by the record's true size, not by the field copied above, which may have taken in
        // bytes of the next record.
        at += 4 + length;
        writeColour(&section, colour);
    }
}

} // namespace

namespace {

// The conversion, with the temporary file open or without one.
bool convert(const ExportFormat &format, const char *const *logs, std::size_t logCount, bool skipMissing,
             const ExportStreams &streams, bool scratch, ExportProblem &problem)
{
    // Static: a home's stack need not hold the buffer.
    static ExportWriter writer;
    // The writer outlives the call, so what an earlier export left in it, a failure above all, has
    // to be cleared.
    writer.streams = &streams;
    writer.length = 0;
    writer.failed = false;
    writer.reason = "";

    Checking checking{&streams, scratch ? &writer : nullptr, format.describes, 0, false, ""};
    std::size_t found = 0;
    for (std::size_t i = 0; i < logCount; ++i) {
        // A missing log may be skipped unless it is the last and none was found before it. Of two
        // missing logs the second is therefore reported, while a missing second after a good first
        // is passed over.
        const bool last = found == 0 && i + 1 == logCount;
        switch (readLog(streams, logs[i], skipMissing && !last, checkColour, &checking, problem,
                        scratch && format.describes)) {
        case LogRead::Failed:
            return false;
        case LogRead::Missing:
            break;
        case LogRead::Read:
            ++found;
            break;
        }
    }
    const std::size_t count = checking.count;
    if (scratch) {
        // Must come before the first open: the same buffer serves the output next, and records
        // still in it would end up in the exported file.
        flushScratch(checking);
        if (checking.failed) {
            scratchProblem(problem, checking.reason);
            return false;
        }
    }

    // Asked once the count is known and before the format has written anything, so a refusal
    // leaves no half-made output.
    if (format.refuse != nullptr) {
        if (const char *refused = format.refuse(count)) {
            problem.kind = ExportProblem::Kind::Refused;
            append(problem, refused);
            return false;
        }
    }

    for (unsigned number = 0; number < format.sections; ++number) {
        // Cleared for each section, as open may set it. Such a section is closed straight away,
        // without going through the records for nothing.
        writer.colourless = false;
        format.open(writer, count, number);
        if (writer.colourless) {
            format.close(writer, count, number);
            continue;
        }
        Section section{&format, &writer, number, 0, count};
        if (scratch && count > 0) {
            if (!replayScratch(streams, section, problem))
                return false;
        } else {
            // Without a temporary file the logs are read and checked again for each section. One
            // that has vanished is skipped if that is allowed, and its colours then show up as
            // missing just below.
            for (std::size_t i = 0; i < logCount && count > 0; ++i)
                if (readLog(streams, logs[i], skipMissing, writeColour, &section, problem) == LogRead::Failed)
                    return false;
        }
        // The heading may already have promised the full count, so fewer colours would make a
        // wrong file. More than were counted is no fault: writeColour leaves them out.
        if (section.left > 0) {
            problem.kind = ExportProblem::Kind::Changed;
            append(problem, "the logs changed while they were read: export again");
            return false;
        }
        format.close(writer, count, number);
    }
    // Failed writes have been passed over in silence up to here, so this last flush must come
    // before the question.
    flush(writer);
    if (writer.failed) {
        problem.kind = ExportProblem::Kind::Output;
        append(problem, writer.reason);
        return false;
    }
    return true;
}

} // namespace

bool exportSavedColours(const ExportFormat &format, const char *const *logs, std::size_t logCount,
                        bool skipMissing, const ExportStreams &streams, ExportProblem &problem)
{
    problem = ExportProblem{};
    const char *reason = "";
    // No temporary file is no error: the reason is dropped and the logs are read again instead,
    // which is slower but gives the same output.
    const bool scratch =
        HOSTED && streams.openScratch != nullptr && streams.openScratch(streams.context, reason);
    const bool converted = convert(format, logs, logCount, skipMissing, streams, scratch, problem);
    // convert returns here from every outcome, so the file is closed after a failure too.
    if (scratch)
        streams.closeScratch(streams.context);
    return converted;
}

namespace {

struct LastColour {
    SavedColour colour;
    bool found = false;
};

void keepLast(void *context, const SavedColour &colour)
{
    LastColour &last = *static_cast<LastColour *>(context);
    // A copy, since the reader uses its colour again for the next record.
    last.colour = colour;
    last.found = true;
}

void appendTo(ColourTextLine &line, std::string_view text)
{
    appendCut(line.text, line.length, text);
}

void appendNumberTo(ColourTextLine &line, long number)
{
    appendNumberCut(line.text, line.length, number);
}

} // namespace

// Reads all the logs in the order given, so the result comes from the last log that holds a
// record: a later log without colours leaves the earlier one's standing. A fault in any log fails
// the search, even if a colour was already found.
bool findLastSavedColour(const char *const *logs, std::size_t logCount, bool skipMissing,
                         const ExportStreams &streams, SavedColour &colour, ExportProblem &problem)
{
    problem = ExportProblem{};
    LastColour last;
    std::size_t found = 0;
    for (std::size_t i = 0; i < logCount; ++i) {
        // The rule convert has for missing logs: one may be absent, but not all of them.
        const bool only = found == 0 && i + 1 == logCount;
        switch (readLog(streams, logs[i], skipMissing && !only, keepLast, &last, problem)) {
        case LogRead::Failed:
            return false;
        case LogRead::Missing:
            break;
        case LogRead::Read:
            ++found;
            break;
        }
    }
    if (!last.found) {
        problem.kind = ExportProblem::Kind::Refused;
        append(problem, "no colour is saved yet");
        return false;
    }
    // Set only on success, so the caller's colour is unchanged after a failure.
    colour = last.colour;
    return true;
}

ColourTextLine colourText(const SavedColour &colour, ColourText kind)
{
    ColourTextLine line;
    switch (kind) {
    case ColourText::PaletteLine:
        appendTo(line, "PALETTE <attribute>, ");
        appendNumberTo(line, paletteValue(colour.levels));
        break;
    case ColourText::Hex: {
        appendTo(line, "#");
        // Uses the 8-bit values: levels 63, 23 and 63 are 255, 93 and 255, which gives "#ff5dff".
        // The high four bits of each come first.
        for (const std::uint8_t level : {red8(colour), green8(colour), blue8(colour)}) {
            const char digits[2] = {HEX_DIGITS[level >> 4], HEX_DIGITS[level & 0x0F]};
            appendTo(line, std::string_view(digits, 2));
        }
        break;
    }
    // Here the 6-bit levels go out as they are, red first, so the same colour reads "{63, 23,
    // 63}".
    case ColourText::CTriple:
        appendTo(line, "{");
        appendNumberTo(line, colour.levels.red);
        appendTo(line, ", ");
        appendNumberTo(line, colour.levels.green);
        appendTo(line, ", ");
        appendNumberTo(line, colour.levels.blue);
        appendTo(line, "}");
        break;
    }
    return line;
}

void describeExportProblem(const ExportProblem &problem, std::string_view outputName,
                           void (*print)(void *context, std::string_view text), void *context)
{
    switch (problem.kind) {
    case ExportProblem::Kind::Log: {
        // Gives the form "name:line: message" that compilers use. The line's text needs a variable
        // of its own, as digitsOf returns a view into it.
        print(context, problem.log);
        print(context, ":");
        const NumberText line = formatNumber(problem.line);
        print(context, digitsOf(line));
        print(context, ": ");
        break;
    }
    case ExportProblem::Kind::Output:
        print(context, outputName);
        print(context, ": ");
        break;
    // These belong to no one log or output, so their message stands without a name before it.
    case ExportProblem::Kind::None:
    case ExportProblem::Kind::Changed:
    case ExportProblem::Kind::Refused:
    case ExportProblem::Kind::Scratch:
        break;
    }
    print(context, problem.text());
}
