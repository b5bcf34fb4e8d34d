/*
 * Reads colours out of palette files, PNG images, JSON and colour logs, and hands each one to a
 * receiver as levels, the 8-bit original and a code page 437 description. importPalette opens the
 * input and fills one block; typeOf judges that block without consuming it, and the reader for the
 * type then starts from the same bytes. The readers share one Import: the byte source, the problem
 * that fault() fills, and a stop flag set when the receiver returns false. Text types hand colours
 * on while reading, so a fault can follow colours already delivered; a PNG is checked up to its
 * IEND first.
 */
#include "colourlog/colour_import.h"

#include "platform/pc.h"
#include "platform/shared/cp437/cp437.h"

const PaletteTypeName PALETTE_TYPES[PALETTE_TYPE_COUNT] = {
    {PaletteType::Gpl, "gpl", "GIMP palette"},
    {PaletteType::Pal, "pal", "JASC-PAL palette"},
    {PaletteType::Hex, "hex", "hex list, one rrggbb a line"},
    {PaletteType::PaintNet, "txt", "Paint.NET palette, one AARRGGBB a line"},
    {PaletteType::Png, "png", "PNG image: its palette, or its colours (at most 256)"},
    {PaletteType::Json, "json", "vgamix JSON"},
    {PaletteType::Log, "log", "colour log (COLORS.TXT, COLORS.BAK)"},
};

// The largest difference of the three channels between the colour the levels show and the
// original, not their sum: channels that are off by 0, 2 and 1 give 2. The levels index LEVEL_8BIT
// directly, so they must already be in range.
int ImportedColour::distance() const
{
    const int shown[CHANNEL_COUNT] = {LEVEL_8BIT[static_cast<std::size_t>(saved.levels.red)],
                                      LEVEL_8BIT[static_cast<std::size_t>(saved.levels.green)],
                                      LEVEL_8BIT[static_cast<std::size_t>(saved.levels.blue)]};
    const int original[CHANNEL_COUNT] = {red, green, blue};
    int largest = 0;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        const int difference = shown[channel] > original[channel] ? shown[channel] - original[channel]
                                                                  : original[channel] - shown[channel];
        if (difference > largest)
            largest = difference;
    }
    return largest;
}

namespace {

// ---- The file, a byte at a time, with the line of the byte that comes next.

constexpr std::size_t CHUNK = 512;

// A pull reader over the open stream. The unread bytes are those from `at` up to `have`; when the
// two meet, the next peek() fetches another block.
struct Source {
    const ExportStreams *streams;
    // Also the window that typeOf sees: whatever tells the type has to lie within these first 512
    // bytes.
    char buffer[CHUNK];
    std::size_t at;
    std::size_t have;
    // Set at the end of the file and at a failed read alike, so the readers see a plain end in
    // both cases; `failure` tells them apart afterwards.
    bool ended;
    const char *failure; // why a read failed, or nullptr
    // Advanced by get() when it passes a line feed. The log reader takes whole blocks past get()
    // and counts its lines itself.
    std::uint32_t line;

    // Replaces the block, so it may only be called when no byte in it is unread. After the end it
    // keeps returning false without touching the stream again.
    bool fill()
    {
        if (ended)
            return false;
        // Both are cleared before the read, so that after an end or a failure `at == have` still
        // holds and peek() goes on giving -1.
        at = 0;
        have = 0;
        const char *reason = "";
        const long got = streams->read(streams->context, buffer, sizeof buffer, reason);
        if (got <= 0) {
            ended = true;
            if (got < 0)
                failure = reason;
            return false;
        }
        have = static_cast<std::size_t>(got);
        return true;
    }

    int peek()
    {
        if (at == have && !fill())
            return -1;
        // Through unsigned char, so that a byte of 0xFF comes out as 255 and is not taken for the
        // -1 of the end.
        return static_cast<unsigned char>(buffer[at]);
    }

    // Takes the byte that peek() shows. Once a line feed is taken, `line` is already that of the
    // next line, which matters to callers that report a fault just after it.
    int get()
    {
        const int byte = peek();
        if (byte >= 0) {
            ++at;
            if (byte == '\n')
                ++line;
        }
        return byte;
    }
};

// The first bytes of the file, as many as the buffer holds: what the type is told by.
void fillStart(Source &source)
{
    source.fill();
    // A stream may give fewer bytes than asked for, so the reads go on until the block is full or
    // the file ends. `at` stays 0: the reader that follows gets these bytes again, and a pipe need
    // not be rewound.
    while (!source.ended && source.have < sizeof source.buffer) {
        const char *reason = "";
        const long got = source.streams->read(source.streams->context, source.buffer + source.have,
                                              sizeof source.buffer - source.have, reason);
        if (got <= 0) {
            source.ended = true;
            if (got < 0)
                source.failure = reason;
        } else {
            source.have += static_cast<std::size_t>(got);
        }
    }
}

// ---- An import in progress.

struct Import {
    // Only the pointer is kept, and faults pass it on in the problem's `log`: the name must live
    // as long as the caller uses the problem.
    const char *name;
    Source source;
    ColourImported found;
    void *context;
    // Holds the text of a fault in its own member `problem`, hence the `problem->problem`
    // throughout.
    ImportProblem *problem;
    bool stopped; // the receiver has what it wanted
};

void append(ExportProblem &problem, std::string_view text)
{
    appendProblemText(problem, text);
}

void appendNumber(ExportProblem &problem, long number)
{
    appendProblemNumber(problem, number);
}

// Marks the fault at `line`; its text follows by append. Always false, for returning.
bool fault(Import &import, std::uint32_t line, std::string_view what)
{
    // The text is appended and not replaced, so this relies on importPalette having emptied the
    // problem and on a reader returning at its first fault.
    ExportProblem &problem = import.problem->problem;
    problem.kind = ExportProblem::Kind::Log;
    problem.log = import.name;
    problem.line = line;
    append(problem, what);
    return false;
}

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Hands on a colour with its levels and description as they are.
bool hand(Import &import, ImportedColour &colour)
{
    SavedColour &saved = colour.saved;
    // The padding goes first, so a description of spaces alone counts as empty below.
    while (saved.descriptionLength > 0 && saved.description[saved.descriptionLength - 1] == ' ')
        --saved.descriptionLength;
    // A colour without a name is named by its original 8-bit value, not by what its levels show:
    // 255, 93, 255 becomes "#ff5dff". That takes seven characters of the description.
    if (saved.descriptionLength == 0) {
        const std::uint8_t channels[3] = {colour.red, colour.green, colour.blue};
        saved.description[saved.descriptionLength++] = '#';
        for (const std::uint8_t channel : channels) {
            saved.description[saved.descriptionLength++] = HEX_DIGITS[channel >> 4];
            saved.description[saved.descriptionLength++] = HEX_DIGITS[channel & 0x0F];
        }
    }
    // A receiver that has enough is no fault: the result stays true, and the readers' loops end by
    // testing `stopped`.
    if (!import.found(import.context, colour))
        import.stopped = true;
    return true;
}

// The colour with its name in UTF-8, by the rule of typed text.
bool handNamed(Import &import, ImportedColour &colour, std::string_view name)
{
    // One sequence at a time, as a paste is typed: what is dropped takes no room.
    SavedColour &saved = colour.saved;
    std::size_t position = 0;
    // Counts converted characters, not UTF-8 bytes, against the width; what is left of a longer
    // name is dropped.
    while (position < name.size() && saved.descriptionLength < DESCRIPTION_WIDTH) {
        std::size_t next = position + 1;
        // Continuation bytes have the form 10xxxxxx, so this extends the sequence to the next lead
        // byte: C3 A9 goes to the conversion as one piece. A stray continuation byte at the front
        // is passed as a piece of its own and cannot stall the loop.
        while (next < name.size() && (static_cast<unsigned char>(name[next]) & 0xC0) == 0x80)
            ++next;
        char character;
        // Room for one character is given, and the piece counts only when it yields exactly one
        // that can be printed. Otherwise nothing is stored and the loop moves on.
        if (typedUtf8ToCp437(std::string_view(name.data() + position, next - position), &character, 1) == 1 &&
            isPrintableCp437(static_cast<unsigned char>(character)))
            saved.description[saved.descriptionLength++] = character;
        position = next;
    }
    // Leading blanks of a name count, as typed; a name of blanks alone is none.
    return hand(import, colour);
}

// An 8-bit colour: the nearest levels.
bool handColour(Import &import, long red, long green, long blue, std::string_view name)
{
    ImportedColour colour;
    // The casts would wrap a larger number, so callers pass 0 to 255 only: readTriple checks its
    // values, the hex readers mask with 0xFF and the PNG table holds bytes.
    colour.red = static_cast<std::uint8_t>(red);
    colour.green = static_cast<std::uint8_t>(green);
    colour.blue = static_cast<std::uint8_t>(blue);
    colour.saved.levels.red = nearestLevel(colour.red);
    colour.saved.levels.green = nearestLevel(colour.green);
    colour.saved.levels.blue = nearestLevel(colour.blue);
    return handNamed(import, colour, name);
}

// Levels as they are, the original the 8-bit colour they show.
ImportedColour levelledColour(const ColourState &levels)
{
    ImportedColour colour;
    colour.saved.levels = levels;
    // The original is set to what the levels show, so distance() is 0 for such a colour. The
    // levels are used as indexes and must have been range-checked: the log reader and Json::colour
    // do so before they come here.
    colour.red = LEVEL_8BIT[static_cast<std::size_t>(levels.red)];
    colour.green = LEVEL_8BIT[static_cast<std::size_t>(levels.green)];
    colour.blue = LEVEL_8BIT[static_cast<std::size_t>(levels.blue)];
    return colour;
}

// ---- Lines, for the types of text.

constexpr std::size_t LINE_CAPACITY = 320;

struct Line {
    // Not terminated by a zero: the text is valid only up to `length`.
    char text[LINE_CAPACITY];
    std::size_t length;
    std::uint32_t number;
};

// The next line without its line end and trailing blanks (a longer one keeps its
// start); false at the end of the file.
bool nextLine(Source &source, Line &line)
{
    line.length = 0;
    // Taken before the first get(), which would already have moved on to the next line when this
    // one is empty.
    line.number = source.line;
    int byte = source.get();
    // No byte at all means the end, so a file that closes with a line feed gives no extra empty
    // line, while a last line without one is still returned.
    if (byte < 0)
        return false;
    for (; byte >= 0 && byte != '\n'; byte = source.get())
        if (line.length < LINE_CAPACITY)
            line.text[line.length++] = static_cast<char>(byte);
    // A byte order mark before the first line, as some Windows editors write it.
    if (line.number == 1 && line.length >= 3 && std::string_view(line.text, 3) == "\xEF\xBB\xBF") {
        // The three bytes of the mark are closed up, since the readers compare the first line as a
        // whole: with them in front, "JASC-PAL" would not be recognised. typeOf skips the mark for
        // itself, as it looks at the raw block.
        for (std::size_t i = 3; i < line.length; ++i)
            line.text[i - 3] = line.text[i];
        line.length -= 3;
    }
    while (line.length > 0 && (line.text[line.length - 1] == '\r' || line.text[line.length - 1] == ' ' ||
                               line.text[line.length - 1] == '\t'))
        --line.length;
    return true;
}

// A position inside a Line, by pointers into its text: the Line must outlive the cursor and must
// not be refilled while the cursor is in use.
struct Cursor {
    const char *at;
    const char *end;

    explicit Cursor(const Line &line) : at(line.text), end(line.text + line.length) {}

    bool done() const { return at == end; }
    bool blank() const { return at != end && (*at == ' ' || *at == '\t'); }
    void skipBlanks()
    {
        while (blank())
            ++at;
    }
    // Moves on only when the word matches, so several words can be tried in turn at the same
    // place.
    bool take(std::string_view word)
    {
        if (static_cast<std::size_t>(end - at) < word.size() || std::string_view(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }
    // Takes decimal digits without a sign. The value stops growing at nine digits, so it fits a
    // 32-bit long, yet the remaining digits are consumed: 99999999999 gives 999999999, which the
    // range check after it still refuses.
    bool number(long &value)
    {
        if (at == end || *at < '0' || *at > '9')
            return false;
        value = 0;
        for (; at != end && *at >= '0' && *at <= '9'; ++at)
            if (value < 100000000L)
                value = value * 10 + (*at - '0');
        return true;
    }
    // `count` hex digits as one number.
    bool hex(std::size_t count, std::uint32_t &value)
    {
        // A line that is too short or holds another character leaves the cursor where it was. More
        // digits than `count` are left over for the caller's done() to find: six wanted of
        // "1234567" leave the "7". At most eight fit the value.
        if (static_cast<std::size_t>(end - at) < count)
            return false;
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = at[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        at += count;
        return true;
    }
};

bool isLine(const Line &line, std::string_view text)
{
    return std::string_view(line.text, line.length) == text;
}

// "R G B", each 0 to 255; false with the fault.
bool readTriple(Import &import, Cursor &cursor, const Line &line, long (&rgb)[3], const char *shape)
{
    constexpr const char *NAMES[3] = {"red", "green", "blue"};
    for (int channel = 0; channel < 3; ++channel) {
        // A blank is required between the numbers but not before the first one. The cursor ends
        // right after blue, and the caller judges what follows there.
        if (channel > 0 && !cursor.blank())
            return fault(import, line.number, shape);
        cursor.skipBlanks();
        if (!cursor.number(rgb[channel]))
            return fault(import, line.number, shape);
    }
    // The range is checked only after all three numbers are read, so a line of the wrong shape is
    // reported as such even if its first number is too large as well: "300 x" gives the shape,
    // "300 0 0" gives red.
    for (int channel = 0; channel < 3; ++channel) {
        if (rgb[channel] > 255) {
            // The channel's name opens the text and the pieces after it complete the sentence, as
            // in "red 300 is no 8-bit value: values are 0 to 255".
            fault(import, line.number, NAMES[channel]);
            ExportProblem &problem = import.problem->problem;
            append(problem, " ");
            appendNumber(problem, rgb[channel]);
            append(problem, " is no 8-bit value: values are 0 to 255");
            return false;
        }
    }
    return true;
}

// ---- GIMP palette: "GIMP Palette", a Name and Columns perhaps, comments after #, and a
// line "R G B name" a colour, the name after a tab (our own export) or blanks.

bool readGpl(Import &import)
{
    Line line;
    if (!nextLine(import.source, line) || !isLine(line, "GIMP Palette"))
        return fault(import, 1, "not a GIMP palette: it does not begin with \"GIMP Palette\"");
    while (!import.stopped && nextLine(import.source, line)) {
        Cursor cursor(line);
        cursor.skipBlanks();
        // Such lines are passed over anywhere in the file, not just at its head. What take()
        // consumed does not matter, as each line gets a new cursor.
        if (cursor.done() || *cursor.at == '#' || cursor.take("Name:") || cursor.take("Columns:"))
            continue;
        long rgb[3];
        constexpr const char *SHAPE = "expected a colour, \"R G B name\"";
        if (!readTriple(import, cursor, line, rgb, SHAPE))
            return false;
        // Exactly one tab is taken, so blanks after it belong to the name; before a name set off
        // by spaces the whole run is skipped. The tab has to be tested first, since blank() is
        // true for it too.
        if (!cursor.done() && *cursor.at == '\t')
            ++cursor.at;
        else if (!cursor.done() && !cursor.blank())
            return fault(import, line.number, SHAPE);
        else
            cursor.skipBlanks();
        handColour(import, rgb[0], rgb[1], rgb[2],
                   std::string_view(cursor.at, static_cast<std::size_t>(cursor.end - cursor.at)));
    }
    return true;
}

// ---- JASC-PAL: "JASC-PAL", "0100", the number of colours, a line "R G B" a colour.

bool readPal(Import &import)
{
    Line line;
    if (!nextLine(import.source, line) || !isLine(line, "JASC-PAL"))
        return fault(import, 1, "not a JASC-PAL palette: it does not begin with \"JASC-PAL\"");
    if (!nextLine(import.source, line) || !isLine(line, "0100"))
        return fault(import, 2, "expected the version of JASC-PAL, 0100");
    long count = 0;
    bool counted = nextLine(import.source, line);
    // The line must be the number and nothing else. The count is only compared with the colours
    // that come; no memory is reserved by it.
    if (counted) {
        Cursor cursor(line);
        counted = cursor.number(count) && cursor.done();
    }
    if (!counted)
        return fault(import, 3, "expected the number of colours");
    long read = 0;
    // The last line read, for the fault about missing colours; 3 stands until a line follows the
    // count.
    std::uint32_t last = 3;
    while (!import.stopped && nextLine(import.source, line)) {
        last = line.number;
        Cursor cursor(line);
        cursor.skipBlanks();
        if (cursor.done())
            continue;
        // Tested before the line is parsed, so anything but a blank line after the last promised
        // colour is reported as one too many. With a count of 0 that is the first such line.
        if (read == count) {
            fault(import, line.number, "more colours than line 3 gives, ");
            appendNumber(import.problem->problem, count);
            return false;
        }
        long rgb[3];
        constexpr const char *SHAPE = "expected a colour, \"R G B\"";
        if (!readTriple(import, cursor, line, rgb, SHAPE))
            return false;
        if (!cursor.done())
            return fault(import, line.number, SHAPE);
        ++read;
        handColour(import, rgb[0], rgb[1], rgb[2], {});
    }
    // A receiver that stopped early leaves `read` below the count without a fault. A file that
    // gives 16 and holds 15 colours ends here, after those 15 have been handed on.
    if (!import.stopped && read < count) {
        fault(import, last, "the palette ends after ");
        appendNumber(import.problem->problem, read);
        append(import.problem->problem, " of the ");
        appendNumber(import.problem->problem, count);
        append(import.problem->problem, " colours that line 3 gives");
        return false;
    }
    return true;
}

// ---- Hex list: "rrggbb" a line, "#" before it optional; Paint.NET: "AARRGGBB" a line
// and comments after ";".

bool readHexColours(Import &import, bool paintNet)
{
    Line line;
    while (!import.stopped && nextLine(import.source, line)) {
        Cursor cursor(line);
        cursor.skipBlanks();
        if (cursor.done() || (paintNet && *cursor.at == ';'))
            continue;
        std::uint32_t value = 0;
        // The comma discards the result of take(), which makes the # optional. Only the plain list
        // accepts it; for Paint.NET a # is a wrong digit.
        const bool read = paintNet ? cursor.hex(8, value) : (cursor.take("#"), cursor.hex(6, value));
        if (!read || !cursor.done())
            return fault(import, line.number,
                         paintNet ? "expected a colour as AARRGGBB, or a comment after ;"
                                  : "expected a colour as rrggbb (a # before it is optional)");
        // The shifts leave out the top byte, which is the alpha of AARRGGBB: FF12AB34 gives 12, AB
        // and 34. For rrggbb that byte is 0.
        handColour(import, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, {});
    }
    return true;
}

// ---- Colour logs, by the reader of the export.

void logRecord(void *context, const SavedColour &record)
{
    // The log reader's callback has no result by which to stop it, so it goes on through the block
    // it was given; records after the stop are ignored here.
    Import &import = *static_cast<Import *>(context);
    if (import.stopped)
        return;
    ImportedColour colour = levelledColour(record.levels);
    // What a hand edit may have put in the field and no one could type stays out.
    for (std::size_t i = 0; i < record.descriptionLength; ++i)
        if (isPrintableCp437(static_cast<unsigned char>(record.description[i])))
            colour.saved.description[colour.saved.descriptionLength++] = record.description[i];
    hand(import, colour);
}

// Feeds the shared log reader whole blocks instead of lines. The reader keeps its state between
// calls, so a record may lie across two blocks.
bool readColourLog(Import &import)
{
    LogReader reader;
    Source &source = import.source;
    bool ok = true;
    // The first round takes the block that fillStart left, without a read; after that `at` equals
    // `have` and fill() fetches the next.
    while (ok && !import.stopped && (source.at < source.have || source.fill())) {
        ok = readLogBytes(reader, source.buffer + source.at, source.have - source.at, logRecord, &import);
        source.at = source.have;
    }
    // Only at a true end of the file is the log asked whether it is complete. After a stop or a
    // failed read a record may well be half read, and that must not be reported as a log cut
    // short.
    if (ok && !import.stopped && source.failure == nullptr)
        ok = finishLog(reader, logRecord, &import);
    // True for a failed read too: importPalette finds `failure` set and reports its reason.
    if (ok || source.failure != nullptr)
        return true;
    ExportProblem &problem = import.problem->problem;
    problem.kind = ExportProblem::Kind::Log;
    problem.log = import.name;
    // The line comes from the log reader, as the source's own count does not move when blocks are
    // taken whole.
    problem.line = reader.faultLine;
    describeLogFault(reader, problem);
    return false;
}

// ---- vgamix JSON: an array of objects with "description", "blue", "green", "red",
// "palette" and "hex"; the levels when they are there, else the hex colour.

struct Json {
    Import &import;

    Source &source() { return import.source; }
    std::uint32_t line() { return import.source.line; }

    void skipSpace()
    {
        for (int byte = source().peek(); byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
             byte = source().peek())
            source().get();
    }

    bool expect(char character, const char *what)
    {
        // White space before the character is passed first, so a fault is reported on the line of
        // the wrong character and not on that of the previous token.
        skipSpace();
        if (source().peek() != character)
            return fault(import, line(), what);
        source().get();
        return true;
    }

    // Encodes one code point in as few bytes as it needs: E9 becomes C3 A9, 20AC becomes E2 82 AC.
    static void putUtf8(char *text, std::size_t capacity, std::size_t &length, char32_t code)
    {
        char bytes[4];
        std::size_t count;
        if (code < 0x80) {
            bytes[0] = static_cast<char>(code);
            count = 1;
        } else if (code < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (code >> 6));
            bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
            count = 2;
        } else if (code < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (code >> 12));
            bytes[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
            count = 3;
        } else {
            bytes[0] = static_cast<char>(0xF0 | (code >> 18));
            bytes[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
            count = 4;
        }
        // All bytes of the character or none, so that an escape never leaves half a sequence at
        // the end of the buffer.
        if (length + count > capacity)
            return;
        for (std::size_t i = 0; i < count; ++i)
            text[length++] = bytes[i];
    }

    // Exactly four digits, either case; the source is left after the fourth, where a second escape
    // of a pair may begin.
    bool hexEscape(char32_t &code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = source().get();
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return fault(import, line(), "expected four hex digits after \\u");
            code = code << 4 | static_cast<char32_t>(digit);
        }
        return true;
    }

    // A text in quotes, as UTF-8; what passes the capacity is left out.
    bool text(char *out, std::size_t capacity, std::size_t &length, const char *what)
    {
        // Set at the start, so when a key occurs twice its later text replaces the earlier one.
        // The buffer is not terminated.
        length = 0;
        skipSpace();
        if (source().peek() != '"')
            return fault(import, line(), what);
        source().get();
        for (;;) {
            int byte = source().get();
            if (byte < 0)
                return fault(import, line(), "the text in quotes is not closed");
            if (byte == '"')
                return true;
            if (byte < 0x20) // a line end counts on the line it ends
                return fault(import, line() - (byte == '\n' ? 1 : 0),
                             "a control character in quotes: write it as an escape");
            if (byte != '\\') {
                // A text that is too long is still read to its closing quote, because the parser
                // has to go on behind it.
                if (length < capacity)
                    out[length++] = static_cast<char>(byte);
                continue;
            }
            byte = source().get();
            char32_t code = 0;
            switch (byte) {
            case '"':
            case '\\':
            case '/':
                code = static_cast<char32_t>(byte);
                break;
            case 'b':
                code = '\b';
                break;
            case 'f':
                code = '\f';
                break;
            case 'n':
                code = '\n';
                break;
            case 'r':
                code = '\r';
                break;
            case 't':
                code = '\t';
                break;
            case 'u': {
                if (!hexEscape(code))
                    return false;
                // Characters above FFFF are written as two escapes. If another escape follows a
                // high half, it has to be the low half.
                if (code >= 0xD800 && code < 0xDC00 && source().peek() == '\\') {
                    source().get();
                    char32_t low = 0;
                    if (source().get() != 'u' || !hexEscape(low) || low < 0xDC00 || low >= 0xE000)
                        return fault(import, line(), "a \\u escape of half a character");
                    // Each half carries ten bits: D83D and DE00 give 10000 + F400 + 200 = 1F600,
                    // in hex.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                break;
            }
            default:
                return fault(import, line(), "an unknown escape after \\ in quotes");
            }
            putUtf8(out, capacity, length, code);
        }
    }

    // The characters of a number or a word (true, false, null).
    std::size_t word(char *out, std::size_t capacity)
    {
        std::size_t length = 0;
        for (int byte = source().peek();
             (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
             byte == '-' || byte == '+' || byte == '.';
             byte = source().peek()) {
            source().get();
            if (length < capacity)
                out[length++] = static_cast<char>(byte);
        }
        return length;
    }

    // Digits with an optional minus: "1.5", "1e3", "true" and a lone "-" are refused. Negative
    // numbers pass, so that the caller can name the value in its own range fault.
    bool wholeNumber(const char *key, long &value)
    {
        skipSpace();
        char digits[16];
        const std::size_t length = word(digits, sizeof digits);
        // A full buffer may hold only the start of a longer number, so 16 characters or more are
        // refused instead of being cut.
        bool ok = length > 0 && length < sizeof digits;
        const bool negative = ok && digits[0] == '-';
        value = 0;
        for (std::size_t i = negative ? 1 : 0; ok && i < length; ++i) {
            ok = digits[i] >= '0' && digits[i] <= '9';
            value = value * 10 + (digits[i] - '0');
        }
        if (!ok || length == (negative ? 1u : 0u)) {
            fault(import, line(), "\"");
            append(import.problem->problem, key);
            append(import.problem->problem, "\" must be a whole number");
            return false;
        }
        if (negative)
            value = -value;
        return true;
    }

    // Any value, passed over.
    bool skipValue()
    {
        skipSpace();
        int depth = 0;
        do {
            skipSpace();
            const int byte = source().peek();
            if (byte == '"') {
                char ignored[1];
                std::size_t length = 0;
                if (!text(ignored, 0, length, ""))
                    return false;
            } else if (byte == '{' || byte == '[') {
                source().get();
                ++depth;
            } else if (byte == '}' || byte == ']') {
                if (depth == 0)
                    return fault(import, line(), "expected a value");
                source().get();
                --depth;
            } else if (byte == ',' || byte == ':') {
                if (depth == 0)
                    return fault(import, line(), "expected a value");
                source().get();
            } else {
                char ignored[1];
                if (word(ignored, 0) == 0)
                    return fault(import, line(),
                                 byte < 0 ? "the file ends inside a value" : "expected a value");
            }
        } while (depth > 0);
        return true;
    }

    // Gathers the keys in whatever order they come and decides only at the closing brace what the
    // colour is made from.
    bool colour()
    {
        skipSpace();
        // The line of the opening brace. Faults about the object as a whole, found only after it
        // has been read, are reported there and not at its end.
        const std::uint32_t first = line();
        if (!expect('{', "expected a colour, an object in { }"))
            return false;
        constexpr const char *LEVELS[3] = {"blue", "green", "red"};
        // -1 stands for a key that was not given. A level that was read cannot be -1, since it is
        // checked to be 0 to 63.
        long levels[3] = {-1, -1, -1};
        long palette = -1;
        bool hexGiven = false;
        std::uint32_t hexValue = 0;
        // UTF-8 takes up to four bytes a character, so this holds a description of full width
        // whatever its characters are.
        char name[4 * DESCRIPTION_WIDTH];
        std::size_t nameLength = 0;
        skipSpace();
        if (source().peek() == '}') {
            source().get();
        } else {
            for (;;) {
                // Longer keys are cut to 16 characters. The longest key compared below has 11, so
                // a cut key cannot match one by mistake.
                char key[16];
                std::size_t keyLength = 0;
                if (!text(key, sizeof key, keyLength, "expected a name in quotes") ||
                    !expect(':', "expected : after the name"))
                    return false;
                const std::string_view k(key, keyLength);
                bool known = false;
                for (int channel = 0; channel < 3; ++channel) {
                    if (k != LEVELS[channel])
                        continue;
                    known = true;
                    if (!wholeNumber(LEVELS[channel], levels[channel]))
                        return false;
                    if (levels[channel] < 0 || levels[channel] > LEVEL_MAXIMUM) {
                        fault(import, line(), "\"");
                        append(import.problem->problem, LEVELS[channel]);
                        append(import.problem->problem, "\": ");
                        appendNumber(import.problem->problem, levels[channel]);
                        append(import.problem->problem, " is no level: levels are 0 to 63");
                        return false;
                    }
                }
                if (k == "palette") {
                    known = true;
                    if (!wholeNumber("palette", palette))
                        return false;
                } else if (k == "description") {
                    known = true;
                    if (!text(name, sizeof name, nameLength, "\"description\" must be a text in quotes"))
                        return false;
                } else if (k == "hex") {
                    known = true;
                    Line digits;
                    if (!text(digits.text, sizeof digits.text, digits.length,
                              "\"hex\" must be a text in quotes"))
                        return false;
                    Cursor cursor(digits);
                    cursor.take("#");
                    // Both conditions are needed: hex() alone would accept the first six digits of
                    // a longer text.
                    hexGiven = cursor.hex(6, hexValue) && cursor.done();
                    if (!hexGiven)
                        return fault(import, line(), "\"hex\" must be a colour as rrggbb");
                }
                if (!known && !skipValue())
                    return false;
                skipSpace();
                const int next = source().get();
                if (next == '}')
                    break;
                if (next != ',')
                    return fault(import, line(), "expected , or } in a colour");
            }
        }
        // The levels win over the hex colour because they are exact, while an 8-bit colour has to
        // be brought to the nearest levels. All three must be there: blue and green alone count as
        // none, and the hex colour is then used if it is given.
        const bool levelled = levels[0] >= 0 && levels[1] >= 0 && levels[2] >= 0;
        if (!levelled && !hexGiven)
            return fault(import, first,
                         "a colour needs its \"blue\", \"green\" and \"red\" levels, or a \"hex\"");
        if (!levelled)
            return handColour(import, (hexValue >> 16) & 0xFF, (hexValue >> 8) & 0xFF, hexValue & 0xFF,
                              std::string_view(name, nameLength));
        ColourState state;
        state.blue = static_cast<std::int16_t>(levels[0]);
        state.green = static_cast<std::int16_t>(levels[1]);
        state.red = static_cast<std::int16_t>(levels[2]);
        const long expected = paletteValue(state);
        // A file edited by hand can disagree with itself. Levels of 63, 23 and 63 have the palette
        // value 4134719; any other number beside them is refused rather than one side being
        // chosen. Without a palette, or with the hex colour alone, nothing is compared.
        if (palette >= 0 && palette != expected) {
            fault(import, first, "the palette value ");
            appendNumber(import.problem->problem, palette);
            append(import.problem->problem, " is not that of the levels, ");
            appendNumber(import.problem->problem, expected);
            return false;
        }
        ImportedColour colour = levelledColour(state);
        return handNamed(import, colour, std::string_view(name, nameLength));
    }

    bool read()
    {
        if (!expect('[', "not vgamix JSON: it does not begin with ["))
            return false;
        skipSpace();
        // An empty array is a valid file without colours. Testing for it here also means that a ]
        // after a comma is refused, since colour() then expects a brace.
        if (source().peek() == ']') {
            source().get();
        } else {
            for (;;) {
                if (!colour())
                    return false;
                // Returns before the rest is looked at, so a fault further on is not reported once
                // the receiver has what it wanted.
                if (import.stopped)
                    return true;
                skipSpace();
                const int next = source().get();
                if (next == ']')
                    break;
                if (next != ',')
                    return fault(import, line(), "expected , or ] after a colour");
            }
        }
        skipSpace();
        if (source().peek() >= 0)
            return fault(import, line(), "more after the closing ]");
        return true;
    }
};

// ---- PNG: the chunks, their CRCs, and the palette or the image's colours.

constexpr std::uint32_t crcEntry(std::uint32_t value)
{
    for (int bit = 0; bit < 8; ++bit)
        value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    return value;
}

struct CrcTable {
    std::uint32_t entries[256];
};

constexpr CrcTable makeCrcTable()
{
    CrcTable table{};
    for (std::uint32_t i = 0; i < 256; ++i)
        table.entries[i] = crcEntry(i);
    return table;
}

// Worked out at compile time, so nothing has to be set up before the first chunk.
constexpr CrcTable CRC_TABLE = makeCrcTable();

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Walks the chunks with a running CRC. The methods return false or -1 for several reasons; `cut`,
// `damaged` and the source's `failure` keep the reason until failed() turns it into text.
struct Png {
    Import &import;
    std::uint32_t left = 0; // bytes of the chunk's data not yet read
    std::uint32_t crc = 0;
    char type[4] = {};
    bool cut = false;     // the file ended inside a chunk
    bool damaged = false; // a CRC did not match
    // The next chunk's length and type have already been read, by idatByte in its search for more
    // image data; read() must not begin that chunk again.
    bool headerRead = false;

    int byte()
    {
        const int value = import.source.get();
        if (value < 0)
            cut = true;
        return value;
    }

    // Four bytes, highest first. It goes past dataByte() on purpose: a chunk's length and its
    // stored CRC are not part of what the CRC covers.
    bool word(std::uint32_t &value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int next = byte();
            if (next < 0)
                return false;
            value = value << 8 | static_cast<std::uint32_t>(next);
        }
        return true;
    }

    // One byte of the chunk, counted off `left` and added to the CRC. -1 means either the end of
    // the chunk or the end of the file; `cut` is set only for the latter.
    int dataByte()
    {
        if (left == 0)
            return -1;
        const int value = byte();
        if (value < 0)
            return -1;
        --left;
        crc = CRC_TABLE.entries[(crc ^ static_cast<std::uint32_t>(value)) & 0xFF] ^ (crc >> 8);
        return value;
    }

    // The next chunk's length and type; false at a cut file.
    bool beginChunk()
    {
        // PNG limits a chunk's length to 2^31 - 1, so a larger one is treated like a file that
        // ends here.
        if (!word(left) || left > 0x7FFFFFFFu)
            return cut = true, false;
        crc = 0xFFFFFFFFu;
        const std::uint32_t length = left;
        // The CRC covers the type but not the length, so the four type characters are read as if
        // they were data and the true length is put back afterwards.
        left = 4;
        for (char &character : type) {
            const int value = dataByte();
            if (value < 0)
                return false;
            character = static_cast<char>(value);
        }
        left = length;
        return true;
    }

    // Past the rest of the chunk's data, and its CRC checked.
    bool endChunk()
    {
        // Data that nobody wanted still has to go through the CRC, so it is read and not skipped.
        while (left > 0)
            if (dataByte() < 0)
                return false;
        std::uint32_t stored = 0;
        if (!word(stored))
            return false;
        // The running value starts with all bits set and is inverted at the end, as the standard
        // has it, before it is compared.
        if (stored != (crc ^ 0xFFFFFFFFu))
            damaged = true;
        return !damaged;
    }

    bool is(const char *name) const { return std::string_view(type, 4) == std::string_view(name, 4); }

    bool failed(const char *what)
    {
        // True although the image was not read: importPalette looks at `failure` after a true
        // result and reports the reason of the read instead.
        if (import.source.failure != nullptr)
            return true;
        if (damaged)
            return fault(import, 1, "the PNG image is damaged: a chunk's CRC does not match");
        if (cut)
            return fault(import, 1, "the PNG image is cut short");
        return fault(import, 1, what);
    }

    // The image data, across the IDAT chunks that follow one another.
    static int idatByte(void *context)
    {
        Png &png = *static_cast<Png *>(context);
        // A loop and not a single step, as an IDAT chunk may be empty and the next one has to be
        // tried as well.
        for (;;) {
            const int value = png.dataByte();
            if (value >= 0 || png.cut)
                return value;
            // Each chunk's CRC is checked when its data runs out, so damage may come to light only
            // after its bytes have been handed to the decoder.
            if (!png.endChunk() || !png.beginChunk())
                return -1;
            if (!png.is("IDAT")) {
                // From here on `left` belongs to the next chunk, and another call would read that
                // chunk's data as image data; read() therefore tests the flag before it calls
                // again.
                png.headerRead = true;
                return -1;
            }
        }
    }

    bool read()
    {
        // Filled from the palette or by the decoder, up to 256 colours. It is static, so it takes
        // no stack but is shared by all imports.
        static std::uint8_t colours[256][3];
        for (const std::uint8_t expected : PNG_SIGNATURE)
            if (byte() != expected)
                return fault(import, 1, "not a PNG image: it does not begin with the PNG signature");
        PngHeader header{};
        bool headerSeen = false;
        bool paletteSeen = false;
        bool decoded = false;
        std::size_t count = 0;
        // One chunk a round. Types that have no branch of their own fall to the last one, which
        // passes over their data but still checks the CRC.
        for (;;) {
            if (!headerRead && !beginChunk())
                return failed("");
            headerRead = false;
            if (!headerSeen && !is("IHDR"))
                return failed("the PNG image does not begin with its header (IHDR)");
            if (is("IHDR")) {
                std::uint32_t values[2];
                std::uint8_t bytes[5];
                // The length is tested first, and once `ok` is false no more bytes are read; what
                // the values then hold is never used.
                bool ok = left == 13;
                for (std::uint32_t &value : values)
                    for (int i = 0; ok && i < 4; ++i) {
                        const int next = dataByte();
                        ok = next >= 0;
                        // The first byte starts from 0 instead of shifting, as the value has not
                        // been set before: 00 00 01 40 gives 320.
                        value = (i == 0 ? 0 : value << 8) | static_cast<std::uint32_t>(next);
                    }
                for (std::uint8_t &value : bytes) {
                    const int next = ok ? dataByte() : -1;
                    ok = next >= 0;
                    value = static_cast<std::uint8_t>(next);
                }
                if (!ok || !endChunk())
                    return failed("the PNG image's header (IHDR) is not 13 bytes");
                // The five single bytes are, in the order of the file, depth, colour type,
                // compression, filter and interlace. The middle two are only checked to be 0, the
                // one value that PNG defines for each.
                header = {values[0], values[1], bytes[0], bytes[1], bytes[4] == 1};
                const std::uint8_t depth = header.depth;
                const bool valid =
                    header.width > 0 && header.height > 0 && bytes[2] == 0 && bytes[3] == 0 &&
                    bytes[4] <= 1 &&
                    ((header.colourType == 0 &&
                      (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                     (header.colourType == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                     ((header.colourType == 2 || header.colourType == 4 || header.colourType == 6) &&
                      (depth == 8 || depth == 16)));
                if (!valid)
                    return fault(import, 1, "the PNG image's header (IHDR) gives no image that PNG allows");
                headerSeen = true;
            } else if (is("PLTE")) {
                // Three bytes a colour and at most 256 colours, so at most 768. This check is what
                // keeps the loop below within the table.
                if (left % 3 != 0 || left == 0 || left > 768)
                    return fault(import, 1, "the PNG image's palette (PLTE) is not 1 to 256 colours");
                count = left / 3;
                for (std::size_t i = 0; i < count; ++i)
                    for (std::uint8_t &channel : colours[i]) {
                        const int value = dataByte();
                        if (value < 0)
                            return failed("");
                        channel = static_cast<std::uint8_t>(value);
                    }
                if (!endChunk())
                    return failed("");
                paletteSeen = true;
            } else if (is("IDAT") && header.colourType != 3 && !decoded) {
                const char *what = "";
                decoded = true;
                if (!decodePngColours(header, idatByte, this, colours, count, what))
                    return failed(what);
                // What follows the compressed data in the last IDAT is passed over.
                while (!headerRead && idatByte(this) >= 0) {
                }
                if (cut || damaged)
                    return failed("");
                continue;
            } else if (is("IEND")) {
                if (!endChunk())
                    return failed("");
                // Whatever follows the end chunk is not read.
                break;
            } else if (!endChunk()) {
                return failed("");
            }
        }
        if (header.colourType == 3 && !paletteSeen)
            return fault(import, 1, "the indexed PNG image has no palette (PLTE)");
        if (header.colourType != 3 && !decoded)
            return fault(import, 1, "the PNG image has no image data (IDAT)");
        // Nothing is handed on before this point, so a PNG that is cut or damaged delivers no
        // colour at all.
        for (std::size_t i = 0; i < count && !import.stopped; ++i)
            handColour(import, colours[i][0], colours[i][1], colours[i][2], {});
        return true;
    }
};

// ---- Telling the type: the content first, the extension for what it leaves open.

bool extensionIs(const char *name, const char *extension)
{
    std::size_t length = 0;
    while (name[length] != 0)
        ++length;
    std::size_t wanted = 0;
    while (extension[wanted] != 0)
        ++wanted;
    // Needs a dot right before the extension: "mygpl" is no GIMP palette by its name.
    if (length <= wanted || name[length - wanted - 1] != '.')
        return false;
    for (std::size_t i = 0; i < wanted; ++i) {
        char c = name[length - wanted + i];
        // Only the name is brought to lower case, so the extension passed in must be lower case
        // already: "COLORS.BAK" matches "bak".
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i])
            return false;
    }
    return true;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text up to the next line end (or the end), and what follows it.
std::string_view lineOf(std::string_view &rest, bool &ended)
{
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != '\n')
        ++end;
    // False when the text ran out before a line feed; typeOf uses this to recognise a line that
    // may continue beyond the block.
    ended = end < rest.size();
    std::string_view line(rest.data(), end);
    rest.remove_prefix(ended ? end + 1 : end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// Looks only at the bytes already in the block and consumes none. Content goes before the name, so
// a colour log called COLORS.TXT is told by its first line and never reaches the "txt" hint. False
// when neither decides.
bool typeOf(const char *name, const Source &source, PaletteType &type)
{
    std::string_view start(source.buffer, source.have);
    const std::string_view signature(reinterpret_cast<const char *>(PNG_SIGNATURE), sizeof PNG_SIGNATURE);
    if (start.size() >= signature.size() && std::string_view(start.data(), signature.size()) == signature) {
        type = PaletteType::Png;
        return true;
    }
    if (start.size() >= 3 && std::string_view(start.data(), 3) == "\xEF\xBB\xBF")
        start.remove_prefix(3);
    std::string_view rest = start;
    bool ended = false;
    const std::string_view firstLine = lineOf(rest, ended);
    if (firstLine == "GIMP Palette") {
        type = PaletteType::Gpl;
        return true;
    }
    if (firstLine == "JASC-PAL") {
        type = PaletteType::Pal;
        return true;
    }
    if (firstLine == "'") {
        type = PaletteType::Log;
        return true;
    }
    std::size_t first = 0;
    while (first < start.size() &&
           (start[first] == ' ' || start[first] == '\t' || start[first] == '\r' || start[first] == '\n'))
        ++first;
    if (first < start.size() && start[first] == '[') {
        type = PaletteType::Json;
        return true;
    }
    // A list of colours: told by its first line of one.
    bool comments = false;
    for (rest = start; !rest.empty();) {
        std::string_view line = lineOf(rest, ended);
        // A full block means that the file may go on, and six digits at its end could be the start
        // of eight. In a block that is not full the last line is complete even without a line end.
        if (!ended && source.have == sizeof source.buffer)
            break; // a line the start cuts off tells nothing
        while (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
            line.remove_prefix(1);
        if (line.empty())
            continue;
        if (line[0] == ';') {
            comments = true;
            continue;
        }
        const bool hashed = line[0] == '#';
        if (hashed)
            line.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < line.size() && isHexDigit(line[digits]))
            ++digits;
        // The count of digits tells the two lists apart: "#ff5dff" and "ff5dff" are a hex list,
        // "ffff5dff" is Paint.NET. Eight digits after a # are neither.
        if (digits == line.size() && digits == 6) {
            type = PaletteType::Hex;
            return true;
        }
        if (digits == line.size() && digits == 8 && !hashed) {
            type = PaletteType::PaintNet;
            return true;
        }
        // The first line that is neither blank nor a comment decides; if it is no colour, later
        // lines are not searched for one.
        break;
    }
    constexpr struct {
        const char *extension;
        PaletteType type;
    } HINTS[] = {
        {"gpl", PaletteType::Gpl},      {"pal", PaletteType::Pal}, {"hex", PaletteType::Hex},
        {"txt", PaletteType::PaintNet}, {"png", PaletteType::Png}, {"json", PaletteType::Json},
        {"bak", PaletteType::Log},      {"log", PaletteType::Log},
    };
    // Reached by empty files and by files whose start is not what their type demands. The hint
    // still picks a reader, which can then say what is wrong and where.
    for (const auto &hint : HINTS) {
        if (extensionIs(name, hint.extension)) {
            type = hint.type;
            return true;
        }
    }
    // Only ; comments were found and the name says nothing: of the types here, Paint.NET is the
    // one with such comments.
    if (comments) {
        type = PaletteType::PaintNet;
        return true;
    }
    return false;
}

} // namespace

bool importPalette(const char *name, const ExportStreams &streams, ColourImported found, void *context,
                   ImportProblem &problem)
{
    // Emptied first, since faults append to the text and a caller may pass the same problem again.
    problem = ImportProblem{};
    bool missing = false;
    const char *reason = "";
    if (!streams.open(streams.context, name, missing, reason)) {
        problem.problem.kind = ExportProblem::Kind::Log;
        problem.problem.log = name;
        problem.problem.line = 1;
        append(problem.problem, "cannot be read: ");
        append(problem.problem, reason);
        return false;
    }
    // Static, so the source's block is off the stack. There is one for all calls: a receiver must
    // not start another import from inside `found`, which would overwrite the one in progress.
    static Import import;
    import = Import{name, Source{&streams, {}, 0, 0, false, nullptr, 1}, found, context, &problem, false};
    fillStart(import.source);
    PaletteType type = PaletteType::Hex;
    // After a failed read the type is not judged from a partial block; `ok` is true only so that
    // the failure is reported at the end.
    bool ok = import.source.failure != nullptr || typeOf(name, import.source, type);
    if (!ok) {
        // The kind stays None and no text is written: the caller has to test `unknownType` to tell
        // this result from a fault in the file.
        problem.unknownType = true;
        problem.problem.log = name;
    } else if (import.source.failure == nullptr) {
        switch (type) {
        case PaletteType::Gpl:
            ok = readGpl(import);
            break;
        case PaletteType::Pal:
            ok = readPal(import);
            break;
        case PaletteType::Hex:
            ok = readHexColours(import, false);
            break;
        case PaletteType::PaintNet:
            ok = readHexColours(import, true);
            break;
        case PaletteType::Png: {
            Png png{import};
            ok = png.read();
            break;
        }
        case PaletteType::Json: {
            Json json{import};
            ok = json.read();
            break;
        }
        case PaletteType::Log:
            ok = readColourLog(import);
            break;
        }
    }
    // The one place that closes the input. The readers return their result instead of leaving
    // early, so a stream that was opened is closed after success, fault and stop alike.
    streams.close(streams.context);
    // To a reader a failed read looks like the end of the file, and a list may seem complete
    // there. Without this step half a palette would count as a whole one.
    if (ok && import.source.failure != nullptr) {
        problem = ImportProblem{};
        problem.problem.kind = ExportProblem::Kind::Log;
        problem.problem.log = name;
        problem.problem.line = import.source.line;
        append(problem.problem, "cannot be read: ");
        append(problem.problem, import.source.failure);
        return false;
    }
    return ok;
}
