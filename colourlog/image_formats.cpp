// Binary palettes: the raw DAC bytes, and a PNG strip of one 8 x 8 square a colour,
// written as it goes (stored deflate blocks: no compressor, no buffer of the image).
#include "colourlog/export_writer.h"

#include <array>

// Where the processor folds CRCs by carry-less multiplication and sums bytes 32 at a
// step, a large strip's CRC and sums take a fifth of the time. vgamix.exe keeps to its
// size without them.
#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define VGAMIX_PNG_SIMD 1
#include <immintrin.h>
#endif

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

// What the writer keeps between pieces. The CRC and the sums are taken of what the
// buffer holds from their places on, in runs: when the buffer is to be written out, at
// a chunk's end and before a stored block's header.
enum State : std::size_t { CRC, CRC_FROM, SUM1, SUM2, SUM_FROM, BLOCK_LEFT, DATA_LEFT };
// The place of bytes that are in no CRC, or in no sum.
constexpr std::uint32_t NOWHERE = 0xFFFFFFFFu;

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

std::uint32_t crcByTable(std::uint32_t crc, const unsigned char *bytes, std::size_t count)
{
    for (; count > 0; ++bytes, --count)
        crc = CRC_TABLE[(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    return crc;
}

constexpr std::uint32_t ADLER_BASE = 65521;
// The most bytes whose sums stay below 2^32 before they are reduced.
constexpr std::size_t ADLER_RUN = 5552;

void addBytesToSums(std::uint32_t &sums1, std::uint32_t &sums2, const unsigned char *bytes, std::size_t count)
{
    // Kept apart from the bytes, which might otherwise be them.
    std::uint32_t sum1 = sums1;
    std::uint32_t sum2 = sums2;
    while (count > 0) {
        std::size_t run = count < ADLER_RUN ? count : ADLER_RUN;
        count -= run;
        for (; run > 0; --run) {
            sum1 += *bytes++;
            sum2 += sum1;
        }
        sum1 %= ADLER_BASE;
        sum2 %= ADLER_BASE;
    }
    sums1 = sum1;
    sums2 = sum2;
}

#ifdef VGAMIX_PNG_SIMD
__m128i load(const unsigned char *at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// The remainder `x` carried 128 bits on (by x^k mod P, the two halves of `by`), onto `next`.
__attribute__((target("pclmul,sse4.1"))) __m128i fold(__m128i x, __m128i by, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, by, 0x11), _mm_clmulepi64_si128(x, by, 0x00)),
                         next);
}

// Folds 64 bytes at a step into four 128-bit remainders, then into one, then reduces
// it (Barrett) to the CRC: the reflected CRC-32's constants, x^k mod P for the folds.
// `count`: a multiple of 16, 64 at least.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t
crcByFolds(std::uint32_t crc, const unsigned char *bytes, std::size_t count)
{
    const __m128i fold4 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i fold1 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i fold64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i x[4] = {_mm_xor_si128(load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc))), load(bytes + 16),
                    load(bytes + 32), load(bytes + 48)};
    bytes += 64;
    count -= 64;
    for (; count >= 64; bytes += 64, count -= 64)
        for (int i = 0; i < 4; ++i)
            x[i] = fold(x[i], fold4, load(bytes + 16 * i));
    __m128i r = x[0];
    for (int i = 1; i < 4; ++i)
        r = fold(r, fold1, x[i]);
    for (; count >= 16; bytes += 16, count -= 16)
        r = fold(r, fold1, load(bytes));
    // 128 bits to 64, then to 32 by Barrett's reduction.
    r = _mm_xor_si128(_mm_srli_si128(r, 8), _mm_clmulepi64_si128(r, fold1, 0x10));
    r = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(r, low32), fold64, 0x00), _mm_srli_si128(r, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(r, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(r, t), 1));
}

// 32 bytes at a step: their plain sum, and their sum weighted 32 down to 1.
__attribute__((target("ssse3"))) std::size_t addBlocksToSums(std::uint32_t &sums1, std::uint32_t &sums2,
                                                             const unsigned char *bytes, std::size_t count)
{
    const __m128i firstWeights =
        _mm_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17);
    const __m128i secondWeights = _mm_setr_epi8(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    std::uint32_t sum1 = sums1;
    std::uint32_t sum2 = sums2;
    std::size_t done = 0;
    while (count - done >= 32) {
        std::size_t blocks = (count - done) / 32;
        if (blocks > ADLER_RUN / 32)
            blocks = ADLER_RUN / 32;
        sum2 += sum1 * static_cast<std::uint32_t>(32 * blocks);
        __m128i earlier = zero; // the plain sums before each block, 32 times in the end
        __m128i plain = zero;
        __m128i weighted = zero;
        for (; blocks > 0; --blocks, done += 32) {
            const __m128i first = load(bytes + done);
            const __m128i second = load(bytes + done + 16);
            earlier = _mm_add_epi32(earlier, plain);
            plain =
                _mm_add_epi32(plain, _mm_add_epi32(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(first, firstWeights), ones));
            weighted =
                _mm_add_epi32(weighted, _mm_madd_epi16(_mm_maddubs_epi16(second, secondWeights), ones));
        }
        weighted = _mm_add_epi32(weighted, _mm_slli_epi32(earlier, 5));
        std::uint32_t plains[4];
        std::uint32_t weights[4];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(plains), plain);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(weights), weighted);
        sum1 = (sum1 + plains[0] + plains[1] + plains[2] + plains[3]) % ADLER_BASE;
        sum2 = (sum2 + weights[0] + weights[1] + weights[2] + weights[3]) % ADLER_BASE;
    }
    sums1 = sum1;
    sums2 = sum2;
    return done;
}

const bool FOLDS = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
const bool BLOCK_SUMS = __builtin_cpu_supports("ssse3");
#endif

std::uint32_t crcOf(std::uint32_t crc, const unsigned char *bytes, std::size_t count)
{
#ifdef VGAMIX_PNG_SIMD
    if (FOLDS && count >= 64) {
        const std::size_t folded = count & ~std::size_t{15};
        crc = crcByFolds(crc, bytes, folded);
        bytes += folded;
        count -= folded;
    }
#endif
    return crcByTable(crc, bytes, count);
}

void addToSums(std::uint32_t &sum1, std::uint32_t &sum2, const unsigned char *bytes, std::size_t count)
{
#ifdef VGAMIX_PNG_SIMD
    if (BLOCK_SUMS) {
        const std::size_t done = addBlocksToSums(sum1, sum2, bytes, count);
        bytes += done;
        count -= done;
    }
#endif
    addBytesToSums(sum1, sum2, bytes, count);
}

// The buffer's bytes since their places into the CRC and the sums.
void settle(ExportWriter &writer)
{
    std::uint32_t *const state = writer.state;
    const auto end = static_cast<std::uint32_t>(writer.length);
    const auto *const bytes = reinterpret_cast<const unsigned char *>(writer.buffer);
    if (state[CRC_FROM] != NOWHERE) {
        state[CRC] = crcOf(state[CRC], bytes + state[CRC_FROM], end - state[CRC_FROM]);
        state[CRC_FROM] = end;
    }
    if (state[SUM_FROM] != NOWHERE) {
        addToSums(state[SUM1], state[SUM2], bytes + state[SUM_FROM], end - state[SUM_FROM]);
        state[SUM_FROM] = end;
    }
}

// Room for `count` bytes, the CRC and the sums settled before the buffer is written out.
char *pngRoom(ExportWriter &writer, std::size_t count)
{
    if (sizeof writer.buffer - writer.length < count) {
        settle(writer);
        flush(writer);
        for (const State from : {CRC_FROM, SUM_FROM})
            if (writer.state[from] != NOWHERE)
                writer.state[from] = 0;
    }
    return writer.buffer + writer.length;
}

bool indexed(std::size_t count)
{
    return count <= PALETTE_MOST;
}

// Outside the CRC: a chunk's length and its CRC.
void putBigEndian(ExportWriter &writer, std::uint32_t value)
{
    char *const at = pngRoom(writer, 4);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    writer.length += 4;
}

// A byte of a chunk's type or data, in its CRC.
void chunkByte(ExportWriter &writer, std::uint8_t byte)
{
    *pngRoom(writer, 1) = static_cast<char>(byte);
    ++writer.length;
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
    writer.state[CRC_FROM] = static_cast<std::uint32_t>(writer.length);
    for (int i = 0; i < 4; ++i)
        chunkByte(writer, static_cast<std::uint8_t>(type[i]));
}

void endChunk(ExportWriter &writer)
{
    settle(writer);
    writer.state[CRC_FROM] = NOWHERE;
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
    writer.state[SUM_FROM] = NOWHERE;
    writer.state[BLOCK_LEFT] = 0;
    writer.state[DATA_LEFT] = data;
}

// Bytes of the image, in stored blocks.
void imageBytes(ExportWriter &writer, const char *bytes, std::size_t count)
{
    std::uint32_t *const state = writer.state;
    while (count > 0) {
        if (state[BLOCK_LEFT] == 0) {
            // The block's header is in no sum.
            settle(writer);
            state[SUM_FROM] = NOWHERE;
            const std::uint32_t length =
                state[DATA_LEFT] < STORED_BLOCK_MOST ? state[DATA_LEFT] : STORED_BLOCK_MOST;
            chunkByte(writer, length == state[DATA_LEFT] ? 1 : 0); // the last block, stored
            chunkByte(writer, static_cast<std::uint8_t>(length & 0xFF));
            chunkByte(writer, static_cast<std::uint8_t>(length >> 8));
            chunkByte(writer, static_cast<std::uint8_t>(~length & 0xFF));
            chunkByte(writer, static_cast<std::uint8_t>((~length >> 8) & 0xFF));
            state[BLOCK_LEFT] = length;
            state[SUM_FROM] = static_cast<std::uint32_t>(writer.length);
        }
        std::size_t run = count < state[BLOCK_LEFT] ? count : state[BLOCK_LEFT];
        if (run > sizeof writer.buffer)
            run = sizeof writer.buffer;
        char *const at = pngRoom(writer, run);
        __builtin_memcpy(at, bytes, run);
        writer.length += run;
        bytes += run;
        count -= run;
        state[BLOCK_LEFT] -= static_cast<std::uint32_t>(run);
        state[DATA_LEFT] -= static_cast<std::uint32_t>(run);
    }
}

void imageByte(ExportWriter &writer, std::uint8_t byte)
{
    const char character = static_cast<char>(byte);
    imageBytes(writer, &character, 1);
}

void endImageData(ExportWriter &writer)
{
    settle(writer);
    writer.state[SUM_FROM] = NOWHERE;
    chunkWord(writer, writer.state[SUM2] << 16 | writer.state[SUM1]);
    endChunk(writer);
    startChunk(writer, 0, "IEND");
    endChunk(writer);
}

void putHeader(ExportWriter &writer, std::size_t count)
{
    writer.state[CRC_FROM] = NOWHERE;
    writer.state[SUM_FROM] = NOWHERE;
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
    const char rgb[3] = {static_cast<char>(red8(colour)), static_cast<char>(green8(colour)),
                         static_cast<char>(blue8(colour))};
    if (section == 0) {
        for (const char level : rgb)
            chunkByte(writer, static_cast<std::uint8_t>(level));
        return;
    }
    // A square's row: eight pixels, most often straight into the block.
    constexpr std::uint32_t ROW = SQUARE * 3;
    std::uint32_t *const state = writer.state;
    if (state[BLOCK_LEFT] >= ROW && sizeof writer.buffer - writer.length >= ROW) {
        char *const at = writer.buffer + writer.length;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // As three words: red, green, blue from the first byte on, from the ninth on
        // blue first, from the seventeenth on green first.
        const std::uint64_t pixel = static_cast<std::uint64_t>(red8(colour)) | green8(colour) << 8 |
                                    static_cast<std::uint64_t>(blue8(colour)) << 16;
        const std::uint64_t words[3] = {pixel | pixel << 24 | pixel << 48,
                                        pixel >> 16 | pixel << 8 | pixel << 32 | pixel << 56,
                                        pixel >> 8 | pixel << 16 | pixel << 40};
        __builtin_memcpy(at, words, ROW);
#else
        for (std::uint32_t x = 0; x < SQUARE; ++x)
            for (std::size_t i = 0; i < 3; ++i)
                at[3 * x + i] = rgb[i];
#endif
        writer.length += ROW;
        state[BLOCK_LEFT] -= ROW;
        state[DATA_LEFT] -= ROW;
        return;
    }
    char pixels[ROW];
    for (std::uint32_t x = 0; x < SQUARE; ++x)
        for (std::size_t i = 0; i < 3; ++i)
            pixels[3 * x + i] = rgb[i];
    imageBytes(writer, pixels, sizeof pixels);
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
            for (std::size_t index = 0; index < count; ++index) {
                char pixels[SQUARE];
                for (char &pixel : pixels)
                    pixel = static_cast<char>(index);
                imageBytes(writer, pixels, sizeof pixels);
            }
        }
        endImageData(writer);
    } else if (section == PNG_SECTIONS - 1) {
        endImageData(writer);
    }
}
