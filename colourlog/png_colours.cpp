// The colours of a PNG image that has no palette: its zlib data inflated, its rows
// unfiltered (Adam7's passes too) and its distinct colours kept in reading order.
// Freestanding; its buffers (the window and two rows) are what DOS cannot spare.
#include "colourlog/colour_import.h"

namespace {
// Named, so that the web build can tell the page's asynchronous calls that none of
// these ever waits.
namespace png {

// Limits the width so that any row of a pass fits ROW_CAPACITY: at four samples of two bytes a
// pixel, 16384 * 8 + 1 = 131073 bytes. decodePngColours refuses wider images before beginPass
// clears the rows.
constexpr std::uint32_t WIDEST = 16384;
constexpr std::size_t ROW_CAPACITY = WIDEST * 8 + 1; // RGBA of 16 bits, and the filter byte
constexpr std::size_t MOST_COLOURS = 256;

// ---- Inflate (RFC 1951), pulling its bytes.

struct Huffman {
    // How many codes there are of each length in bits, 1 to 15; `symbols` holds the coded symbols
    // sorted by length, then by value. Together they stand for the whole canonical code, so no
    // code bits are stored.
    std::uint16_t counts[16];
    std::uint16_t symbols[320];
};

// The compressed side's state. Bits not yet used wait in `bits`, lowest first, `bitCount` of them;
// `position` counts the bytes put out in this block and those before it, and its low 15 bits are
// the next place in the window.
struct Inflater {
    PngDataByte next;
    void *context;
    std::uint32_t bits;
    int bitCount;
    bool failed;
    const char *what;
    std::uint8_t window[32768];
    std::uint32_t position;
};

Inflater inflater;

// Keeps the first reason only, so a caller may report a general fault after a more exact one
// without hiding it. Returns false so that a caller can fail and return in one statement.
bool fail(const char *what)
{
    if (!inflater.failed) {
        inflater.failed = true;
        inflater.what = what;
    }
    return false;
}

constexpr const char *CUT = "the PNG image's data is cut short";
constexpr const char *BAD = "the PNG image's data is damaged: it does not inflate";

// Takes `count` bits as a number, the first one read lowest, or returns -1 when the data ends. A
// count of 0 reads nothing and gives 0, which the length and distance codes without extra bits
// rely on. A byte is fetched only when it is needed, so fewer than 8 bits are ever left over.
int takeBits(int count)
{
    while (inflater.bitCount < count) {
        const int byte = inflater.next(inflater.context);
        if (byte < 0) {
            fail(CUT);
            return -1;
        }
        inflater.bits |= static_cast<std::uint32_t>(byte) << inflater.bitCount;
        inflater.bitCount += 8;
    }
    const int value = static_cast<int>(inflater.bits & ((1u << count) - 1));
    inflater.bits >>= count;
    inflater.bitCount -= count;
    return value;
}

// Builds a table from the code length of each symbol; length 0 means the symbol has no code.
// Lengths {2, 1, 3, 3} give one code of 1 bit, one of 2 and two of 3, and the symbols in the order
// 1, 0, 2, 3. Codes that leave room unused are accepted.
bool build(Huffman &table, const std::uint8_t *lengths, int count)
{
    for (std::uint16_t &c : table.counts)
        c = 0;
    for (int i = 0; i < count; ++i)
        ++table.counts[lengths[i]];
    table.counts[0] = 0;
    // `left` is the number of codes still free at this length: each further bit doubles it, and
    // the codes of that length use some up.
    int left = 1;
    for (int length = 1; length < 16; ++length) {
        left <<= 1;
        left -= table.counts[length];
        if (left < 0)
            return false; // more codes than fit
    }
    // Where each length's symbols begin in `symbols`; each offset then moves on as its symbols are
    // placed, which keeps them in rising order within a length.
    std::uint16_t offsets[16];
    offsets[1] = 0;
    for (int length = 1; length < 15; ++length)
        offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + table.counts[length]);
    for (int i = 0; i < count; ++i)
        if (lengths[i] != 0)
            table.symbols[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
    return true;
}

// Reads one code a bit at a time and returns its symbol, or -1 with the fault noted. `first` is
// the lowest code of the current length and `index` the place of its symbol. With the symbols 1,
// 0, 2, 3 of lengths 1, 2, 3, 3, the bits 110 pass lengths 1 and 2, then meet first = 6 and index
// = 2, so the symbol is 2.
int decode(const Huffman &table)
{
    int code = 0;
    int first = 0;
    int index = 0;
    for (int length = 1; length < 16; ++length) {
        const int bit = takeBits(1);
        if (bit < 0)
            return -1;
        code |= bit;
        const int count = table.counts[length];
        if (code - count < first)
            return table.symbols[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    // Fifteen bits matched no code, which can happen where a table leaves codes unused.
    fail(BAD);
    return -1;
}

// ---- Rows of pixels, and the colours in them.

struct Colour {
    std::uint32_t rgb;
    std::uint64_t first; // where it is first seen, in reading order
};

// The image side's state. Bytes fill `rows[current]` up to `rowBytes`, while the other row holds
// the one above, already unfiltered.
struct Pixels {
    PngHeader header;
    int channels;
    int bytesPerPixel; // at least 1, for the filters
    int pass;          // 0 to 6 with Adam7, else 0
    std::uint32_t passWidth;
    std::uint32_t passHeight;
    std::uint32_t row;
    std::size_t rowBytes; // with the filter byte
    std::size_t filled;
    std::uint8_t rows[2][ROW_CAPACITY];
    int current;
    bool done;
    Colour colours[MOST_COLOURS];
    std::size_t count;
    // Twice as many slots as colours, so at least half stay empty and a search in addColour always
    // ends.
    std::int16_t slots[2 * MOST_COLOURS]; // an index into `colours` + 1, 0 for none
};

Pixels pixels;

constexpr std::uint8_t ADAM7[7][4] = {
    // x start, y start, x step, y step
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
};

// Sets up the next pass that has pixels; false when none is left.
bool beginPass()
{
    const PngHeader &header = pixels.header;
    for (; pixels.pass < 7; ++pixels.pass) {
        if (!header.interlaced) {
            pixels.passWidth = header.width;
            pixels.passHeight = header.height;
        } else {
            const std::uint8_t *step = ADAM7[pixels.pass];
            // Rounds up the columns left after the start: width 5 in the second pass gives (5 - 4
            // + 8 - 1) / 8 = 1. The test comes first because the subtraction is unsigned and would
            // wrap for a narrower image.
            pixels.passWidth = header.width > step[0] ? (header.width - step[0] + step[2] - 1) / step[2] : 0;
            pixels.passHeight =
                header.height > step[1] ? (header.height - step[1] + step[3] - 1) / step[3] : 0;
        }
        // A pass without pixels has no bytes in the data, not even filter bytes, so it must be
        // skipped whole.
        if (pixels.passWidth > 0 && pixels.passHeight > 0) {
            const std::uint64_t bits = static_cast<std::uint64_t>(pixels.passWidth) *
                                       static_cast<std::uint64_t>(pixels.channels) * header.depth;
            // Rows end on a whole byte: 10 pixels of 1 bit take 2 bytes, 3 with the filter byte.
            pixels.rowBytes = static_cast<std::size_t>((bits + 7) / 8) + 1;
            pixels.row = 0;
            pixels.filled = 0;
            // The first row of a pass is filtered against a row of zeros, not against the last row
            // of the pass before. Both rows are cleared, as either may be the current one.
            for (std::size_t i = 0; i < pixels.rowBytes; ++i)
                pixels.rows[0][i] = pixels.rows[1][i] = 0;
            return true;
        }
        if (!header.interlaced)
            break;
    }
    pixels.done = true;
    return false;
}

// One sample scaled to 0 to 255. `index` counts samples, not pixels, from the start of the row
// after its filter byte.
std::uint32_t sample(const std::uint8_t *row, std::uint32_t index)
{
    const int depth = pixels.header.depth;
    if (depth == 16) {
        const std::uint32_t wide = static_cast<std::uint32_t>(row[2 * index]) << 8 | row[2 * index + 1];
        // Rounds to the nearest: 128 gives 0 and 129 gives 1, while 65535 gives 255.
        return (wide * 255u + 32767u) / 65535u;
    }
    if (depth == 8)
        return row[index];
    // Samples narrower than a byte are packed from its high bits down. At depth 2, sample 1 is
    // bits 5 and 4 of the first byte, and a value of 2 becomes 2 * 255 / 3 = 170.
    const std::uint32_t bit = index * static_cast<std::uint32_t>(depth);
    const std::uint32_t value = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    return value * 255u / ((1u << depth) - 1);
}

// Notes a colour seen at reading position `at`, looking it up by hash and trying the next slot on
// a clash. Fails only on a new colour when the list is full.
bool addColour(std::uint32_t rgb, std::uint64_t at)
{
    std::size_t slot = (rgb * 2654435761u >> 8) % (2 * MOST_COLOURS);
    for (; pixels.slots[slot] != 0; slot = (slot + 1) % (2 * MOST_COLOURS)) {
        Colour &colour = pixels.colours[pixels.slots[slot] - 1];
        if (colour.rgb == rgb) {
            // A later Adam7 pass can meet a known colour nearer the top left, so the earliest
            // position is kept, not the first one found.
            if (at < colour.first)
                colour.first = at;
            return true;
        }
    }
    if (pixels.count == MOST_COLOURS)
        return fail(
            "the PNG image has more than 256 colours: import takes at most 256 (make it an indexed image "
            "of its palette first)");
    pixels.colours[pixels.count] = {rgb, at};
    pixels.slots[slot] = static_cast<std::int16_t>(++pixels.count);
    return true;
}

// Picks the neighbour nearest to left + up - upLeft. For 100, 120 and 105 the estimate is 115, so
// `up` wins with a distance of 5. On a tie left goes before up, and up before upLeft; another
// order would decode different bytes.
int paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = estimate > left ? estimate - left : left - estimate;
    const int toUp = estimate > up ? estimate - up : up - estimate;
    const int toUpLeft = estimate > upLeft ? estimate - upLeft : upLeft - estimate;
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return left;
    return toUp <= toUpLeft ? up : upLeft;
}

// Unfilters the full row in place, hands its pixels to addColour and gets ready for the next row
// or pass. Working from left to right matters: the bytes at `i - step` must already be unfiltered.
bool finishRow()
{
    std::uint8_t *row = pixels.rows[pixels.current] + 1;
    const std::uint8_t *above = pixels.rows[1 - pixels.current] + 1;
    const std::size_t length = pixels.rowBytes - 1;
    const int step = pixels.bytesPerPixel;
    const std::uint8_t filter = pixels.rows[pixels.current][0];
    for (std::size_t i = 0; i < length; ++i) {
        const int left = i >= static_cast<std::size_t>(step) ? row[i - step] : 0;
        const int upLeft = i >= static_cast<std::size_t>(step) ? above[i - step] : 0;
        int value = row[i];
        switch (filter) {
        case 0:
            break;
        case 1:
            value += left;
            break;
        case 2:
            value += above[i];
            break;
        case 3:
            value += (left + above[i]) / 2;
            break;
        case 4:
            value += paeth(left, above[i], upLeft);
            break;
        default:
            return fail("the PNG image's data is damaged: a row of an unknown filter");
        }
        // The sum is kept modulo 256, as the filters require.
        row[i] = static_cast<std::uint8_t>(value);
    }
    const PngHeader &header = pixels.header;
    const std::uint8_t *step7 = ADAM7[header.interlaced ? pixels.pass : 6];
    // The row in the whole image, not in the pass: row 1 of the first pass is y = 8. Positions
    // from different passes can then be compared.
    const std::uint32_t y = header.interlaced ? step7[1] + pixels.row * step7[3] : pixels.row;
    for (std::uint32_t x = 0; x < pixels.passWidth; ++x) {
        const std::uint32_t first = x * static_cast<std::uint32_t>(pixels.channels);
        std::uint32_t rgb;
        if (header.colourType == 0 || header.colourType == 4) {
            const std::uint32_t grey = sample(row, first);
            rgb = grey << 16 | grey << 8 | grey;
        } else {
            // The colour alone is used; an alpha sample, where there is one, is stepped over by
            // `channels` and not read.
            rgb = sample(row, first) << 16 | sample(row, first + 1) << 8 | sample(row, first + 2);
        }
        const std::uint32_t column = header.interlaced ? step7[0] + x * step7[2] : x;
        if (!addColour(rgb, static_cast<std::uint64_t>(y) * header.width + column))
            return false;
    }
    // The finished row becomes the one above. This comes before beginPass, which sets up the
    // buffers afresh for a new pass.
    pixels.current = 1 - pixels.current;
    pixels.filled = 0;
    if (++pixels.row == pixels.passHeight) {
        ++pixels.pass;
        if (!header.interlaced || !beginPass())
            pixels.done = true;
    }
    return true;
}

// Takes each inflated byte, both into the window for later copies and into the current row; the
// byte that fills a row finishes it. Once the last row is done, one more byte is a fault.
bool output(std::uint8_t byte)
{
    inflater.window[inflater.position++ & 0x7FFF] = byte;
    if (pixels.done)
        return fail("the PNG image holds more data than its rows");
    pixels.rows[pixels.current][pixels.filled++] = byte;
    return pixels.filled < pixels.rowBytes || finishRow();
}

// Indexed by symbol - 257: the shortest length of each symbol, to which its extra bits are added.
// Symbol 266 is index 9, base 13 with one extra bit, so 13 or 14.
constexpr std::uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DISTANCE_BASE[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The tables of the current block, rebuilt by fixedBlock and dynamicBlock before they call codes.
Huffman literals;
Huffman distances;

// Decodes one block's symbols until its end symbol, 256. Below that a symbol is a byte itself;
// above, it starts a copy from the window.
bool codes()
{
    for (;;) {
        const int symbol = decode(literals);
        if (symbol < 0)
            return false;
        if (symbol < 256) {
            if (!output(static_cast<std::uint8_t>(symbol)))
                return false;
            continue;
        }
        if (symbol == 256)
            return true;
        const int index = symbol - 257;
        if (index >= 29)
            return fail(BAD);
        // The bits must be taken in this order: the length's extra bits, the distance code, then
        // the distance's extra bits.
        const int extra = takeBits(LENGTH_EXTRA[index]);
        const int which = decode(distances);
        if (extra < 0 || which < 0)
            return false;
        if (which >= 30)
            return fail(BAD);
        const int distanceExtra = takeBits(DISTANCE_EXTRA[which]);
        if (distanceExtra < 0)
            return false;
        const std::uint32_t distance = DISTANCE_BASE[which] + static_cast<std::uint32_t>(distanceExtra);
        // Refuses a copy from before the first byte put out, where the window still holds whatever
        // was there earlier.
        if (distance > inflater.position)
            return fail(BAD);
        // Copies byte by byte because source and target may overlap: distance 1 and length 5
        // repeat the last byte five times. `position` grows with each output, so the source moves
        // along too.
        for (int length = LENGTH_BASE[index] + extra; length > 0; --length)
            if (!output(inflater.window[(inflater.position - distance) & 0x7FFF]))
                return false;
    }
}

bool fixedBlock()
{
    std::uint8_t lengths[320];
    int i = 0;
    for (; i < 144; ++i)
        lengths[i] = 8;
    for (; i < 256; ++i)
        lengths[i] = 9;
    for (; i < 280; ++i)
        lengths[i] = 7;
    for (; i < 288; ++i)
        lengths[i] = 8;
    build(literals, lengths, 288);
    for (i = 0; i < 30; ++i)
        lengths[i] = 5;
    // Thirty codes of 5 bits leave two unused; decode fails if the data holds one of those.
    build(distances, lengths, 30);
    return codes();
}

// Reads the block's own tables, themselves coded: first the lengths of a small code, then with it
// the lengths of the literal and distance codes.
bool dynamicBlock()
{
    const int literalCount = takeBits(5);
    const int distanceCount = takeBits(5);
    const int codeCount = takeBits(4);
    if (literalCount < 0 || distanceCount < 0 || codeCount < 0)
        return false;
    constexpr std::uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::uint8_t lengths[320] = {};
    for (int i = 0; i < codeCount + 4; ++i) {
        const int length = takeBits(3);
        if (length < 0)
            return false;
        lengths[ORDER[i]] = static_cast<std::uint8_t>(length);
    }
    Huffman lengthCodes;
    if (!build(lengthCodes, lengths, 19))
        return fail(BAD);
    // Both sets of lengths are read as one run, since a repeat may cross from the first into the
    // second. At most 31 + 257 + 31 + 1 = 320, the size of `lengths`.
    const int total = literalCount + 257 + distanceCount + 1;
    for (int i = 0; i < 19; ++i)
        lengths[i] = 0;
    for (int i = 0; i < total;) {
        const int symbol = decode(lengthCodes);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        int repeat;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0)
                return fail(BAD);
            value = lengths[i - 1];
            repeat = 3 + takeBits(2);
        } else if (symbol == 17) {
            repeat = 3 + takeBits(3);
        } else {
            repeat = 11 + takeBits(7);
        }
        // If takeBits ran out, `repeat` is wrong but still positive, so the failure is told by the
        // flag; fail then keeps the earlier message.
        if (inflater.failed || i + repeat > total)
            return fail(BAD);
        while (repeat-- > 0)
            lengths[i++] = value;
    }
    // Without a code for symbol 256 the block could not end.
    if (lengths[256] == 0 || !build(literals, lengths, literalCount + 257) ||
        !build(distances, lengths + literalCount + 257, distanceCount + 1))
        return fail(BAD);
    return codes();
}

bool storedBlock()
{
    // The bits left over all belong to the byte already begun, so dropping them moves to the next
    // whole byte.
    inflater.bits = 0;
    inflater.bitCount = 0; // to the byte's end
    int header[4];
    for (int &byte : header)
        if ((byte = inflater.next(inflater.context)) < 0)
            return fail(CUT);
    const int length = header[0] | header[1] << 8;
    // The length is followed by its complement: 5 is stored as 05 00 FA FF.
    if ((length ^ 0xFFFF) != (header[2] | header[3] << 8))
        return fail(BAD);
    for (int i = 0; i < length; ++i) {
        const int byte = inflater.next(inflater.context);
        if (byte < 0)
            return fail(CUT);
        if (!output(static_cast<std::uint8_t>(byte)))
            return false;
    }
    return true;
}

bool inflate()
{
    const int method = inflater.next(inflater.context);
    const int flags = inflater.next(inflater.context);
    if (method < 0 || flags < 0)
        return fail(CUT);
    // The two header bytes, read as one number, must divide by 31: 0x78 0x9C is 30876 = 31 * 996.
    // Data that needs a preset dictionary is refused.
    if ((method & 0x0F) != 8 || (method >> 4) > 7 || (method * 256 + flags) % 31 != 0 || (flags & 0x20) != 0)
        return fail("the PNG image's data is not zlib data");
    for (;;) {
        const int last = takeBits(1);
        const int type = takeBits(2);
        if (last < 0 || type < 0)
            return false;
        bool ok = false;
        if (type == 0)
            ok = storedBlock();
        else if (type == 1)
            ok = fixedBlock();
        else if (type == 2)
            ok = dynamicBlock();
        else
            ok = fail(BAD);
        if (!ok)
            return false;
        if (last == 1)
            return true;
    }
}

} // namespace png
} // namespace

// Resets the shared state, inflates the data through output and finishRow, then sorts the colours
// found. `colours` needs room for 256 entries. On failure `count` is 0 and `what` gives the
// reason; on success `what` is left as it was. As the state is static, one call must end before
// another begins.
bool decodePngColours(const PngHeader &header, PngDataByte next, void *context, std::uint8_t (*colours)[3],
                      std::size_t &count, const char *&what)
{
    using namespace png;
    inflater.next = next;
    inflater.context = context;
    inflater.bits = 0;
    inflater.bitCount = 0;
    inflater.failed = false;
    inflater.what = "";
    inflater.position = 0;
    pixels.header = header;
    pixels.channels = header.colourType == 2   ? 3
                      : header.colourType == 4 ? 2
                      : header.colourType == 6 ? 4
                                               : 1;
    pixels.bytesPerPixel = (pixels.channels * header.depth + 7) / 8;
    pixels.pass = 0;
    pixels.current = 0;
    pixels.done = false;
    pixels.count = 0;
    for (std::int16_t &slot : pixels.slots)
        slot = 0;
    count = 0;
    if (header.width > WIDEST) {
        what = "the PNG image is wider than import reads, 16384 pixels";
        return false;
    }
    beginPass();
    // Data can inflate without a fault and still be too short for the image, so both are checked.
    if (!inflate() || !pixels.done) {
        what = inflater.failed ? inflater.what : "the PNG image's data ends before its last row";
        return false;
    }
    // In reading order: the first pixel of each colour, wherever a pass found it.
    for (std::size_t i = 1; i < pixels.count; ++i) {
        // An insertion sort by first position. With Adam7 a colour at column 1 of the top row is
        // found after one at column 4, yet must come before it.
        const Colour colour = pixels.colours[i];
        std::size_t j = i;
        for (; j > 0 && pixels.colours[j - 1].first > colour.first; --j)
            pixels.colours[j] = pixels.colours[j - 1];
        pixels.colours[j] = colour;
    }
    for (std::size_t i = 0; i < pixels.count; ++i) {
        colours[i][0] = static_cast<std::uint8_t>(pixels.colours[i].rgb >> 16);
        colours[i][1] = static_cast<std::uint8_t>(pixels.colours[i].rgb >> 8);
        colours[i][2] = static_cast<std::uint8_t>(pixels.colours[i].rgb);
    }
    count = pixels.count;
    return true;
}
