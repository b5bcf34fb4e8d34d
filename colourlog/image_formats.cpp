// Binary palettes: the raw DAC bytes, and a PNG strip of one 8 x 8 square a colour,
// written as it goes (stored deflate blocks: no compressor, no buffer of the image).
#include "colourlog/export_writer.h"

#include <array>

// ---- Raw DAC: red, green, blue, 0 to 63, three bytes a colour and nothing else.

void dacColour(ExportWriter &writer, const SavedColour &colour, std::size_t, unsigned)
{
    put(writer, static_cast<char>(colour.levels.red));
    put(writer, static_cast<char>(colour.levels.green));
    put(writer, static_cast<char>(colour.levels.blue));
}

// ---- PNG

namespace {

constexpr std::uint32_t SQUARE = 8; // pixels a side of each colour's square
// An indexed PNG's palette holds at most this many; past it the strip is truecolour.
constexpr std::size_t PALETTE_MOST = 256;
// Keeps every chunk and the width below 2^31, as PNG demands.
constexpr std::size_t PNG_MOST = 10000000;
constexpr std::uint32_t STORED_BLOCK_MOST = 65535;

// What the writer keeps between pieces.
enum State : std::size_t { CRC, SUM1, SUM2, BLOCK_LEFT, DATA_LEFT };

constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = makeCrcTable();

bool indexed(std::size_t count)
{
    return count <= PALETTE_MOST;
}

void putBigEndian(ExportWriter &writer, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        put(writer, static_cast<char>((value >> shift) & 0xFF));
}

// A byte of a chunk's type or data, in its CRC.
void chunkByte(ExportWriter &writer, std::uint8_t byte)
{
    std::uint32_t &crc = writer.state[CRC];
    crc = CRC_TABLE[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    put(writer, static_cast<char>(byte));
}

void chunkWord(ExportWriter &writer, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        chunkByte(writer, static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

void startChunk(ExportWriter &writer, std::uint32_t length, const char *type)
{
    putBigEndian(writer, length);
    writer.state[CRC] = 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        chunkByte(writer, static_cast<std::uint8_t>(type[i]));
}

void endChunk(ExportWriter &writer)
{
    putBigEndian(writer, writer.state[CRC] ^ 0xFFFFFFFFu);
}

std::uint32_t rowBytes(std::size_t count)
{
    return 1 + static_cast<std::uint32_t>(count) * SQUARE * (indexed(count) ? 1 : 3);
}

// The zlib stream: its header, the rows in stored blocks, its Adler-32.
void startImageData(ExportWriter &writer, std::size_t count)
{
    const std::uint32_t data = rowBytes(count) * SQUARE;
    const std::uint32_t blocks = (data + STORED_BLOCK_MOST - 1) / STORED_BLOCK_MOST;
    startChunk(writer, 2 + data + 5 * blocks + 4, "IDAT");
    chunkByte(writer, 0x78); // deflate, 32 KiB window
    chunkByte(writer, 0x01); // no preset dictionary, check bits
    writer.state[SUM1] = 1;
    writer.state[SUM2] = 0;
    writer.state[BLOCK_LEFT] = 0;
    writer.state[DATA_LEFT] = data;
}

void imageByte(ExportWriter &writer, std::uint8_t byte)
{
    std::uint32_t *const state = writer.state;
    if (state[BLOCK_LEFT] == 0) {
        const std::uint32_t length =
            state[DATA_LEFT] < STORED_BLOCK_MOST ? state[DATA_LEFT] : STORED_BLOCK_MOST;
        chunkByte(writer, length == state[DATA_LEFT] ? 1 : 0); // the last block, stored
        chunkByte(writer, static_cast<std::uint8_t>(length & 0xFF));
        chunkByte(writer, static_cast<std::uint8_t>(length >> 8));
        chunkByte(writer, static_cast<std::uint8_t>(~length & 0xFF));
        chunkByte(writer, static_cast<std::uint8_t>((~length >> 8) & 0xFF));
        state[BLOCK_LEFT] = length;
    }
    chunkByte(writer, byte);
    --state[BLOCK_LEFT];
    --state[DATA_LEFT];
    constexpr std::uint32_t ADLER_BASE = 65521;
    state[SUM1] += byte;
    if (state[SUM1] >= ADLER_BASE)
        state[SUM1] -= ADLER_BASE;
    state[SUM2] += state[SUM1];
    if (state[SUM2] >= ADLER_BASE)
        state[SUM2] -= ADLER_BASE;
}

void endImageData(ExportWriter &writer)
{
    chunkWord(writer, writer.state[SUM2] << 16 | writer.state[SUM1]);
    endChunk(writer);
    startChunk(writer, 0, "IEND");
    endChunk(writer);
}

void putHeader(ExportWriter &writer, std::size_t count)
{
    put(writer, std::string_view("\x89PNG\r\n\x1A\n", 8));
    startChunk(writer, 13, "IHDR");
    chunkWord(writer, static_cast<std::uint32_t>(count) * SQUARE);
    chunkWord(writer, SQUARE);
    chunkByte(writer, 8);                      // bits a sample
    chunkByte(writer, indexed(count) ? 3 : 2); // palette, or red, green and blue
    chunkByte(writer, 0);                      // deflate
    chunkByte(writer, 0);                      // the one filter method
    chunkByte(writer, 0);                      // not interlaced
    endChunk(writer);
}

} // namespace

const char *pngRefuses(std::size_t count)
{
    if (count == 0)
        return "no colour is saved: a PNG strip needs one colour at least";
    if (count > PNG_MOST)
        return "more colours than a PNG strip holds (10000000)";
    return nullptr;
}

// Indexed: the header and the palette, then, with the palette's end, the rows of
// indexes, which need no colour. Truecolour: the header, then a row a section.
void pngOpen(ExportWriter &writer, std::size_t count, unsigned section)
{
    if (section == 0) {
        putHeader(writer, count);
        if (indexed(count)) {
            startChunk(writer, static_cast<std::uint32_t>(count) * 3, "PLTE");
        } else {
            startImageData(writer, count);
            writer.colourless = true;
        }
        return;
    }
    if (indexed(count)) {
        writer.colourless = true;
        return;
    }
    imageByte(writer, 0); // the row's filter: none
}

void pngColour(ExportWriter &writer, const SavedColour &colour, std::size_t, unsigned section)
{
    const std::uint8_t rgb[3] = {red8(colour), green8(colour), blue8(colour)};
    if (section == 0) {
        for (const std::uint8_t level : rgb)
            chunkByte(writer, level);
        return;
    }
    for (std::uint32_t x = 0; x < SQUARE; ++x)
        for (const std::uint8_t level : rgb)
            imageByte(writer, level);
}

void pngClose(ExportWriter &writer, std::size_t count, unsigned section)
{
    if (indexed(count)) {
        if (section != 0)
            return;
        endChunk(writer);
        startImageData(writer, count);
        for (std::uint32_t y = 0; y < SQUARE; ++y) {
            imageByte(writer, 0);
            for (std::size_t index = 0; index < count; ++index)
                for (std::uint32_t x = 0; x < SQUARE; ++x)
                    imageByte(writer, static_cast<std::uint8_t>(index));
        }
        endImageData(writer);
    } else if (section == PNG_SECTIONS - 1) {
        endImageData(writer);
    }
}
