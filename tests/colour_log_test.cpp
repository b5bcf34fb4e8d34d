// The colour log: byte-exact records, the line entry, the prompt and the faults the
// log must survive.
#include "test_support.h"

#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/shared/logfile/log_file.h"

#include <algorithm>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string FIRST = "'\r\n";

std::string record(const std::string &description, int blue, int green, int red)
{
    std::string field = description.substr(0, 60);
    field.resize(60, ' ');
    const long value = 65536L * blue + 256L * green + red;
    return "'  DESCRIPTION: " + field + "\r\n" + "'  BLUE =  " + std::to_string(blue) +
           "    GREEN =  " + std::to_string(green) + "    RED =  " + std::to_string(red) + " \r\n" +
           "'  PALETTE <attribute>,  " + std::to_string(value) + " \r\n" + "'\r\n";
}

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
const std::string TO_WHITE = "Right" + repeat("Up", 40);

} // namespace

TEST(FormatNumber, SignDigitsAndATrailingSpace)
{
    struct Case {
        long number;
        const char *text;
    };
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

class ColourLogTest : public MixerTest {
  protected:
    std::string log() const { return readFile("COLORS.TXT"); }
};

TEST_F(ColourLogTest, RecordsAreByteExact)
{
    struct Case {
        const char *name;
        std::string keys;
        std::string contents;
    };
    const std::string seventy = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^&*()";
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
        resetHeadlessMachine();
        EXPECT_TRUE(run(c.keys)) << c.name;
        EXPECT_EQ(log(), c.contents) << c.name;
    }
}

TEST_F(ColourLogTest, EveryDescriptionLineHas76CharactersBeforeTheLineEnd)
{
    run("Insert Return Insert type:x Return Insert type:" + std::string(80, 'y') + " Return End");
    const std::string contents = log();
    std::size_t lines = 0;
    for (std::size_t at = contents.find("'  DESCRIPTION: "); at != std::string::npos;
         at = contents.find("'  DESCRIPTION: ", at + 1)) {
        EXPECT_EQ(contents.find("\r\n", at) - at, 76u);
        ++lines;
    }
    EXPECT_EQ(lines, 3u);
}

TEST_F(ColourLogTest, EachRecordIsOnTheDiskAsSoonAsItIsSaved)
{
    // The run stops while the program is still in its loop, log open.
    EXPECT_FALSE(run("Insert type:One Return Up Insert type:Two Return"));
    EXPECT_EQ(log(), FIRST + record("One", 63, 23, 63) + record("Two", 0, 23, 63));
}

TEST_F(ColourLogTest, ThePromptTakesTheTextColourLastSet)
{
    struct Case {
        const char *keys;
        int colour;
    };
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
        run(std::string(c.keys) + " type:e");
        for (int column = 1; column <= 19; ++column) {
            EXPECT_EQ(cellPixels(STATUS_ROW, column),
                      expectedCell(static_cast<unsigned char>(prompt[column - 1]), c.colour))
                << c.keys << ", column " << column;
        }
        EXPECT_EQ(cellPixels(STATUS_ROW, 20), expectedCell('e', c.colour)) << c.keys;
        for (int column = 21; column <= 80; ++column)
            EXPECT_EQ(cellPixels(STATUS_ROW, column), expectedCell(' ', 0))
                << c.keys << ", column " << column;
    }
}

TEST_F(ColourLogTest, TheEntryStopsAtColumn79)
{
    run("Insert type:" + std::string(65, 'w'));
    for (int column = 20; column <= 79; ++column)
        EXPECT_EQ(cellPixels(STATUS_ROW, column), expectedCell('w', 15)) << column;
    EXPECT_EQ(cellPixels(STATUS_ROW, 80), expectedCell(' ', 0));
    EXPECT_EQ(cellPixels(STATUS_ROW - 1, 1), expectedCell(' ', 0)) << "nothing scrolled";
}

TEST_F(ColourLogTest, TheStatusLineComesBackAfterASave)
{
    run("Up Right Down");
    const std::vector<std::uint8_t> expected(screen().pixels(),
                                             screen().pixels() + SCREEN_WIDTH * SCREEN_HEIGHT);
    resetHeadlessMachine();
    run("Up Right Down Insert type:Something_long_enough_to_reach_far_along_the_row BackSpace Return");
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), screen().pixels()))
        << "the whole screen is as before the save";
    EXPECT_EQ(screen().textColour(), 15);
    EXPECT_EQ(colourOf(13), levelsOfValue(65536 * 0 + 256 * 22 + 63));
}

TEST_F(ColourLogTest, ARestartKeepsAnEarlierLogWithRecords)
{
    struct Case {
        const char *name;
        bool logExists;
        std::string earlier;
        bool kept;
    };
    const Case cases[] = {
        {"no earlier log", false, "", false},
        {"an empty file", true, "", false},
        {"the first line only", true, FIRST, false},
        {"the first line cut short", true, "'", false},
        {"a record", true, FIRST + record("Kept", 1, 2, 3), true},
        {"someone else's text", true, "10 PRINT\r\n", true},
        {"a first line without its line end", true, "'\n", true},
    };
    for (const Case &c : cases) {
        std::remove("COLORS.TXT");
        writeFile("COLORS.BAK", "older backup");
        if (c.logExists)
            writeFile("COLORS.TXT", c.earlier);
        resetHeadlessMachine();
        EXPECT_TRUE(run("End")) << c.name;
        EXPECT_EQ(log(), FIRST) << c.name;
        EXPECT_EQ(readFile("COLORS.BAK"), c.kept ? c.earlier : "older backup") << c.name;
    }
}

TEST_F(ColourLogTest, ABackupThatCannotBeMadeSaysSoAndLeavesTheOldLog)
{
    // A folder in the backup's place, with something in it, cannot be renamed over.
    const std::string earlier = FIRST + record("Kept", 1, 2, 3);
    writeFile("COLORS.TXT", earlier);
    ASSERT_EQ(::mkdir("COLORS.BAK", 0755), 0);
    writeFile("COLORS.BAK/inside", "x");
    try {
        run("End");
        FAIL() << "the run went on";
    } catch (const ServiceFailed &failure) {
        EXPECT_EQ(failure.message, "vgamix: cannot keep COLORS.TXT as COLORS.BAK: Is a directory");
    }
    EXPECT_EQ(log(), earlier);
}

TEST_F(ColourLogTest, AFullDiskAtStartUpEndsTheRunAfterTheScreenIsDrawn)
{
    ASSERT_EQ(::symlink("/dev/full", "COLORS.TXT"), 0);
    try {
        run("End");
        FAIL() << "the run went on";
    } catch (const ServiceFailed &failure) {
        EXPECT_EQ(failure.message, "vgamix: cannot write COLORS.TXT: No space left on device");
    }
    EXPECT_EQ(cellPixels(STATUS_ROW, 1), expectedCell(27, 15)) << "the status line was drawn first";
    EXPECT_EQ(screen().mode(), 12);
}

TEST_F(ColourLogTest, ALogThatCannotBeCreatedEndsTheRun)
{
    ASSERT_EQ(::mkdir("COLORS.TXT", 0755), 0);
    try {
        run("End");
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
    const bool mounted =
        ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=4k") == 0;
    if (::geteuid() == 0 && !mounted)
        GTEST_SKIP() << "cannot mount a read-only file system here: " << std::strerror(errno);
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
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string disk = directory + "/disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    ASSERT_EQ(::chdir(disk.c_str()), 0);
    // One page of 4 KiB holds the first line and 25 records; the 26th cannot be written,
    // and what part of it was written is taken back.
    std::string keys;
    std::string expected = FIRST;
    for (int i = 0; i < 30; ++i)
        keys += " Insert type:Record_" + std::to_string(i) + " Return";
    for (int i = 0; i < 25; ++i)
        expected += record("Record_" + std::to_string(i), 63, 23, 63);
    std::string message;
    try {
        run(keys + " End");
    } catch (const ServiceFailed &failure) {
        message = failure.message;
    }
    const std::string contents = log();
    ASSERT_EQ(::chdir(directory.c_str()), 0);
    abandonTextFile();
    ::umount2(disk.c_str(), MNT_DETACH);
    EXPECT_EQ(message, "vgamix: cannot write COLORS.TXT: No space left on device");
    EXPECT_EQ(contents, expected);
}

TEST_F(ColourLogTest, TheProgramExitsWithStatus1AndTheMessage)
{
    ASSERT_EQ(::symlink("/dev/full", "COLORS.TXT"), 0);
    const std::string command = std::string(VGAMIX_HEADLESS_PROGRAM) + " End 2>errors.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile("errors.txt"), "vgamix: cannot write COLORS.TXT: No space left on device\n");
}
