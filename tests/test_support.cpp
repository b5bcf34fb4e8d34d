/*
 * Gives each test a scratch directory and a reset headless machine, then runs the program on
 * scripted keys. Set-up remembers the working directory before leaving it, because tear-down must
 * return there before it deletes the scratch one. Screen text is compared through strings with one
 * letter per pixel, and small helpers handle the files.
 */
#include "test_support.h"

#include "platform/homes/headless/key_script.h"
#include "platform/shared/font/font.h"
#include "platform/shared/logfile/log_file.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

void MixerTest::SetUp()
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    previous = cwd;
    // mkdtemp writes the final name over the Xs, so this must be a writable array.
    char scratch[] = "/tmp/vgamix-test-XXXXXX";
    ASSERT_NE(::mkdtemp(scratch), nullptr);
    directory = scratch;
    ASSERT_EQ(::chdir(scratch), 0);
    resetHeadlessMachine();
}

void MixerTest::TearDown()
{
    abandonTextFile();
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    const std::string command = "rm -rf '" + directory + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

bool MixerTest::run(const std::string &words)
{
    // Keys are appended, so any still queued come before these.
    for (const ScriptedKey &key : keyScript(words))
        headlessMachine().keys.push_back(key);
    return runHeadless();
}

std::string MixerTest::cellPixels(int row, int column) const
{
    std::string cell;
    // Attribute 0 becomes 'a' and 15 becomes 'p', the same coding as in expectedCell.
    for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x)
            cell +=
                static_cast<char>('a' + pixel((column - 1) * CELL_WIDTH + x, (row - 1) * CELL_HEIGHT + y));
    return cell;
}

std::string MixerTest::expectedCell(unsigned char character, int attribute)
{
    std::string cell;
    for (int y = 0; y < CELL_HEIGHT; ++y)
        for (int x = 0; x < CELL_WIDTH; ++x)
            cell += static_cast<char>('a' + ((FONT_8X16[character][y] & (0x80 >> x)) ? attribute : 0));
    return cell;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void writeFile(const std::string &path, const std::string &contents)
{
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

bool fileExists(const std::string &path)
{
    struct stat status;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &status) == 0;
}
