// The colour log: byte-exact records, the line entry, the prompt and the faults the
// log must survive.
#include "test_support.h"

#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/shared/logfile/log_file.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// These three bytes open a log. Tests that join one log's records to another drop them with
// substr(3), so that the result begins with the line once.
const std::string FIRST = "'\r\n";

// Builds the expected bytes of a record without using the program's own formatting. With levels
// 63, 23, 63 a record is 160 bytes: 78 for the description line, 44 for the levels, 35 for the
// value and 3 for the closing apostrophe line. The size changes with the number of digits; several
// disk-size sums below rest on that.
std::string record(const std::string &description, int blue, int green, int red)
{
    // The text is cut to 60 bytes first and then padded to 60, so a long and a short description
    // both fill the field exactly. An empty one becomes 60 blanks.
    std::string field = description.substr(0, 60);
    field.resize(60, ' ');
    // Blue is the high part and red the low one: 63, 23, 63 gives 4128768 + 5888 + 63 = 4134719.
    const long value = 65536L * blue + 256L * green + red;
    return "'  DESCRIPTION: " + field + "\r\n" + "'  BLUE =  " + std::to_string(blue) +
           "    GREEN =  " + std::to_string(green) + "    RED =  " + std::to_string(red) + " \r\n" +
           "'  PALETTE <attribute>,  " + std::to_string(value) + " \r\n" + "'\r\n";
}

// Puts a blank before each word, so the result can be appended straight to an earlier key, as in
// "Right" + repeat("Up", 40). With times at zero it is empty.
std::string repeat(const std::string &word, int times)
{
    std::string words;
    for (int i = 0; i < times; ++i)
        words += " " + word;
    return words;
}

// Down to 0 0 0 from the start levels: blue, then green, then red.
const std::string TO_BLACK =
    repeat("Down", 63) + " Right" + repeat("Down", 23) + " Right" + repeat("Down", 63);
// Blue and red already start at 63, so green alone has to climb: 40 steps from 23 reach 63.
const std::string TO_WHITE = "Right" + repeat("Up", 40);

} // namespace

TEST(FormatNumber, SignDigitsAndATrailingSpace)
{
    struct Case {
        long number;
        const char *text;
    };
    // A number that is not negative has a blank where the minus sign would stand, zero included,
    // and a blank follows the digits in both cases. 4134719 and 4144959 are the values of the
    // levels 63 23 63 and 63 63 63.
    const Case cases[] = {
        {0, " 0 "},
        {5, " 5 "},
        {63, " 63 "},
        {4134719, " 4134719 "},
        {4144959, " 4144959 "},
        {-7, "-7 "},
        {2147483647L, " 2147483647 "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatNumber(c.number).view(), c.text) << c.number;
}

// The log-file engine counts a log's whole records by their shape alone: what is one,
// what is the start of one cut short by the bytes at hand, and what is none.
TEST(RecordShape, WholeRecordsCutShortRecordsAndNone)
{
    // Passes the length along with the pointer, so the layout is judged on exactly the bytes given
    // and a prefix can stand for a file that ends early.
    const auto lengthOf = [](const std::string &bytes) {
        return COLOUR_LOG_LAYOUT.recordLength(bytes.data(), bytes.size());
    };
    const std::string whole = record("Sky", 63, 23, 7);
    // Tries each proper prefix, from no bytes at all to one byte short of the whole. None may be
    // taken for a record or rejected, since the rest could still follow.
    for (std::size_t count = 0; count < whole.size(); ++count)
        ASSERT_EQ(lengthOf(whole.substr(0, count)), RECORD_CUT_SHORT) << count;
    EXPECT_EQ(lengthOf(whole), whole.size());
    EXPECT_EQ(lengthOf(whole + record("Next", 0, 0, 0)), whole.size());
    // The shortest record and the longest.
    EXPECT_EQ(lengthOf(record("", 0, 0, 0)), record("", 0, 0, 0).size());
    // Two digits in each level and seven in the value make this the widest record, 160 bytes; with
    // zeros throughout it is 151.
    EXPECT_EQ(lengthOf(record("", 63, 63, 63)), LONGEST_RECORD);

    // Offset 16, the first byte of the 60-byte field. The cases count from it: description + 60 is
    // the return that ends the line and description + 61 its line feed.
    const std::size_t description = whole.find(": ") + 2;
    // The offset of the return that ends the levels line. One less is the blank before it, where
    // the case of overlong levels inserts its four extra bytes.
    const std::size_t blueLineEnd = whole.find(" \r\n'  PALETTE") + 1;
    struct Case {
        const char *what;
        std::string bytes;
        std::size_t length; // 0: no record
    };
    // Nearly all cases damage one spot of a valid record and expect 0. The first swaps 14 bytes
    // for 14 others, so a single letter differs and the length cannot give it away. A line feed
    // inside the description gives 0 when more bytes follow, but a cut-short record when it is the
    // last byte at hand.
    const Case cases[] = {
        {"another first line", "'  DESCRIPTIOM" + whole.substr(14), 0},
        {"a line feed in the description", std::string(whole).replace(description + 9, 1, "\n"), 0},
        {"a return in the description", std::string(whole).replace(description + 9, 1, "\r"), 0},
        {"a description one short", std::string(whole).erase(description + 3, 1), 0},
        {"a description one long", std::string(whole).insert(description + 3, " "), 0},
        {"a bare line feed", std::string(whole).erase(description + 60, 1), 0},
        {"a bare return", std::string(whole).erase(description + 61, 1), 0},
        {"levels too long", std::string(whole).insert(blueLineEnd - 1, "    "), 0},
        // A line feed that ends the bytes may yet be followed by the record's rest.
        {"cut after a line feed in the description",
         std::string(whole).replace(description + 9, 1, "\n").substr(0, description + 10), RECORD_CUT_SHORT},
        {"a value too long", std::string(whole).insert(whole.rfind(" \r\n'\r\n"), "0000"), 0},
        {"no last line", std::string(whole).replace(whole.size() - 3, 1, " "), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lengthOf(c.bytes), c.length) << c.what;
}

// Adds to the common fixture what the log tests share: reading the log and running inside a tiny
// file system. The names used are relative, so the tests depend on the current folder, and
// whatever changes it has to change it back.
class ColourLogTest : public MixerTest {
  protected:
    // Reads from the current folder, so the answer depends on the last chdir.
    std::string log() const { return readFile("COLORS.TXT"); }

    // Mounts a file system of one 4 KiB page in the test's folder and goes into it; empty
    // on success, otherwise why it cannot be had here.
    std::string enterSmallDisk(const char *size = "size=4k")
    {
        // The reason is returned instead of skipping here, because the test body has to do the
        // skipping itself: GTEST_SKIP leaves just the function it stands in.
        if (::geteuid() != 0)
            return "mounting a small file system needs root";
        disk_ = directory + "/disk";
        // The mount is not tried when mkdir fails, so errno belongs to the call that really
        // failed.
        if (::mkdir(disk_.c_str(), 0755) != 0 || ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, size) != 0)
            return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        if (::chdir(disk_.c_str()) != 0)
            return std::string("cannot enter the tmpfs: ") + std::strerror(errno);
        return {};
    }

    // The log on the small disk, read before the disk goes away with it.
    std::string leaveSmallDisk()
    {
        // The name is relative: after the chdir below it would mean a file in the test's own
        // folder.
        const std::string contents = log();
        EXPECT_EQ(::chdir(directory.c_str()), 0);
        // The file state is dropped before the disk is detached. MNT_DETACH then takes the mount
        // out of the folder tree at once, even if something still holds it.
        abandonTextFile();
        ::umount2(disk_.c_str(), MNT_DETACH);
        return contents;
    }

  private:
    // The mount point, set by enterSmallDisk and needed again by leaveSmallDisk to unmount it. It
    // is an absolute path built from the test's folder, so it still holds after the working folder
    // has changed.
    std::string disk_;
};

TEST_F(ColourLogTest, RecordsAreByteExact)
{
    struct Case {
        const char *name;
        std::string keys;
        std::string contents;
    };
    // This is 72 characters long, twelve more than the field takes. Its 60th is 'X', which is the
    // one BackSpace removes in the case after the limit: the twelve surplus characters were
    // dropped, not kept waiting, so '?' lands in the last place.
    const std::string seventy = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()";
    // Expected levels follow from the keys: Up at blue 63 wraps to 0, and two Downs take green
    // from 23 to 21, hence 0 21 63 for Teal. During the entry, arrows, Home, End and Insert change
    // nothing, and a closed window saves what was typed so far. The euro sign has no CP437 form
    // and disappears, while the accented e becomes byte 82 hex. That literal is split before the 5
    // because a hex escape would swallow the digit.
    const Case cases[] = {
        {"no save", "End", FIRST},
        {"at start-up", "Insert type:Start_colour Return End", FIRST + record("Start_colour", 63, 23, 63)},
        {"after Home", "Up Right Up Home Insert type:Reset Return End", FIRST + record("Reset", 63, 23, 63)},
        {"after Up and Down", "Up Right Down Down Insert type:Teal Return End",
         FIRST + record("Teal", 0, 21, 63)},
        {"black", TO_BLACK + " Insert type:Black Return End", FIRST + record("Black", 0, 0, 0)},
        {"white", TO_WHITE + " Insert type:White Return End", FIRST + record("White", 63, 63, 63)},
        {"empty entry", "Insert Return End", FIRST + record("", 63, 23, 63)},
        {"over 60 characters", "Insert type:" + seventy + " Return End", FIRST + record(seventy, 63, 23, 63)},
        {"backspace", "Insert BackSpace type:abcd BackSpace BackSpace type:X Return End",
         FIRST + record("abX", 63, 23, 63)},
        {"backspace after the limit", "Insert type:" + seventy + " BackSpace type:? Return End",
         FIRST + record(seventy.substr(0, 59) + "?", 63, 23, 63)},
        {"blanks, commas and quotes", "Insert space type:a,_\"b\"_'c' space Return End",
         FIRST + record(" a,_\"b\"_'c' ", 63, 23, 63)},
        {"control characters", "Insert type:a Tab Escape type:b\x01\x1B\x7F\x1F type:c Return End",
         FIRST + record("abc", 63, 23, 63)},
        {"no CP437 form",
         "Insert type:caf\xC3\xA9_\xE2\x82\xAC"
         "5 Return End",
         FIRST + record("caf\x82_5", 63, 23, 63)},
        {"keys of the loop during the entry", "Insert type:a Up Home End Insert Left type:b Return End",
         FIRST + record("ab", 63, 23, 63)},
        {"two identical saves", "Up Insert type:Same Return Insert type:Same Return End",
         FIRST + record("Same", 0, 23, 63) + record("Same", 0, 23, 63)},
        {"a closed window during the entry", "Up Insert type:Half quit", FIRST + record("Half", 0, 23, 63)},
    };
    for (const Case &c : cases) {
        // The cases share one process and one folder. The reset gives each the start levels again;
        // the log of the case before is moved to the backup by the next start, so log() shows the
        // records of this case alone.
        resetHeadlessMachine();
        EXPECT_TRUE(run(c.keys)) << c.name;
        EXPECT_EQ(log(), c.contents) << c.name;
    }
}

TEST_F(ColourLogTest, EveryDescriptionLineHas76CharactersBeforeTheLineEnd)
{
    // Descriptions of 0, 1 and 80 characters cover padding from nothing, ordinary padding and
    // cutting.
    run("Insert Return Insert type:x Return Insert type:" + std::string(80, 'y') + " Return End");
    const std::string contents = log();
    std::size_t lines = 0;
    for (std::size_t at = contents.find("'  DESCRIPTION: "); at != std::string::npos;
         at = contents.find("'  DESCRIPTION: ", at + 1)) {
        // The distance from the start of the line to its return: 16 bytes of label and 60 of
        // description.
        EXPECT_EQ(contents.find("\r\n", at) - at, 76u);
        ++lines;
    }
    // Without this count the test would pass on a log in which the loop found no description at
    // all.
    EXPECT_EQ(lines, 3u);
}

TEST_F(ColourLogTest, EachRecordIsOnTheDiskAsSoonAsItIsSaved)
{
    // The run stops while the program is still in its loop, log open.
    EXPECT_FALSE(run("Insert type:One Return Up Insert type:Two Return"));
    // Both records can be read although End was never pressed, so saving does not rely on closing
    // the file. The second has blue 0 because the Up between the saves wrapped it.
    EXPECT_EQ(log(), FIRST + record("One", 63, 23, 63) + record("Two", 0, 23, 63));
}

TEST_F(ColourLogTest, ThePromptTakesTheTextColourLastSet)
{
    struct Case {
        const char *keys;
        int colour;
    };
    // The colour is 15 at the start, 13 once an arrow key has changed or chosen a level, and 15
    // again after Home or a finished save. A further Down after the save brings back 13.
    const Case cases[] = {
        {"Insert", 15},
        {"Up Insert", 13},
        {"Down Right Left Insert", 13},
        {"Up Home Insert", 15},
        {"Up Insert Return Insert", 15},
        {"Up Insert Return Down Insert", 13},
    };
    const std::string prompt = "Color Description: ";
    for (const Case &c : cases) {
        resetHeadlessMachine();
        // There is no Return, so the run stops with the entry still open and the prompt on the
        // screen.
        run(std::string(c.keys) + " type:e");
        // The prompt has 19 characters, in columns 1 to 19, which puts the first typed character
        // in column 20. Columns count from 1 and the string from 0.
        for (int column = 1; column <= 19; ++column) {
            EXPECT_EQ(cellPixels(STATUS_ROW, column),
                      expectedCell(static_cast<unsigned char>(prompt[column - 1]), c.colour))
                << c.keys << ", column " << column;
        }
        EXPECT_EQ(cellPixels(STATUS_ROW, 20), expectedCell('e', c.colour)) << c.keys;
        // The remainder of the row has to be blank in colour 0, which shows that the status line
        // was wiped and not merely written over.
        for (int column = 21; column <= 80; ++column)
            EXPECT_EQ(cellPixels(STATUS_ROW, column), expectedCell(' ', 0))
                << c.keys << ", column " << column;
    }
}

TEST_F(ColourLogTest, TheEntryStopsAtColumn79)
{
    // Of 65 characters 60 are taken, filling columns 20 to 79. The last column stays free, and the
    // row above is checked because a scroll would have moved text into it.
    run("Insert type:" + std::string(65, 'w'));
    for (int column = 20; column <= 79; ++column)
        EXPECT_EQ(cellPixels(STATUS_ROW, column), expectedCell('w', 15)) << column;
    EXPECT_EQ(cellPixels(STATUS_ROW, 80), expectedCell(' ', 0));
    EXPECT_EQ(cellPixels(STATUS_ROW - 1, 1), expectedCell(' ', 0)) << "nothing scrolled";
}

TEST_F(ColourLogTest, TheStatusLineComesBackAfterASave)
{
    run("Up Right Down");
    // A copy is needed, since the second run draws into the same screen. It is taken before the
    // reset for the same reason.
    const std::vector<std::uint8_t> expected(screen().pixels(),
                                             screen().pixels() + SCREEN_WIDTH * SCREEN_HEIGHT);
    resetHeadlessMachine();
    // The same keys lead to the same levels, so the two pictures can differ only through what the
    // save left behind. The long description covers much of the row that has to be restored.
    run("Up Right Down Insert type:Something_long_enough_to_reach_far_along_the_row BackSpace Return");
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), screen().pixels()))
        << "the whole screen is as before the save";
    EXPECT_EQ(screen().textColour(), 15);
    // The palette must also survive the save: Up wrapped blue to 0 and Down took green from 23 to
    // 22, while red stayed at 63.
    EXPECT_EQ(colourOf(13), levelsOfValue(65536 * 0 + 256 * 22 + 63));
}

namespace {

const std::string NOT_A_LOG = "vgamix: COLORS.TXT is not a colour log";
const std::string BACKUP_NOT_A_LOG = "vgamix: COLORS.BAK is not a colour log";

// Writes the file, or removes it for nullptr.
void placeFile(const char *name, const char *contents)
{
    // Removing first lets the write make a new file instead of reusing what an earlier case left
    // under the name. Removing a name that does not exist fails without harm.
    std::remove(name);
    if (contents != nullptr)
        writeFile(name, contents);
}

std::string lineFeedsOnly(std::string text)
{
    // After the return is erased, the search goes on from the line feed now standing at that
    // place, so each line end is handled once.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

std::string withoutTrailingSpaces(std::string text)
{
    // The search starts afresh each time, because taking one blank away may leave another in front
    // of the same line end. The whole padding of a description goes this way. It looks for CR LF,
    // so in a combination it must run before lineFeedsOnly.
    for (std::size_t at = text.find(" \r\n"); at != std::string::npos; at = text.find(" \r\n"))
        text.erase(at, 1);
    return text;
}

std::string fileOrMissing(const char *name)
{
    // Tells a file that does not exist from an empty one; a start treats both as having no
    // records, but the tests must see the difference.
    return fileExists(name) ? readFile(name) : "(missing)";
}

} // namespace

TEST_F(ColourLogTest, ARestartAddsTheLogsRecordsToTheBackup)
{
    const std::string older = FIRST + record("Older", 1, 1, 1) + record("Old", 2, 2, 2);
    const std::string earlier = FIRST + record("Kept", 1, 2, 3) + record("Kept_too", 4, 5, 6);
    // 90 bytes reach past the 78 of the description line and 12 into the next, so the last record
    // ends just after "BLUE =  7".
    const std::string cut = earlier + record("Never_finished", 7, 8, 9).substr(0, 90);
    std::string shortDescription = earlier;
    // Takes one blank out of the first record's padding, leaving 59 characters in the field.
    shortDescription.erase(shortDescription.find("Kept ") + 4, 1);
    std::string bareLineEnd = earlier;
    // Removes the return before the first PALETTE line, so one line ends in LF alone while the
    // others keep CR LF.
    bareLineEnd.erase(bareLineEnd.find("\r\n'  PALETTE"), 1);
    std::string outOfRange = earlier;
    outOfRange.replace(outOfRange.find("GREEN =  5 "), 11, "GREEN =  64 ");
    struct Case {
        const char *name;
        std::string log;    // "(missing)" for none
        std::string backup; // likewise
        std::string backupAfter;
        std::string message; // empty when the start succeeds
    };
    const std::string missing = "(missing)";
    // Three outcomes are covered. With no records to move, the backup is left as it is and is not
    // created. With records, they follow the older ones, and a last one cut short is dropped. With
    // a log or backup that cannot be read as one, the start fails and both files keep their bytes.
    // Each backup that is refused gives the same message, whereas a bad log is reported with the
    // line at fault.
    const Case cases[] = {
        {"no earlier log", missing, older, older, ""},
        {"no earlier log, no backup", missing, missing, missing, ""},
        {"an empty file", "", older, older, ""},
        {"the first line only", FIRST, older, older, ""},
        {"the first line cut short", "'", missing, missing, ""},
        {"records, no backup", earlier, missing, earlier, ""},
        {"records after older records", earlier, older, older + earlier.substr(3), ""},
        {"records after an empty backup", earlier, FIRST, earlier, ""},
        {"a backup whose first line was cut short", earlier, "'", earlier, ""},
        {"an empty backup", earlier, "", earlier, ""},
        {"a last record cut short is left out", cut, older, older + earlier.substr(3), ""},
        // What editors and copies leave of a log, as export reads it: carried into the
        // backup in the program's own form.
        {"LF line ends throughout", lineFeedsOnly(earlier), older, older + earlier.substr(3), ""},
        {"trailing spaces dropped", withoutTrailingSpaces(earlier), older, older + earlier.substr(3), ""},
        {"both", lineFeedsOnly(withoutTrailingSpaces(earlier)), older, older + earlier.substr(3), ""},
        {"a first line ended by LF alone", "'\n", older, older, ""},
        {"a description line a character short", shortDescription, older, older + earlier.substr(3), ""},
        {"a line ended by LF alone", bareLineEnd, older, older + earlier.substr(3), ""},
        {"two logs joined", earlier + earlier, older, older + earlier.substr(3) + earlier.substr(3), ""},
        {"a last record cut short after LF line ends", lineFeedsOnly(cut), older, older + earlier.substr(3),
         ""},
        // What is really no log: refused naming the first bad line, as export does.
        {"someone else's text", "10 PRINT\r\n", older, older,
         "vgamix: COLORS.TXT:1: not a colour log: it does not begin with a line of one apostrophe (')"},
        {"a level out of range, LF line ends", lineFeedsOnly(outOfRange), older, older,
         "vgamix: COLORS.TXT:7: GREEN = 64 is no level: levels are 0 to 63"},
        {"a stray line after the records", earlier + "10 PRINT\r\n", older, older,
         "vgamix: COLORS.TXT:10: stray line: a record of the log begins with \"'  DESCRIPTION: \""},
        {"a backup of someone else's text", earlier, "older backup", "older backup", BACKUP_NOT_A_LOG},
        {"a backup of one stray byte", earlier, "X", "X", BACKUP_NOT_A_LOG},
        {"a backup that ends in a cut record", earlier, older.substr(0, older.size() - 3),
         older.substr(0, older.size() - 3), BACKUP_NOT_A_LOG},
        {"a backup of another first line", earlier, "REM\r\n" + older.substr(3), "REM\r\n" + older.substr(3),
         BACKUP_NOT_A_LOG},
    };
    for (const Case &c : cases) {
        // Both files are laid down anew for each case, so nothing an earlier start did to them
        // carries over.
        placeFile("COLORS.TXT", c.log == missing ? nullptr : c.log.c_str());
        placeFile("COLORS.BAK", c.backup == missing ? nullptr : c.backup.c_str());
        resetHeadlessMachine();
        std::string message;
        try {
            EXPECT_TRUE(run("End")) << c.name;
        } catch (const ServiceFailed &failure) {
            message = failure.message;
        }
        // A start that failed never came to the point of closing its log, so the state it left is
        // dropped before the next case.
        abandonTextFile();
        EXPECT_EQ(message, c.message) << c.name;
        // A start that succeeded always leaves a fresh log with just its first line; one that
        // failed leaves the file as it was placed.
        EXPECT_EQ(fileOrMissing("COLORS.TXT"), c.message.empty() ? FIRST : c.log) << c.name;
        EXPECT_EQ(fileOrMissing("COLORS.BAK"), c.backupAfter) << c.name;
        EXPECT_FALSE(fileExists("COLORS.JNL")) << c.name;
    }
}

TEST_F(ColourLogTest, ThreeRunsInOneFolderKeepEveryRecordOnceInOrder)
{
    // The same colour saved with the same description in two runs is two records.
    EXPECT_TRUE(run("Insert type:First Return End"));
    resetHeadlessMachine();
    EXPECT_TRUE(run("Insert type:Second Return Insert type:Same Return End"));
    resetHeadlessMachine();
    EXPECT_TRUE(run("Insert type:Same Return End"));
    // The third run's record is not here yet: a run's records stay in the log until the next start
    // moves them.
    EXPECT_EQ(readFile("COLORS.BAK"), FIRST + record("First", 63, 23, 63) + record("Second", 63, 23, 63) +
                                          record("Same", 63, 23, 63));
    EXPECT_EQ(log(), FIRST + record("Same", 63, 23, 63));
    // The first of these runs moves the last "Same" record to the backup. The second finds nothing
    // to move, which would show a start that added the same records again.
    for (int run_ = 0; run_ < 2; ++run_) {
        resetHeadlessMachine();
        EXPECT_TRUE(run("End")) << "a run that saves nothing adds nothing";
    }
    EXPECT_EQ(readFile("COLORS.BAK"), FIRST + record("First", 63, 23, 63) + record("Second", 63, 23, 63) +
                                          record("Same", 63, 23, 63) + record("Same", 63, 23, 63));
    EXPECT_EQ(log(), FIRST);
}

TEST_F(ColourLogTest, AStartCutShortIsFinishedByTheNextOneWithNoRecordLostOrDoubled)
{
    // What a start that was killed at each of its moments leaves behind, and what the
    // next start makes of it.
    const std::string history = FIRST + record("History", 1, 1, 1);
    // Two identical records, so that a start which recognised records by their content and skipped
    // repeats would be caught. Their equal length also makes half of this string exactly one
    // record.
    const std::string records = record("Last_run", 2, 2, 2) + record("Last_run", 2, 2, 2);
    const std::string log = FIRST + records;
    // The journal holds the size of the backup before anything was added, as digits and a line
    // end: 3 + 155 bytes here, so "158". It marks where the old history stops and the added
    // records begin.
    const std::string journal = std::to_string(history.size()) + "\r\n";
    struct Case {
        const char *moment;
        const char *log;
        std::string backup;
        const char *journal;
    };
    // While the old log still holds its records, the result must contain them once, however much
    // of them had reached the backup. Once the log is gone or begun anew, the copy in the backup
    // is the last one and has to stay. The journal "12" has no line end, so it is unfinished and
    // its number must not be taken for a size.
    const Case cases[] = {
        {"before anything", log.c_str(), history, nullptr},
        {"while the journal is written", log.c_str(), history, "12"},
        {"with the journal written", log.c_str(), history, journal.c_str()},
        {"part of the way into a record", log.c_str(), history + records.substr(0, 100), journal.c_str()},
        {"after one record", log.c_str(), history + records.substr(0, records.size() / 2), journal.c_str()},
        {"with every record added", log.c_str(), history + records, journal.c_str()},
        {"with the log removed", nullptr, history + records, journal.c_str()},
        {"with the log made anew, empty", "", history + records, journal.c_str()},
        {"with the log begun anew", FIRST.c_str(), history + records, journal.c_str()},
        {"while making the backup", log.c_str(), "'", nullptr},
    };
    for (const Case &c : cases) {
        placeFile("COLORS.TXT", c.log);
        placeFile("COLORS.BAK", c.backup.c_str());
        placeFile("COLORS.JNL", c.journal);
        resetHeadlessMachine();
        EXPECT_TRUE(run("End")) << c.moment;
        // In the last case the backup had barely been begun and held no history, so its single
        // apostrophe is completed to a first line.
        const std::string expected = c.backup == "'" ? FIRST + records : history + records;
        EXPECT_EQ(readFile("COLORS.BAK"), expected) << c.moment;
        // The local string named log hides the member function here, hence this->.
        EXPECT_EQ(this->log(), FIRST) << c.moment;
        EXPECT_FALSE(fileExists("COLORS.JNL")) << c.moment;
    }
}

TEST_F(ColourLogTest, AFullDiskAtStartUpEndsTheRunAfterTheScreenIsDrawn)
{
    if (const std::string why = enterSmallDisk(); !why.empty())
        GTEST_SKIP() << why;
    // The one page of the file system is taken before the mixer starts.
    writeFile("filler", std::string(4096, 'x'));
    // Confirms that the page really was taken, but is asserted further down: a failed ASSERT
    // returns at once and would leave the process inside the small disk.
    const bool full = readFile("filler").size() == 4096;
    std::string message;
    try {
        run("End");
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    // The disk is left before the checks, whatever the run did, so the later tests begin in an
    // ordinary folder.
    const std::string contents = leaveSmallDisk();
    ASSERT_TRUE(full);
    EXPECT_EQ(message, "vgamix: cannot write COLORS.TXT: No space left on device");
    EXPECT_EQ(contents, "") << "nothing of the first line is left";
    EXPECT_EQ(cellPixels(STATUS_ROW, 1), expectedCell(27, 15)) << "the status line was drawn first";
    EXPECT_EQ(screen().mode(), 12);
}

TEST_F(ColourLogTest, ALogThatCannotBeCreatedEndsTheRun)
{
    ASSERT_EQ(::mkdir("COLORS.TXT", 0755), 0);
    try {
        run("End");
        // Without this a run that raised no failure would pass the test.
        FAIL() << "the run went on";
    } catch (const ServiceFailed &failure) {
        EXPECT_EQ(failure.message, "vgamix: cannot create COLORS.TXT: Is a directory");
    }
}

TEST_F(ColourLogTest, AReadOnlyFolderEndsTheRunAtStartUp)
{
    // Permissions do not stop root, so root gets a file system mounted read-only.
    const std::string folder = directory + "/locked";
    ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
    // An ordinary user is stopped by the folder's mode 0555. For root the mount does that job, and
    // the two give different system errors, which is why the expected message depends on this
    // flag.
    const bool mounted =
        ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=4k") == 0;
    if (::geteuid() == 0 && !mounted)
        GTEST_SKIP() << "cannot mount a read-only file system here: " << std::strerror(errno);
    // The folder is entered after the mount. A process already inside would stay in the folder
    // beneath it, where root can write.
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    std::string message;
    try {
        run("End");
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    ASSERT_EQ(::chdir(directory.c_str()), 0);
    if (mounted) {
        ::umount2(folder.c_str(), MNT_DETACH);
    }
    EXPECT_EQ(message, mounted ? "vgamix: cannot create COLORS.TXT: Read-only file system"
                               : "vgamix: cannot create COLORS.TXT: Permission denied");
}

TEST_F(ColourLogTest, AFullDiskAtASaveEndsTheRunAndKeepsEarlierRecords)
{
    if (const std::string why = enterSmallDisk(); !why.empty())
        GTEST_SKIP() << why;
    // One page of 4 KiB holds the first line and 25 records; the 26th cannot be written,
    // and what part of it was written is taken back.
    std::string keys;
    std::string expected = FIRST;
    for (int i = 0; i < 30; ++i)
        keys += " Insert type:Record_" + std::to_string(i) + " Return";
    // The levels never change, so a record takes 160 bytes: 3 + 25 * 160 = 4003, which leaves 93
    // of the page's 4096, too few for one more. The keys ask for 30 saves, so the limit is certain
    // to be met.
    for (int i = 0; i < 25; ++i)
        expected += record("Record_" + std::to_string(i), 63, 23, 63);
    std::string message;
    try {
        run(keys + " End");
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    const std::string contents = leaveSmallDisk();
    EXPECT_EQ(message, "vgamix: cannot write COLORS.TXT: No space left on device");
    // The log must end exactly after the 25th record; bytes of the 26th that still fitted would
    // show here.
    EXPECT_EQ(contents, expected);
}

TEST_F(ColourLogTest, TheProgramExitsAtOnceWithStatus1AndTheMessage)
{
    // The lambdas capture nothing and so convert to plain function pointers. An ASSERT inside one
    // returns from the lambda alone, and the case goes on to run the program.
    struct Case {
        const char *name;
        void (*make)();
        const char *message;
    };
    const Case cases[] = {
        {"a link to a device", [] { ASSERT_EQ(::symlink("/dev/full", "COLORS.TXT"), 0); },
         "vgamix: cannot create COLORS.TXT: Is a symbolic link\n"},
        // Opened for writing the ordinary way, a pipe would wait for a reader for ever.
        {"a named pipe", [] { ASSERT_EQ(::mkfifo("COLORS.TXT", 0644), 0); },
         "vgamix: cannot create COLORS.TXT: Is a named pipe\n"},
    };
    for (const Case &c : cases) {
        ::unlink("COLORS.TXT");
        c.make();
        // The real program runs here instead of run(), since what counts is its exit status and
        // its standard error. If it hangs, timeout ends it after ten seconds with a status other
        // than 1, so waiting on the pipe shows as a failure and does not block the tests.
        const std::string command =
            std::string("timeout 10 ") + VGAMIX_HEADLESS_PROGRAM + " End </dev/null 2>errors.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.name;
        EXPECT_EQ(readFile("errors.txt"), c.message) << c.name;
    }
}

namespace {

bool isRegularFile(const std::string &path)
{
    // lstat looks at the name itself, so a link to a regular file is not counted as one. A name
    // that does not exist gives false too.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

TEST_F(ColourLogTest, OnlyARegularFileInTheFolderIsEverWritten)
{
    // The run's folder is "run"; "outside" stands for everything else.
    struct Case {
        const char *name;
        std::string outside; // contents of ../outside/target, if it exists
        bool outsideExists;
        const char *link; // COLORS.TXT as a link to this, or a special file
        const char *reason;
    };
    // The links cover targets that do not exist, are empty, hold a log without records, or are no
    // files at all. The reason is the same for each of them, so it must come from the link and not
    // from what lies behind it.
    const Case cases[] = {
        {"a dangling link", "", false, "../outside/target", "Is a symbolic link"},
        {"a link to an empty file", "", true, "../outside/target", "Is a symbolic link"},
        {"a link to an empty log", FIRST, true, "../outside/target", "Is a symbolic link"},
        {"a link to a folder", "", false, "../outside", "Is a symbolic link"},
        {"a link to a device", "", false, "/dev/full", "Is a symbolic link"},
        {"a link to itself", "", false, "COLORS.TXT", "Is a symbolic link"},
        // A named pipe: in the program's own test above, since an open could wait for ever.
        {"a socket", "", false, "socket", "Is a socket"},
        {"a device", "", false, "device", "Is a device"},
    };
    ASSERT_EQ(::mkdir("outside", 0755), 0);
    ASSERT_EQ(::mkdir("run", 0755), 0);
    ASSERT_EQ(::chdir("run"), 0);
    for (const Case &c : cases) {
        ::unlink("COLORS.TXT");
        ::unlink("../outside/target");
        if (c.outsideExists)
            writeFile("../outside/target", c.outside);
        const std::string kind = c.link;
        // "socket" and "device" are not link targets but select how the special file is made; any
        // other text becomes the target of a link.
        if (kind == "socket") {
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, "COLORS.TXT");
            // Binding is what creates the socket's entry in the folder. It stays there after the
            // socket is closed, so the program meets a name with nobody listening.
            ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(listener);
        } else if (kind == "device") {
            // The same device as /dev/null: writing to it would lose every record.
            if (::mknod("COLORS.TXT", S_IFCHR | 0666, makedev(1, 3)) != 0)
                continue; // only root makes devices
        } else {
            // symlink does not look at its target, so dangling links and the link to itself can be
            // made like the others.
            ASSERT_EQ(::symlink(c.link, "COLORS.TXT"), 0);
        }
        resetHeadlessMachine();
        std::string message;
        try {
            run("End");
        } catch (const ServiceFailed &failure) {
            message = failure.message;
        }
        abandonTextFile();
        EXPECT_EQ(message, std::string("vgamix: cannot create COLORS.TXT: ") + c.reason) << c.name;
        EXPECT_FALSE(isRegularFile("COLORS.TXT")) << c.name << ": left as it was";
        EXPECT_FALSE(fileExists("COLORS.BAK")) << c.name;
        // A file created through a dangling link would appear here, and one removed or replaced
        // through a link would show here or in the contents below.
        EXPECT_EQ(fileExists("../outside/target"), c.outsideExists) << c.name;
        EXPECT_EQ(readFile("../outside/target"), c.outside) << c.name;
    }
    ASSERT_EQ(::chdir(directory.c_str()), 0);
}

// Unlike a link to a log without records, this one has something to rescue. The records are read
// through the link and added to the backup, and the link itself then goes out of the way, so the
// new log can be created as a regular file.
TEST_F(ColourLogTest, ALinkToRecordsGivesThemToTheBackupAndALogIsMadeInItsPlace)
{
    const std::string earlier = FIRST + record("Kept", 1, 2, 3);
    ASSERT_EQ(::mkdir("outside", 0755), 0);
    ASSERT_EQ(::mkdir("run", 0755), 0);
    writeFile("outside/records", earlier);
    ASSERT_EQ(::chdir("run"), 0);
    ASSERT_EQ(::symlink("../outside/records", "COLORS.TXT"), 0);
    EXPECT_TRUE(run("Insert type:New Return End"));
    EXPECT_TRUE(isRegularFile("COLORS.BAK"));
    EXPECT_EQ(readFile("COLORS.BAK"), earlier);
    EXPECT_TRUE(isRegularFile("COLORS.TXT")) << "the link itself was removed";
    EXPECT_EQ(log(), FIRST + record("New", 63, 23, 63));
    ASSERT_EQ(::chdir(directory.c_str()), 0);
    // Moving the records away touches the link and not its target, which keeps its bytes.
    EXPECT_EQ(readFile("outside/records"), earlier);
}

TEST_F(ColourLogTest, ABackupIsNeverWrittenThroughALink)
{
    const std::string older = FIRST + record("Older", 1, 2, 3);
    writeFile("elsewhere", older);
    ASSERT_EQ(::symlink("elsewhere", "COLORS.BAK"), 0);
    // The log needs a record of its own, as otherwise the start has nothing to add to the backup.
    // The target is a valid log, so the link is the one ground for refusing.
    writeFile("COLORS.TXT", FIRST + record("Kept", 4, 5, 6));
    std::string message;
    try {
        run("End");
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    EXPECT_EQ(message, "vgamix: cannot open COLORS.BAK: Is a symbolic link");
    EXPECT_EQ(readFile("elsewhere"), older);
    EXPECT_EQ(log(), FIRST + record("Kept", 4, 5, 6));
}

TEST_F(ColourLogTest, ASecondCopyInTheSameFolderRefusesToStartAndTouchesNothing)
{
    // Another copy holds the folder, as a running vgamix does.
    const std::string earlier = FIRST + record("First_copy", 1, 2, 3);
    const std::string older = FIRST + record("Older", 4, 5, 6);
    writeFile("COLORS.TXT", earlier);
    writeFile("COLORS.BAK", older);
    // flock ties a lock to the opening of the folder and not to the process. A second opening in
    // this same process therefore conflicts with the program's claim just as another copy would.
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    std::string message;
    try {
        run("Insert type:Second_copy Return End");
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    EXPECT_EQ(message, "vgamix: COLORS.TXT is in use by another vgamix");
    EXPECT_EQ(log(), earlier);
    EXPECT_EQ(readFile("COLORS.BAK"), older);
    // Once the other copy has ended, the folder is free again.
    ::close(folder);
    // Closing the descriptor gave up the lock. The same start now succeeds and moves the records,
    // which shows that the refusal left nothing behind that stands in the way.
    resetHeadlessMachine();
    EXPECT_TRUE(run("End"));
    EXPECT_EQ(readFile("COLORS.BAK"), older + earlier.substr(3));
}

TEST_F(ColourLogTest, TheFolderStaysClaimedWhileTheLogIsOpen)
{
    // The log is kept, renamed and made anew: the claim outlasts all of it.
    writeFile("COLORS.TXT", FIRST + record("Kept", 1, 2, 3));
    // There is no End, so the run stops with the log still open and the claim still held by this
    // process.
    EXPECT_FALSE(run("Insert type:Open Return"));
    const int folder = ::open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // LOCK_NB makes the attempt fail at once; without it the test would wait for a lock that it
    // holds itself.
    EXPECT_EQ(::flock(folder, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(folder);
}

TEST_F(ColourLogTest, ALogThatVanishesEndsTheRunAtTheNextCommit)
{
    // Each case acts from inside the log's folder, where the program runs.
    struct Case {
        const char *name;
        void (*act)();
        bool vanished;
    };
    // What counts is whether COLORS.TXT in the log's folder is still the open file. The
    // replacement has a log's usual first line under the right name and is still noticed, so
    // comparing names or contents would not be enough. A renamed folder remains the current folder
    // of the process, and a second name takes nothing from the first.
    const Case cases[] = {
        {"deleted", [] { ::unlink("COLORS.TXT"); }, true},
        {"renamed away", [] { ::rename("COLORS.TXT", "OTHER.TXT"); }, true},
        {"moved out of the folder", [] { ::rename("COLORS.TXT", "../elsewhere.txt"); }, true},
        {"replaced by another file",
         [] {
             ::unlink("COLORS.TXT");
             writeFile("COLORS.TXT", "'\r\n");
         },
         true},
        {"its folder removed", [] { static_cast<void>(std::system("rm -rf ../folder")); }, true},
        // Still the log under its name, in its folder:
        {"its folder renamed", [] { ::rename("../folder", "../renamed"); }, false},
        {"a second name given", [] { ::link("COLORS.TXT", "ALSO.TXT"); }, false},
    };
    for (const Case &c : cases) {
        // The case before may have renamed or removed the current folder, so the way back uses the
        // absolute path before anything is cleared.
        ASSERT_EQ(::chdir(directory.c_str()), 0);
        static_cast<void>(std::system("rm -rf folder renamed elsewhere.txt"));
        ASSERT_EQ(::mkdir("folder", 0755), 0);
        ASSERT_EQ(::chdir("folder"), 0);
        // The log-file functions are called directly, which allows the change to fall between two
        // commits. The first commit succeeds on an undisturbed file.
        claimTextFile("COLORS.TXT");
        createTextFile("COLORS.TXT");
        writeText("'");
        endLine();
        commitTextFile();
        c.act();
        std::string message;
        // The write and the commit stand in one block, since the loss may be reported at any of
        // these calls. When the log is still in place they must all go through.
        try {
            writeText("'");
            endLine();
            commitTextFile();
            closeTextFile();
        } catch (const ServiceFailed &failure) {
            message = failure.message;
        }
        abandonTextFile();
        EXPECT_EQ(message, c.vanished ? "vgamix: COLORS.TXT was removed while it was open" : "") << c.name;
    }
    ASSERT_EQ(::chdir(directory.c_str()), 0);
}

TEST_F(ColourLogTest, ALogChangedByAnotherProgramEndsTheRunAndKeepsItsBytes)
{
    // Still the same file under its name, but no longer what this run wrote into it.
    struct Case {
        const char *name;
        const char *shell; // run in the log's folder
        std::string left;  // the log afterwards
    };
    const std::string earlier = FIRST + record("Mine", 1, 2, 3);
    // Each redirection works on the existing file, so its name and identity stay the same and the
    // check for a vanished log would not notice. One case leaves the file shorter than what was
    // written, one empty, and one longer by four bytes.
    const Case cases[] = {
        {"emptied and written anew", "echo text > COLORS.TXT", "text\n"},
        {"emptied", ": > COLORS.TXT", ""},
        {"written on", "printf more >> COLORS.TXT", earlier + "more"},
    };
    for (const Case &c : cases) {
        std::remove("COLORS.TXT");
        claimTextFile("COLORS.TXT");
        createTextFile("COLORS.TXT");
        writeText(earlier);
        commitTextFile();
        ASSERT_EQ(std::system(c.shell), 0) << c.name;
        std::string message;
        try {
            writeText(record("Lost", 4, 5, 6));
            commitTextFile();
            closeTextFile();
        } catch (const ServiceFailed &failure) {
            message = failure.message;
        }
        abandonTextFile();
        EXPECT_EQ(message, "vgamix: COLORS.TXT was changed by another program") << c.name;
        // The other program's bytes must stand exactly as it left them, with nothing of the "Lost"
        // record added or cut away.
        EXPECT_EQ(log(), c.left) << c.name;
    }
}

TEST_F(ColourLogTest, AFullDiskWhileAddingToTheBackupLeavesBothFilesAsTheyWere)
{
    // Four pages: the log, the backup, the journal and a filler each take one, so the
    // backup cannot grow into a second.
    if (const std::string why = enterSmallDisk("size=16k"); !why.empty())
        GTEST_SKIP() << why;
    std::string older = FIRST;
    // These records take 155 bytes each, so the loop stops after 25 with 3878 bytes, within one
    // page.
    for (int i = 0; older.size() + 160 < 4000; ++i)
        older += record("Older_" + std::to_string(i), 1, 2, 3);
    std::string earlier = FIRST;
    // Five records of 156 bytes make 780, but the backup's page has 218 left. The first still fits
    // and the second does not, so the failure comes part of the way through and there is something
    // to take back.
    for (int i = 0; i < 5; ++i)
        earlier += record("Earlier_" + std::to_string(i), 4, 5, 6);
    writeFile("COLORS.TXT", earlier);
    writeFile("COLORS.BAK", older);
    writeFile("filler", "x");
    std::string message;
    try {
        run("End");
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    // Backup and journal are looked at before leaving the disk, as they vanish with it.
    const std::string backup = readFile("COLORS.BAK");
    const bool journal = fileExists("COLORS.JNL");
    const std::string contents = leaveSmallDisk();
    EXPECT_EQ(message, "vgamix: cannot write COLORS.BAK: No space left on device");
    EXPECT_EQ(contents, earlier);
    EXPECT_EQ(backup, older);
    // A journal left behind would tell the next start that an addition was unfinished, although
    // the backup is already back to its old size.
    EXPECT_FALSE(journal);
}

namespace {

// The records of a log whose every record has the start levels, or why it is not one.
std::string recordsOf(const std::string &contents, std::vector<std::string> &descriptions)
{
    // Missing, or its first line not yet whole: a log that a start was beginning.
    if (contents.size() < FIRST.size() && FIRST.compare(0, contents.size(), contents) == 0)
        return {};
    if (contents.compare(0, FIRST.size(), FIRST) != 0)
        return "no first line";
    // With fixed levels each record is 160 bytes, so the log can be walked in equal steps without
    // looking for line ends.
    const std::size_t size = record("", 63, 23, 63).size();
    for (std::size_t at = FIRST.size(); at < contents.size(); at += size) {
        const std::string one = contents.substr(at, size);
        std::string description = one.substr(16, 60);
        // The padding is removed to get the typed text back. For a blank field the search finds
        // nothing, and adding 1 to npos gives 0, so everything is erased.
        description.erase(description.find_last_not_of(' ') + 1);
        // Building the record again from its description and comparing the whole checks every
        // byte, including the label, the levels and the line ends.
        if (one != record(description, 63, 23, 63))
            return "a broken record at byte " + std::to_string(at);
        // Descriptions are appended and the list is not cleared, so a caller can gather two files
        // into one list.
        descriptions.push_back(description);
    }
    return {};
}

} // namespace

TEST_F(ColourLogTest, KilledAtRandomMomentsOfItsStartsTheMixerLosesSplitsAndDoublesNoRecord)
{
    // Each run starts over the last one's log, saves two records and ends; most are
    // killed at a random moment, the start-up included. A record counts as
    // acknowledged once its run has ended by itself. Until the next start has finished
    // one that was cut short, the backup may already hold the log's records: each file
    // is checked on its own after every run, both together after a start that ended.
    constexpr int RUNS = 400;
    // The seed is printed at the end, so that the same random choices can be set up again after a
    // failure.
    const std::uint32_t seed = std::random_device()();
    std::mt19937 random(seed);
    std::set<std::string> acknowledged;
    int kills = 0;
    int lost = 0;
    int doubled = 0;
    int broken = 0;
    int checks = 0;
    int midway = 0;                 // runs killed while their start was adding records to the backup
    std::vector<std::string> order; // every record saved, in the order of saving
    // Runs the real program in a child process. A negative number means a run without saves and a
    // negative delay one that is not killed. It returns true just for a run that ended by itself
    // with status 0.
    auto runOnce = [&](int number, long delayMicroseconds) {
        char first[16];
        char second[16];
        // The run's number makes the descriptions unique, so a name found twice means a record was
        // doubled and not saved twice.
        std::snprintf(first, sizeof first, "R%03d_a", number);
        std::snprintf(second, sizeof second, "R%03d_b", number);
        const bool saves = number >= 0;
        // The names are noted before the run, because a killed run may have saved neither, one or
        // both of its records, and those it did save must still be found in order.
        if (saves) {
            order.push_back(first);
            order.push_back(second);
        }
        const std::string typeFirst = std::string("type:") + first;
        const std::string typeSecond = std::string("type:") + second;
        const pid_t child = ::fork();
        // The child becomes the program with its input and error output tied to /dev/null. If exec
        // fails it leaves by _exit with 127, without running the test program's exit handlers, and
        // counts as a run that did not end well.
        if (child == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 2);
            if (saves)
                ::execl(VGAMIX_HEADLESS_PROGRAM, VGAMIX_HEADLESS_PROGRAM, "Insert", typeFirst.c_str(),
                        "Return", "Insert", typeSecond.c_str(), "Return", "End",
                        static_cast<char *>(nullptr));
            else
                ::execl(VGAMIX_HEADLESS_PROGRAM, VGAMIX_HEADLESS_PROGRAM, "End",
                        static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // If the program has already ended, the signal does nothing: the child is not yet waited
        // for, so its process number cannot belong to another process.
        if (delayMicroseconds >= 0) {
            ::usleep(static_cast<useconds_t>(delayMicroseconds));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status))
            ++kills;
        const bool ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // After a kill nobody can say which saves had finished, so those records may be kept or
        // absent. Once a run has ended properly, losing one of its records is an error.
        if (ended && saves) {
            acknowledged.insert(first);
            acknowledged.insert(second);
        }
        return ended;
    };
    // Whether the files are whole logs, each record kept at most once in each, in the
    // order saved; `together`: once across both, and every acknowledged one there.
    auto check = [&](int number, bool together) {
        std::vector<std::string> kept[2];
        // Index 0 is the backup and 1 the log. A file that does not exist is passed as empty text,
        // which is accepted, since a kill can strike before the file is made.
        const std::string problems[2] = {
            recordsOf(fileExists("COLORS.BAK") ? readFile("COLORS.BAK") : "", kept[0]),
            recordsOf(fileExists("COLORS.TXT") ? log() : "", kept[1])};
        if (!problems[0].empty() || !problems[1].empty()) {
            ++broken;
            ADD_FAILURE() << "after run " << number << ": COLORS.BAK: " << problems[0]
                          << "; COLORS.TXT: " << problems[1];
            return false;
        }
        std::vector<std::vector<std::string>> groups;
        // The backup comes before the log because its records are older, so the joined list has to
        // follow the order of saving.
        if (together) {
            groups.push_back(kept[0]);
            groups.back().insert(groups.back().end(), kept[1].begin(), kept[1].end());
        } else {
            groups.assign(kept, kept + 2);
        }
        for (const std::vector<std::string> &group : groups) {
            std::set<std::string> seen;
            // This position moves only forward through the saved names. With a, b, c saved,
            // finding a and c is in order and skips b; finding c and then a runs off the end,
            // which is reported.
            std::size_t next = 0;
            for (const std::string &description : group) {
                if (!seen.insert(description).second) {
                    ++doubled;
                    ADD_FAILURE() << "after run " << number << ": " << description << " is kept twice";
                }
                while (next < order.size() && order[next] != description)
                    ++next;
                EXPECT_LT(next, order.size())
                    << "after run " << number << ": " << description << " out of order";
            }
            if (together)
                for (const std::string &description : acknowledged)
                    if (seen.count(description) == 0) {
                        ++lost;
                        ADD_FAILURE() << "after run " << number << ": " << description << " was lost";
                    }
        }
        ++checks;
        // The totals cover the whole test, so the first loss or double makes this false and ends
        // the loop with the files as they were found.
        return lost + doubled == 0;
    };
    const auto began = std::chrono::steady_clock::now();
    // The first run is not killed. It supplies the time a full run takes, from which the moments
    // of the kills are drawn, and the first two acknowledged records.
    ASSERT_TRUE(runOnce(0, -1));
    const long whole = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began)
            .count());
    // The range goes a quarter beyond a full run, so kills fall over its whole length and some
    // runs get to finish.
    std::uniform_int_distribution<long> moment(0, whole + whole / 4);
    std::bernoulli_distribution finish(0.3);
    for (int number = 1; number < RUNS; ++number) {
        runOnce(number, moment(random));
        // The journal exists only while records are being added, so finding it after a run means
        // that the kill struck in that stretch.
        midway += fileExists("COLORS.JNL") ? 1 : 0;
        if (!check(number, false))
            break;
        // A start with no saves, left to end: it finishes whatever the kill cut short.
        if (finish(random) && (!runOnce(-1, -1) || !check(number, true)))
            break;
    }
    if (runOnce(-1, -1))
        check(RUNS, true);
    std::printf("kill test (seed %u): %d runs, %d killed, %zu records acknowledged, %d lost, %d doubled, %d "
                "broken logs, %d checks, %d killed while adding to the backup\n",
                seed, RUNS, kills, acknowledged.size(), lost, doubled, broken, checks, midway);
    // Guards against a test that proves nothing: if the kills mostly came too late, the checks
    // would pass without a cut-short start.
    EXPECT_GT(kills, RUNS / 4) << "many runs were cut short";
    // Run 0 alone gives two, so more than two means that a later run ended despite its kill.
    EXPECT_GT(acknowledged.size(), 2u) << "some runs ended by themselves";
}

TEST_F(ColourLogTest, AStartOfAnotherHomeBesideARunningMixerLosesNoRecord)
{
    // A mixer of another home in the same folder (DOSBox, Wine) sees nothing of this
    // one's claim, and starts: it adds this run's records to the backup and makes a new
    // log. This run stops at its next save, which goes nowhere.
    const std::string older = FIRST + record("Older", 1, 2, 3);
    writeFile("COLORS.BAK", older);
    claimTextFile("COLORS.TXT");
    startTextFile("COLORS.TXT", "COLORS.BAK", "COLORS.JNL", "COLORS.JN0", COLOUR_LOG_LAYOUT);
    writeText(record("First_run", 4, 5, 6));
    commitTextFile();
    // The child stands for the other mixer. It inherits this process's state but starts afresh on
    // the same files, while the parent still has the first log open.
    const pid_t other = ::fork();
    if (other == 0) {
        // No claim: the other home's claim is of its own kind.
        startTextFile("COLORS.TXT", "COLORS.BAK", "COLORS.JNL", "COLORS.JN0", COLOUR_LOG_LAYOUT);
        writeText(record("Other_home", 7, 8, 9));
        commitTextFile();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // The child must have finished its start and its save, or the checks below would describe some
    // other situation.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string message;
    // The file the parent has open no longer goes by the name COLORS.TXT, so the commit has to
    // fail instead of reporting a save that neither file would show.
    try {
        writeText(record("Never_kept", 1, 1, 1));
        commitTextFile();
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    abandonTextFile();
    EXPECT_EQ(message, "vgamix: COLORS.TXT was removed while it was open");
    // The parent's committed record was moved once, and its refused one appears in neither file.
    EXPECT_EQ(readFile("COLORS.BAK"), older + record("First_run", 4, 5, 6));
    EXPECT_EQ(log(), FIRST + record("Other_home", 7, 8, 9));
}

TEST_F(ColourLogTest, AJournalThatCannotBeWrittenIsTheOneNamed)
{
    // A link where the journal goes: the start refuses to write through it, says which
    // file is in the way, and leaves both logs as they were.
    const std::string older = FIRST + record("Older", 1, 2, 3);
    const std::string earlier = FIRST + record("Kept", 4, 5, 6);
    struct Case {
        const char *name;
        const char *target;
    };
    // Opening the first target for writing would fail because its folder does not exist, the
    // second because it is a folder. Both cases expect the message about the link, so the link has
    // to be recognised for itself.
    const Case cases[] = {{"a dangling link", "nowhere/COLORS.JNL"}, {"a link to a folder", "."}};
    for (const Case &c : cases) {
        placeFile("COLORS.TXT", earlier.c_str());
        placeFile("COLORS.BAK", older.c_str());
        ::unlink("COLORS.JNL");
        ASSERT_EQ(::symlink(c.target, "COLORS.JNL"), 0) << c.name;
        resetHeadlessMachine();
        std::string message;
        try {
            run("End");
        } catch (const ServiceFailed &failure) {
            message = failure.message;
        }
        abandonTextFile();
        // The journal is named, not the log or the backup, although the start was busy with those;
        // the name tells the user which file to move.
        EXPECT_EQ(message, "vgamix: cannot write COLORS.JNL: Is a symbolic link") << c.name;
        EXPECT_EQ(log(), earlier) << c.name;
        EXPECT_EQ(readFile("COLORS.BAK"), older) << c.name;
    }
    ::unlink("COLORS.JNL");
}

TEST_F(ColourLogTest, AStartOfAnotherHomeWhileTheFirstSavesAsFastAsItCanLosesNoAcknowledgedRecord)
{
    // The first mixer saves record after record and reports each once its commit has
    // returned; meanwhile a mixer of another home (which sees nothing of this one's claim)
    // starts in the same folder and moves the log. Every record reported must be in the
    // backup or the new log, once; the first mixer stops when its log is gone.
    constexpr int TRIALS = 12;
    long acknowledgedInAll = 0;
    long lostInAll = 0;
    long doubledInAll = 0;
    long carriedAfterTheMove = 0;
    for (int trial = 0; trial < TRIALS; ++trial) {
        // The numbers begin at 0 in each trial, so records left from the trial before would be
        // counted as doubled.
        std::remove("COLORS.TXT");
        std::remove("COLORS.BAK");
        // Carries the numbers of committed records from the first mixer to the test. Each is a
        // single small write, so it arrives whole.
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t first = ::fork();
        if (first == 0) {
            ::close(reports[0]);
            try {
                claimTextFile("COLORS.TXT");
                startTextFile("COLORS.TXT", "COLORS.BAK", "COLORS.JNL", "COLORS.JN0", COLOUR_LOG_LAYOUT);
                for (int number = 0; number < 100000; ++number) {
                    char description[16];
                    std::snprintf(description, sizeof description, "R%06d", number);
                    writeText(record(description, 63, 23, 63));
                    commitTextFile();
                    // The number is sent only after the commit has returned, which is what makes
                    // the record acknowledged. The exit status tells the endings apart: 1 when the
                    // log functions refused, 2 when the pipe failed, 0 when all records were saved
                    // without the move being noticed.
                    if (::write(reports[1], &number, sizeof number) != sizeof number)
                        ::_exit(2);
                }
            } catch (const ServiceFailed &) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(reports[1]);
        // The parent's writing end is closed by now, so reading reaches the end of the pipe as
        // soon as the first mixer exits; otherwise the loops below could wait for ever.
        std::vector<int> acknowledged;
        int number = 0;
        // Some records in, then the other home starts; `trial` moves the moment.
        while (acknowledged.size() < static_cast<std::size_t>(1 + 15 * trial) &&
               ::read(reports[0], &number, sizeof number) == sizeof number)
            acknowledged.push_back(number);
        std::string message;
        try {
            startTextFile("COLORS.TXT", "COLORS.BAK", "COLORS.JNL", "COLORS.JN0", COLOUR_LOG_LAYOUT);
        } catch (const ServiceFailed &failure) {
            message = failure.message;
        }
        abandonTextFile();
        const std::size_t beforeTheEnd = acknowledged.size();
        // Empties the pipe before waiting for the child. A child blocked on a full pipe would
        // never exit, and waitpid would not return.
        while (::read(reports[0], &number, sizeof number) == sizeof number)
            acknowledged.push_back(number);
        carriedAfterTheMove += static_cast<long>(acknowledged.size() - beforeTheEnd);
        ::close(reports[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        EXPECT_EQ(message, "") << "trial " << trial;
        // Status 1 is the ending wanted here: the first mixer noticed that its log had gone and
        // stopped saving.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << "trial " << trial << ": the first stops";
        std::vector<std::string> kept;
        // Both files feed the same list, so a record that is in the backup and also in the new log
        // counts twice.
        EXPECT_EQ(recordsOf(readFile("COLORS.BAK"), kept), "") << "trial " << trial;
        EXPECT_EQ(recordsOf(log(), kept), "") << "trial " << trial;
        std::multiset<std::string> counts(kept.begin(), kept.end());
        // Only reported numbers are looked up. A record may have been kept although its commit did
        // not return, and that is no error.
        for (const int one : acknowledged) {
            char description[16];
            std::snprintf(description, sizeof description, "R%06d", one);
            const std::size_t times = counts.count(description);
            lostInAll += times == 0 ? 1 : 0;
            doubledInAll += times > 1 ? 1 : 0;
        }
        acknowledgedInAll += static_cast<long>(acknowledged.size());
    }
    std::printf("two homes, one folder (%d trials): %ld records acknowledged, %ld of them reported once the "
                "other home's start had begun, %ld lost, %ld doubled\n",
                TRIALS, acknowledgedInAll, carriedAfterTheMove, lostInAll, doubledInAll);
    // The totals are checked after the loop and the printout, so the figures of all trials are
    // seen even when records were lost.
    EXPECT_EQ(lostInAll, 0);
    EXPECT_EQ(doubledInAll, 0);
}
