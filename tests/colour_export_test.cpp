// Exporting saved colours: each format's bytes for the saved log and for one without
// records, the broken logs and their lines, what editors and joins leave of a log, and
// logs that change or an output that fails while an export runs.
#include "test_support.h"

#include "colourlog/colour_export.h"
#include "platform/homes/headless/png_image.h"
#include "platform/pc.h"
#include "platform/shared/logfile/log_file.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace {

// Runs the exporter against logs, an output and a temporary file held in strings, and compares
// what comes out byte for byte. A test fills a MemoryFiles, exported() hands its streams() to
// exportSavedColours and returns result, output and problem together, and exportedText() is the
// short form for a single log that must succeed. Logs are either built by record() after FIRST or
// read from the directory named here, which also holds the expected outputs. The callbacks count
// opens and can fail or change a log on request, so a test can act between the exporter's first
// and second reading.
const std::string DATA = VGAMIX_EXPORT_DATA_DIR;

// Logs in memory, read at most `chunk` bytes at a time, and the output.
struct MemoryFiles {
    std::map<std::string, std::string> logs;
    // The upper bound of one read, not its exact size: readLog and readScratch also stop at the
    // caller's capacity and at the end of the data. It must be at least 1, since a read of 0 bytes
    // is what stands for the end.
    std::size_t chunk = 4096;
    std::string output;
    // Makes writeOutput refuse from its first call, so nothing reaches `output`.
    bool outputFails = false;
    // Called as each log is opened, with the number of opens before it.
    std::function<void(MemoryFiles &, int)> onOpen;

    // Counts attempts, including those for a log that is missing. It runs on over several exports
    // of one object, so a test whose onOpen depends on the number sets it back to 0 first.
    int opens = 0;
    // Points into `logs` between openLog and closeLog, so an entry must not be erased or replaced
    // while it is open. onOpen runs before this is set, which is why a hook can replace the whole
    // map.
    const std::string *open = nullptr;
    std::size_t position = 0;

    // A temporary file, as a home with one offers, and whether its writing fails.
    bool hasScratch = false;
    // Makes writeScratch fail; opening the temporary file still succeeds, so the exporter has
    // something to close after the failure.
    bool scratchFails = false;
    std::string scratch;
    std::size_t scratchPosition = 0;
    // Pairs each open with its close: openScratch expects it false, closeScratch expects it true,
    // and the tests check after an export that it is false again.
    bool scratchOpen = false;

    // The result carries `this` as its context, so the object must outlive the export and stay
    // where it is. Without hasScratch the scratch members keep the values ExportStreams gives
    // them, and the exporter reads the logs a second time instead of reading records back.
    ExportStreams streams()
    {
        ExportStreams streams{this, openLog, readLog, closeLog, writeOutput, outputIsTerminal};
        if (hasScratch) {
            streams.openScratch = openScratch;
            streams.writeScratch = writeScratch;
            streams.rewindScratch = rewindScratch;
            streams.readScratch = readScratch;
            streams.closeScratch = closeScratch;
        }
        return streams;
    }

    static MemoryFiles &of(void *context) { return *static_cast<MemoryFiles *>(context); }

    // The hook comes before the lookup, so a log it adds, changes or removes is already so for
    // this very open. `missing` is set apart from `reason` so that the exporter can tell a log
    // that is not there from one that fails otherwise, which skipMissing depends on.
    static bool openLog(void *context, const char *name, bool &missing, const char *&reason)
    {
        MemoryFiles &files = of(context);
        if (files.onOpen)
            files.onOpen(files, files.opens);
        ++files.opens;
        const auto found = files.logs.find(name);
        if (found == files.logs.end()) {
            missing = true;
            reason = "not there";
            return false;
        }
        files.open = &found->second;
        files.position = 0;
        return true;
    }

    // Copies the next piece and moves the position past it. The subtraction cannot wrap, because
    // the position starts at 0 on open and grows by no more than what is left. At the end the
    // count is 0.
    static long readLog(void *context, char *buffer, std::size_t capacity, const char *&)
    {
        MemoryFiles &files = of(context);
        const std::size_t count = std::min({capacity, files.chunk, files.open->size() - files.position});
        files.open->copy(buffer, count, files.position);
        files.position += count;
        return static_cast<long>(count);
    }

    static void closeLog(void *context) { of(context).open = nullptr; }

    static bool outputIsTerminal(void *) { return false; }

    // Empties the contents but leaves scratchPosition alone: reading starts at the beginning
    // because of rewindScratch, not because of the open.
    static bool openScratch(void *context, const char *&)
    {
        MemoryFiles &files = of(context);
        EXPECT_FALSE(files.scratchOpen);
        files.scratch.clear();
        files.scratchOpen = true;
        return true;
    }

    static bool writeScratch(void *context, const char *bytes, std::size_t count, const char *&reason)
    {
        MemoryFiles &files = of(context);
        if (files.scratchFails) {
            reason = "No space left on device";
            return false;
        }
        files.scratch.append(bytes, count);
        return true;
    }

    static bool rewindScratch(void *context, const char *&)
    {
        of(context).scratchPosition = 0;
        return true;
    }

    static long readScratch(void *context, char *buffer, std::size_t capacity, const char *&)
    {
        MemoryFiles &files = of(context);
        const std::size_t count =
            std::min({capacity, files.chunk, files.scratch.size() - files.scratchPosition});
        files.scratch.copy(buffer, count, files.scratchPosition);
        files.scratchPosition += count;
        return static_cast<long>(count);
    }

    static void closeScratch(void *context)
    {
        MemoryFiles &files = of(context);
        EXPECT_TRUE(files.scratchOpen);
        files.scratchOpen = false;
    }

    // Appends, so two exports with the same MemoryFiles leave both outputs in one string unless
    // the test clears it between them.
    static bool writeOutput(void *context, const char *bytes, std::size_t count, const char *&reason)
    {
        MemoryFiles &files = of(context);
        if (files.outputFails) {
            reason = "No space left on device";
            return false;
        }
        files.output.append(bytes, count);
        return true;
    }
};

// `output` is kept for a failed export too, since many tests check that a failure wrote nothing.
struct Exported {
    bool ok;
    std::string output;
    ExportProblem problem;
};

// Looks the format up by name as a caller would. An unknown name fails the test and returns a
// result that is not ok, rather than following a null pointer. The log names go through as
// pointers, so the strings behind them must live as long as the caller looks at the problem's log.
Exported exported(MemoryFiles &files, const char *format, std::vector<const char *> logs,
                  bool skipMissing = false)
{
    Exported result{false, "", {}};
    const ExportFormat *found = findExportFormat(format);
    EXPECT_NE(found, nullptr) << format;
    if (found == nullptr)
        return result;
    result.ok =
        exportSavedColours(*found, logs.data(), logs.size(), skipMissing, files.streams(), result.problem);
    result.output = files.output;
    return result;
}

// Expects success and a closed temporary file, whatever the format. With `scratch` the single open
// shows that the writing took its records from the temporary file and not from a second reading of
// the log.
std::string exportedText(const std::string &log, const char *format, std::size_t chunk = 4096,
                         bool scratch = false)
{
    MemoryFiles files;
    files.logs["COLORS.TXT"] = log;
    files.chunk = chunk;
    files.hasScratch = scratch;
    const Exported result = exported(files, format, {"COLORS.TXT"});
    EXPECT_TRUE(result.ok) << result.problem.text();
    EXPECT_FALSE(files.scratchOpen);
    if (scratch) {
        EXPECT_EQ(files.opens, 1) << format << ": the log is read once";
    }
    return result.output;
}

// Binary, because the logs end their lines in CR LF and some formats are not text: a translated
// line end would spoil the comparison. A file that cannot be opened fails the test and gives an
// empty string.
std::string dataFile(const std::string &name)
{
    std::ifstream in(DATA + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The expected output is named by its format, except that format "c" has its file under .h: stem
// "colours" gives colours.h there and colours.hex for "hex".
std::string fileNameOf(const ExportFormat &format, const std::string &stem)
{
    return stem + "." + (std::string(format.name) == "c" ? "h" : format.name);
}

// Builds one record in the log's own layout: the description filled with spaces or cut to 60
// characters, the three levels, the packed value, and the line with a lone apostrophe that ends
// it. For blue 5, green 40 and red 63 the value is 327680 + 10240 + 63 = 337983. Levels are not
// checked, so a test can pass 64 or -1 to make a broken record. Description and levels are joined
// as std::string, so a NUL inside the description survives.
std::string record(const std::string &description, int blue, int green, int red)
{
    std::string field = description;
    field.resize(60, ' ');
    char levels[120];
    std::snprintf(levels, sizeof levels,
                  "'  BLUE =  %d    GREEN =  %d    RED =  %d \r\n'  PALETTE <attribute>,  %ld \r\n'\r\n",
                  blue, green, red, 65536L * blue + 256L * green + red);
    return "'  DESCRIPTION: " + field + "\r\n" + levels;
}

// The line a log starts with, before any record; alone it is a log with nothing saved. Three bytes
// long, which one test relies on to cut it off.
const std::string FIRST = "'\r\n";

} // namespace

// Among the read sizes, 77, 78 and 79 lie around the length of a description line as record()
// writes it: 16 characters of label, 60 of text and 2 of line end make 78. The ends of such reads
// fall just before, on and after a line's end, then drift through the records.
TEST(ColourExport, EachFormatOfTheSavedLogAndOfNone)
{
    const std::string saved = dataFile("saved.txt");
    for (const ExportFormat &format : EXPORT_FORMATS) {
        EXPECT_EQ(exportedText(saved, format.name), dataFile(fileNameOf(format, "colours"))) << format.name;
        // A format with a refuse function may turn down a log without colours, so it has no
        // "empty" file to compare with.
        if (format.refuse == nullptr) {
            EXPECT_EQ(exportedText(FIRST, format.name), dataFile(fileNameOf(format, "empty"))) << format.name;
        }
        // The reader keeps no state across its reads that a chunk's end could cut, and
        // the records read back from a temporary file are those of the log.
        for (const bool scratch : {false, true})
            for (const std::size_t chunk : {1, 2, 3, 7, 77, 78, 79, 4096})
                EXPECT_EQ(exportedText(saved, format.name, chunk, scratch), exportedText(saved, format.name))
                    << format.name << " read " << chunk << " bytes at a time"
                    << (scratch ? ", through a file" : "");
    }
    // A format is found by its exact name: capitals, a shortened name and an empty one all give
    // nullptr.
    EXPECT_EQ(findExportFormat("GPL"), nullptr);
    EXPECT_EQ(findExportFormat("gp"), nullptr);
    EXPECT_EQ(findExportFormat(""), nullptr);
}

// A PNG has pixels: with no colour saved there is no strip to write.
TEST(ColourExport, PngOfNoColoursIsRefused)
{
    MemoryFiles files;
    files.logs["COLORS.TXT"] = FIRST;
    const Exported result = exported(files, "png", {"COLORS.TXT"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.problem.kind, ExportProblem::Kind::Refused);
    EXPECT_EQ(result.problem.text(), "no colour is saved: a PNG strip needs one colour at least");
}

// A strip too wide for one stored block, checked by a reading of its own: every chunk's
// CRC, the blocks, the Adler-32 of the rows and each square's colour.
TEST(ColourExport, PngStripOfManyColoursReadsBack)
{
    // One row is a filter byte and 3001 squares of 8 pixels at 3 bytes, 72025 bytes; eight rows
    // make 576200. That takes eight full blocks of 65535 and a last one of 51920. Blue and green
    // together count i in base 64, so no two squares share a colour and a misplaced square shows.
    // For i = 100 the levels are blue 36, green 1 and red 700 % 64 = 60.
    constexpr std::size_t COUNT = 3001;
    std::string log = FIRST;
    for (std::size_t i = 0; i < COUNT; ++i)
        log +=
            record("", static_cast<int>(i % 64), static_cast<int>(i / 64 % 64), static_cast<int>(i * 7 % 64));
    // The CRC-32 of PNG, one bit at a time and without a table, so that it shares nothing with the
    // exporter's own code. It covers a chunk's type and data but not its length field.
    auto crcOf = [](const std::string &bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char character : bytes) {
            crc ^= static_cast<unsigned char>(character);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        return crc ^ 0xFFFFFFFFu;
    };
    // PNG lengths, CRCs and the closing Adler-32 have their high byte first. The at() throws on a
    // position past the end, where [] would read beyond the data.
    auto bigEndian = [](const std::string &bytes, std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
        return value;
    };
    for (const bool scratch : {false, true}) {
        const std::string png = exportedText(log, "png", 4096, scratch);
        ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
        std::string data;
        std::vector<std::string> types;
        // Walks the chunks from just past the 8-byte signature. Each is 4 bytes of length, 4 of
        // type, the data and 4 of CRC, hence the step of 12 + length. The length is checked
        // against the file before it is used to cut the string.
        for (std::size_t at = 8; at < png.size();) {
            const std::uint32_t length = bigEndian(png, at);
            ASSERT_LE(at + 12 + length, png.size());
            const std::string typed = png.substr(at + 4, 4 + length);
            EXPECT_EQ(bigEndian(png, at + 8 + length), crcOf(typed)) << typed.substr(0, 4);
            types.push_back(typed.substr(0, 4));
            if (types.back() == "IDAT")
                data += typed.substr(4);
            at += 12 + length;
        }
        EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        ASSERT_GE(data.size(), 6u);
        EXPECT_EQ(data.substr(0, 2), "\x78\x01");
        std::string rows;
        std::size_t at = 2;
        // Undoes the zlib stream, which holds stored blocks: a byte that is 1 on the last block,
        // the length and its complement with the low byte first, then the bytes as they are. A
        // stream that lacks a last block ends at the ASSERT on the remaining size instead of
        // looping on.
        for (bool last = false; !last;) {
            ASSERT_LE(at + 5, data.size());
            last = data[at] == 1;
            const std::size_t length = static_cast<unsigned char>(data[at + 1]) |
                                       static_cast<std::size_t>(static_cast<unsigned char>(data[at + 2]))
                                           << 8;
            const std::size_t inverse = static_cast<unsigned char>(data[at + 3]) |
                                        static_cast<std::size_t>(static_cast<unsigned char>(data[at + 4]))
                                            << 8;
            EXPECT_EQ(length ^ inverse, 0xFFFFu);
            // Every block but the last must be full, which fixes the number of blocks for a given
            // strip.
            EXPECT_TRUE(last || length == 65535);
            rows += data.substr(at + 5, length);
            at += 5 + length;
        }
        // Adler-32 over the unpacked rows, filter bytes included: sum1 starts at 1 and both sums
        // are kept below 65521. The stream stores it right after the last block, and the line
        // after it checks that nothing follows.
        std::uint32_t sum1 = 1;
        std::uint32_t sum2 = 0;
        for (const char character : rows) {
            sum1 = (sum1 + static_cast<unsigned char>(character)) % 65521;
            sum2 = (sum2 + sum1) % 65521;
        }
        EXPECT_EQ(bigEndian(data, at), sum2 << 16 | sum1);
        EXPECT_EQ(at + 4, data.size());
        // The filter byte at the front, then 8 pixels of 3 bytes for each colour. The filter byte
        // is expected to be 0, which means the pixels are stored unchanged and can be compared
        // directly.
        const std::size_t row = 1 + 3 * 8 * COUNT;
        ASSERT_EQ(rows.size(), 8 * row);
        for (std::size_t y = 0; y < 8; ++y) {
            EXPECT_EQ(rows[y * row], '\0');
            for (std::size_t i = 0; i < COUNT; ++i)
                for (std::size_t x = 0; x < 8; ++x) {
                    const std::size_t pixel = y * row + 1 + 3 * (8 * i + x);
                    // Pixels are red, green, blue, while record() takes blue first, so the level
                    // formulas stand here in the reverse order of the ones that built the log.
                    const std::uint8_t shown[3] = {LEVEL_8BIT[i * 7 % 64], LEVEL_8BIT[i / 64 % 64],
                                                   LEVEL_8BIT[i % 64]};
                    for (std::size_t channel = 0; channel < 3; ++channel)
                        ASSERT_EQ(static_cast<std::uint8_t>(rows[pixel + channel]), shown[channel])
                            << "colour " << i << ", row " << y;
                }
        }
    }
}

TEST(ColourExport, BrokenLogsGiveTheirLineAndNoOutput)
{
    std::istringstream table(dataFile("broken.tsv"));
    std::string row;
    int rows = 0;
    // Each row of the table is a file name, the line at fault and the expected message, with tabs
    // between; the message is everything after the second tab.
    while (std::getline(table, row)) {
        ++rows;
        const std::size_t tab = row.find('\t');
        const std::size_t second = row.find('\t', tab + 1);
        const std::string name = row.substr(0, tab);
        const auto line = static_cast<std::uint32_t>(std::stoul(row.substr(tab + 1, second - tab - 1)));
        const std::string what = row.substr(second + 1);
        // A line that a read's end cuts, long or not, is found the same.
        for (const std::size_t chunk : {4096, 1, 7, 100})
            for (const ExportFormat &format : EXPORT_FORMATS) {
                MemoryFiles files;
                files.chunk = chunk;
                // A good log comes first, so the exporter has colours to write before it meets the
                // broken one. The empty output then shows that all logs are checked before the
                // first byte is written.
                files.logs["good"] = dataFile("saved.txt");
                files.logs[name] = dataFile("broken/" + name);
                const Exported result = exported(files, format.name, {"good", name.c_str()});
                EXPECT_FALSE(result.ok) << name;
                EXPECT_EQ(result.output, "") << name << " as " << format.name;
                EXPECT_EQ(result.problem.kind, ExportProblem::Kind::Log) << name;
                EXPECT_EQ(std::string(result.problem.log), name);
                EXPECT_EQ(result.problem.line, line) << name << " read " << chunk << " bytes at a time";
                EXPECT_EQ(result.problem.text(), what) << name << " read " << chunk << " bytes at a time";
            }
    }
    // A table that is empty or cannot be read would otherwise pass with nothing tested.
    EXPECT_GT(rows, 0);
}

TEST(ColourExport, ReadsWhatEditorsAndJoinsLeaveOfALog)
{
    const std::string log = FIRST + record("one", 1, 2, 3) + record("two", 63, 0, 21);
    const std::string hex = exportedText(log, "hex");
    // The expected text is worked by hand: "one" has red 3, green 2 and blue 1, and (3 x 255 + 31)
    // / 63 = 12, or 0c; 2 gives 08 and 1 gives 04. Red 21 in "two" gives 85, or 55.
    ASSERT_EQ(hex, "0c0804\n5500ff\n");
    // Replaces every occurrence and goes on after the inserted text, so a replacement that
    // contains the searched text cannot be matched again without end. The trailing-spaces case
    // applies it twice: one space goes from each line that has one, then two more from the longer
    // padding of the descriptions.
    auto replaced = [](std::string text, const std::string &from, const std::string &to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const struct {
        const char *what;
        std::string log;
    } cases[] = {
        {"LF line ends", replaced(log, "\r\n", "\n")},
        {"trailing spaces dropped", replaced(replaced(log, " \r\n", "\r\n"), "  \r\n", "\r\n")},
        {"the last line end lost", log.substr(0, log.size() - 2)},
        {"two logs joined", FIRST + record("one", 1, 2, 3) + FIRST + record("two", 63, 0, 21)},
        {"the attribute filled in", replaced(log, "<attribute>", "13")},
        {"a description padded with NULs", replaced(log, "one ", std::string("one\0", 4))},
    };
    for (const auto &test : cases)
        EXPECT_EQ(exportedText(test.log, "hex"), hex) << test.what;
    // The NULs show blank on the screen, so they are blanks of the description.
    EXPECT_EQ(exportedText(FIRST + record(std::string("a\0b", 3), 0, 0, 0), "json"),
              "[\n  {\"description\": \"a b\", \"blue\": 0, \"green\": 0, \"red\": 0, \"palette\": 0, "
              "\"hex\": \"000000\"}\n]\n");
}

// Records as the log writes them are read whole, any other shape line by line: both
// readings give the same colours, and the same fault at the same line.
TEST(ColourExport, RecordsReadWholeOrLineByLineAgree)
{
    const std::string written = record("fish & chips", 5, 40, 63);
    // Changes the first occurrence in a fresh copy of the record. The check that the text was
    // found matters: a misspelt case would otherwise quietly test the record as written.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = written;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char *what;
        std::string record;
    } cases[] = {
        {"as written", written},
        {"the description its whole width", record(std::string(60, 'x'), 1, 2, 3)},
        {"no description", record("", 1, 2, 3)},
        {"a description of spaces", record("  a  b", 1, 2, 3)},
        {"control characters", record("\x01\x0b\x0c\x0e\x1f\x7f", 1, 2, 3)},
        {"characters past 127", record("\xb0\xcd\xff", 1, 2, 3)},
        {"a CR inside", record("a\rb", 1, 2, 3)},
        {"a NUL inside", record(std::string("a\0b", 3), 1, 2, 3)},
        {"an LF inside", record("a\nb", 1, 2, 3)},
        {"a description too long", replaced("'  DESCRIPTION: fish", "'  DESCRIPTION: xfish")},
        {"levels at their top", record("top", 63, 63, 63)},
        {"a level past the top", record("x", 0, 64, 0)},
        {"a level of two digits past it", record("x", 0, 0, 99)},
        {"a level of three digits", record("x", 100, 0, 0)},
        {"a negative level", record("x", -1, 0, 0)},
        {"a level with a leading zero", replaced("BLUE =  5 ", "BLUE =  05 ")},
        {"a level without its sign place", replaced("BLUE =  5 ", "BLUE = 5 ")},
        {"a level with spaces more", replaced("GREEN =  40 ", "GREEN =   40  ")},
        {"levels run together", replaced("40    RED", "40RED")},
        {"a tab for a space", replaced("RED =  63 ", "RED =\t63 ")},
        {"the value wrong", replaced(",  337983 ", ",  337984 ")},
        {"the value with a leading zero", replaced(",  337983 ", ",  0337983 ")},
        {"the value without its sign place", replaced(",  337983 ", ", 337983 ")},
        {"the attribute filled in", replaced("<attribute>", "13")},
        {"LF line ends", replaced("63 \r\n", "63 \n")},
        {"no record end", replaced("\r\n'\r\n", "\r\n\r\n")},
        {"a record end with a space", replaced("\r\n'\r\n", "\r\n' \r\n")},
        {"a stray line", replaced("'  BLUE", "'  Blue")},
    };
    for (const auto &test : cases) {
        // The records around the changed one show whether the reader picks up again at the right
        // place, and the one before it moves the fault away from the log's first lines.
        const std::string log = FIRST + record("before", 1, 2, 3) + test.record + record("after", 4, 5, 6);
        for (const char *format : {"json", "c"}) {
            Exported results[2];
            // Reads of 1 byte cannot deliver a record in one piece, while 4096 bytes take in the
            // whole log at once. Both results are kept so they can be compared with each other;
            // whether a shape is accepted or refused is left open here.
            for (const std::size_t chunk : {1, 4096}) {
                MemoryFiles files;
                files.logs["COLORS.TXT"] = log;
                files.chunk = chunk;
                results[chunk == 1 ? 0 : 1] = exported(files, format, {"COLORS.TXT"});
            }
            const Exported &byLines = results[0];
            const Exported &whole = results[1];
            EXPECT_EQ(whole.ok, byLines.ok) << test.what << " as " << format;
            EXPECT_EQ(whole.output, byLines.output) << test.what << " as " << format;
            EXPECT_EQ(whole.problem.line, byLines.problem.line) << test.what;
            EXPECT_EQ(whole.problem.text(), byLines.problem.text()) << test.what;
        }
    }
    // The record as written reads as the one line by line, which the other tests check.
    EXPECT_EQ(exportedText(FIRST + written, "pal"), exportedText(FIRST + written, "pal", 1));
    // The levels as they are, red, green, blue: 63, 40 and 5 are 3f, 28 and 05. This pins the
    // result itself, where the cases above compare two readings.
    EXPECT_EQ(exportedText(FIRST + written, "dac"), std::string("\x3f\x28\x05", 3));
}

// The temporary file that keeps the records between their check and their writing
// fails: nothing is written, and the problem says where.
TEST(ColourExport, TemporaryFileThatFails)
{
    for (const ExportFormat &format : EXPORT_FORMATS) {
        MemoryFiles files;
        files.logs["COLORS.TXT"] = dataFile("saved.txt");
        files.hasScratch = true;
        files.scratchFails = true;
        const Exported result = exported(files, format.name, {"COLORS.TXT"});
        EXPECT_FALSE(result.ok) << format.name;
        EXPECT_EQ(result.output, "") << format.name;
        EXPECT_FALSE(files.scratchOpen) << format.name;
        EXPECT_EQ(result.problem.kind, ExportProblem::Kind::Scratch) << format.name;
        std::string line;
        // The callback has no captures, so the string to fill travels as its context. It appends,
        // so the text may arrive in one piece or several.
        describeExportProblem(
            result.problem, "standard output",
            [](void *context, std::string_view text) { static_cast<std::string *>(context)->append(text); },
            &line);
        EXPECT_EQ(line, "a temporary file: No space left on device") << format.name;
    }
}

TEST(ColourExport, LogsMissingOrNamedTwice)
{
    MemoryFiles files;
    files.logs["COLORS.TXT"] = FIRST + record("new", 0, 0, 63);
    // The last argument allows missing logs: without COLORS.BAK the colour of COLORS.TXT is still
    // exported. With both gone the export fails and names COLORS.TXT, the last of the list.
    Exported result = exported(files, "hex", {"COLORS.BAK", "COLORS.TXT"}, true);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, "ff0000\n");

    MemoryFiles none;
    result = exported(none, "hex", {"COLORS.BAK", "COLORS.TXT"}, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(std::string(result.problem.log), "COLORS.TXT");
    EXPECT_EQ(result.problem.text(), "cannot be read: not there");

    MemoryFiles named;
    named.logs["a"] = FIRST + record("a", 0, 0, 63);
    // Here missing logs are not skipped, so the missing "b" stops the export and the good "a"
    // before it leaves no output.
    result = exported(named, "hex", {"a", "b"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(std::string(result.problem.log), "b");
    // A log named twice gives its colours twice. The same MemoryFiles can be used again because
    // the failed export above wrote nothing to its output.
    result = exported(named, "hex", {"a", "a"});
    EXPECT_EQ(result.output, "ff0000\nff0000\n");
}

TEST(ColourExport, LogsChangingWhileRead)
{
    // A save or a start of the mixer between the check and the writing: what was
    // checked is written, the newer colours wait for the next export.
    const std::string older = FIRST + record("older", 0, 0, 63);
    const std::string newer = FIRST + record("newer", 0, 63, 0);
    const std::string newest = record("newest", 63, 0, 0);
    // With two logs and no temporary file, opens 0 and 1 are the check and opens 2 and 3 the
    // writing, so a hook at 2 or 3 acts after the check is complete. In the last change substr(3)
    // cuts the first line off `newer`, leaving the checked records at the front of COLORS.BAK in
    // their old order with the newest behind them.
    const std::function<void(MemoryFiles &, int)> changes[] = {
        [&](MemoryFiles &changing, int opens) { // a save, as COLORS.BAK is read again
            if (opens == 2)
                changing.logs["COLORS.TXT"] += newest;
        },
        [&](MemoryFiles &changing, int opens) { // a save, as COLORS.TXT is read again
            if (opens == 3)
                changing.logs["COLORS.TXT"] += newest;
        },
        [&](MemoryFiles &changing, int opens) { // a start that moves the records to COLORS.BAK
            if (opens == 2)
                changing.logs = {{"COLORS.BAK", older + newer.substr(3) + newest}, {"COLORS.TXT", FIRST}};
        },
    };
    for (const ExportFormat &format : EXPORT_FORMATS) {
        for (std::size_t change = 0; change < std::size(changes); ++change) {
            MemoryFiles files;
            files.logs = {{"COLORS.BAK", older}, {"COLORS.TXT", newer}};
            // An export of the unchanged logs gives the expected output. The output and the count
            // of opens are then reset, or the second export would append to the first and the hook
            // would see numbers from 4 upwards.
            const std::string before = exported(files, format.name, {"COLORS.BAK", "COLORS.TXT"}).output;
            files.output.clear();
            files.opens = 0;
            files.onOpen = changes[change];
            const Exported result = exported(files, format.name, {"COLORS.BAK", "COLORS.TXT"});
            EXPECT_TRUE(result.ok) << format.name << ", change " << change << ": " << result.problem.text();
            EXPECT_EQ(result.output, before) << format.name << ", change " << change;
        }
    }

    // Fewer records than were checked: the output is incomplete, and says so.
    MemoryFiles files;
    files.logs = {{"COLORS.TXT", newer + newest}};
    // With a single log, open 0 is the check and open 1 the writing: two records were counted and
    // none is left.
    files.onOpen = [](MemoryFiles &changing, int opens) {
        if (opens == 1)
            changing.logs["COLORS.TXT"] = FIRST;
    };
    const Exported result = exported(files, "pal", {"COLORS.TXT"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.problem.kind, ExportProblem::Kind::Changed);
}

TEST(ColourExport, FailingOutput)
{
    MemoryFiles files;
    files.logs["COLORS.TXT"] = dataFile("saved.txt");
    files.outputFails = true;
    // The log itself is good, so the problem comes from the output alone. In the message it goes
    // by the name the caller passes in, here "standard output".
    const Exported result = exported(files, "json", {"COLORS.TXT"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.problem.kind, ExportProblem::Kind::Output);
    std::string line;
    describeExportProblem(
        result.problem, "standard output",
        [](void *context, std::string_view text) { static_cast<std::string *>(context)->append(text); },
        &line);
    EXPECT_EQ(line, "standard output: No space left on device");
}

// The page's copy buttons: the colour saved last, over COLORS.BAK and COLORS.TXT.
TEST(ColourExport, LastSavedColourAsTextToPaste)
{
    const char *const logs[] = {"COLORS.BAK", "COLORS.TXT"};
    // The three texts differ in order and scale. For blue 63, green 23 and red 63 the palette
    // value is 4128768 + 5888 + 63 = 4134719; the hex form has 8-bit levels, where 23 becomes 93,
    // or 5d; the triple keeps the 6-bit levels, red first.
    const struct {
        const char *what;
        std::map<std::string, std::string> logs;
        const char *palette; // nullptr: no colour to copy
        const char *hex;
        const char *triple;
    } cases[] = {
        {"the last of COLORS.TXT",
         {{"COLORS.BAK", FIRST + record("old", 0, 0, 63)},
          {"COLORS.TXT", FIRST + record("a", 1, 2, 3) + record("b", 63, 23, 63)}},
         "PALETTE <attribute>, 4134719",
         "#ff5dff",
         "{63, 23, 63}"},
        {"COLORS.TXT empty after a start: COLORS.BAK's last",
         {{"COLORS.BAK", FIRST + record("old", 0, 0, 63) + record("older", 12, 50, 13)},
          {"COLORS.TXT", FIRST}},
         "PALETTE <attribute>, 799245",
         "#35ca31",
         "{13, 50, 12}"},
        {"no backup yet",
         {{"COLORS.TXT", FIRST + record("black", 0, 0, 0)}},
         "PALETTE <attribute>, 0",
         "#000000",
         "{0, 0, 0}"},
        {"nothing saved", {{"COLORS.TXT", FIRST}}, nullptr, nullptr, nullptr},
        {"no log at all", {}, nullptr, nullptr, nullptr},
    };
    for (const auto &test : cases) {
        MemoryFiles files;
        files.logs = test.logs;
        SavedColour colour;
        ExportProblem problem;
        const bool found = findLastSavedColour(logs, 2, true, files.streams(), colour, problem);
        // A case without texts expects no colour. The ASSERT also keeps the lines below from
        // comparing with a null pointer.
        ASSERT_EQ(found, test.palette != nullptr) << test.what << ": " << problem.text();
        if (!found)
            continue;
        EXPECT_EQ(colourText(colour, ColourText::PaletteLine).view(), test.palette) << test.what;
        EXPECT_EQ(colourText(colour, ColourText::Hex).view(), test.hex) << test.what;
        EXPECT_EQ(colourText(colour, ColourText::CTriple).view(), test.triple) << test.what;
    }

    // A broken log is said, as an export says it.
    MemoryFiles files;
    // The record breaks off after its description. COLORS.TXT holds a good colour, yet the search
    // fails and names COLORS.BAK: a broken log is not passed over.
    files.logs = {{"COLORS.BAK", FIRST + "'  DESCRIPTION: x\r\n"},
                  {"COLORS.TXT", FIRST + record("a", 1, 2, 3)}};
    SavedColour colour;
    ExportProblem problem;
    EXPECT_FALSE(findLastSavedColour(logs, 2, true, files.streams(), colour, problem));
    EXPECT_EQ(problem.kind, ExportProblem::Kind::Log);
    EXPECT_EQ(std::string(problem.log), "COLORS.BAK");
}

class ExportedColourTest : public MixerTest {};

// The exported 8-bit colour of every level is the one the window shows for it.
TEST_F(ExportedColourTest, IsWhatTheWindowShows)
{
    // All 64 levels run in one test, so the machine and the text file are reset on each round;
    // otherwise COLORS.TXT could hold more than the one colour that the comparison expects.
    for (int level = 0; level <= LEVEL_MAXIMUM; ++level) {
        resetHeadlessMachine();
        abandonTextFile();
        // From the start levels 63, 23, 63 to level, level, level; every step is shown.
        std::string keys;
        // One of the two loops runs at most, giving as many presses as the levels are apart. For
        // level 20 that is 43 Down from 63, 3 Down from 23 and 43 Down again.
        auto steps = [&](int from) {
            for (int i = from; i < level; ++i)
                keys += " Up";
            for (int i = level; i < from; ++i)
                keys += " Down";
        };
        steps(63);
        keys += " Right";
        steps(23);
        keys += " Right";
        steps(63);
        run(keys + " Insert Return");
        // Taken from the image of the surface, so the 8-bit values are those of the picture and
        // not worked out again here. All three levels are equal, so this test checks the scale and
        // not the order of the channels.
        const std::array<std::uint8_t, 3> shown = imageOfSurface(screen()).palette[PREVIEW_ATTRIBUTE];
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", shown[0], shown[1], shown[2]);
        EXPECT_EQ(exportedText(readFile("COLORS.TXT"), "hex"), std::string(hex) + "\n") << "level " << level;
        const std::string gpl = exportedText(readFile("COLORS.TXT"), "gpl");
        char line[16];
        std::snprintf(line, sizeof line, "%3d %3d %3d\n", shown[0], shown[1], shown[2]);
        // The line is three numbers of three columns, two spaces and a line end, 12 characters, so
        // the last 12 of the output are the colour's numbers.
        EXPECT_EQ(gpl.substr(gpl.size() - 12), line) << "level " << level;
    }
}
