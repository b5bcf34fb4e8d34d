// The command line: which words run, inform or count as bad usage, and the texts'
// shapes that the homes and the packages rely on.
#include "platform/shared/commandline/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Takes the words by value because it puts the program's name in front of them, which leaves the
// case table as it was. The flag picks which of the two parsers gets the same words.
CommandLineAction parsed(std::vector<const char *> arguments, bool windows = false)
{
    // Fills the place of argv[0], so the words under test begin at index 1; a case without words
    // still passes a count of 1, as a plain start does.
    arguments.insert(arguments.begin(), "vgamix");
    // Counted after the insert, so {"--help"} gives 2. The vector has no null pointer after its
    // last word, unlike the argv of main, so a parser may read only the first count elements.
    const int count = static_cast<int>(arguments.size());
    return windows ? parseWindowsCommandLine(count, arguments.data())
                   : parseCommandLine(count, arguments.data());
}

// The tail goes in as raw text with its length, not split into words, so the parser itself has to
// deal with the blanks.
CommandLineAction parsedTail(const std::string &tail)
{
    return parseDosCommandTail(tail.data(), tail.size());
}

} // namespace

TEST(CommandLine, DesktopAndWindowsWords)
{
    using Action = CommandLineAction;
    // What Linux makes of the words, and what Windows does, which also knows "/?" and "-?".
    const struct {
        std::vector<const char *> arguments;
        Action desktop;
        Action windows;
    } cases[] = {
        {{}, Action::Run, Action::Run},
        {{"--help"}, Action::PrintHelp, Action::PrintHelp},
        {{"-h"}, Action::PrintHelp, Action::PrintHelp},
        {{"--version"}, Action::PrintVersion, Action::PrintVersion},
        {{"/?"}, Action::BadUsage, Action::PrintHelp},
        {{"-?"}, Action::BadUsage, Action::PrintHelp},
        {{"--help", "--version"}, Action::BadUsage, Action::BadUsage},
        {{"--version", "--version"}, Action::BadUsage, Action::BadUsage},
        {{"--help", "extra"}, Action::BadUsage, Action::BadUsage},
        {{"/?", "/?"}, Action::BadUsage, Action::BadUsage},
        {{"-h", "/?"}, Action::BadUsage, Action::BadUsage},
        {{"--hel"}, Action::BadUsage, Action::BadUsage},
        {{"--helpx"}, Action::BadUsage, Action::BadUsage},
        {{"-hh"}, Action::BadUsage, Action::BadUsage},
        {{"-H"}, Action::BadUsage, Action::BadUsage},
        {{"/h"}, Action::BadUsage, Action::BadUsage},
        {{"/??"}, Action::BadUsage, Action::BadUsage},
        {{"?"}, Action::BadUsage, Action::BadUsage},
        {{"--"}, Action::BadUsage, Action::BadUsage},
        {{""}, Action::BadUsage, Action::BadUsage},
        {{"COLORS.TXT"}, Action::BadUsage, Action::BadUsage},
        // export takes words of its own, whatever they are.
        {{"export"}, Action::Export, Action::Export},
        {{"export", "gpl", "COLORS.TXT"}, Action::Export, Action::Export},
        {{"export", "--help"}, Action::Export, Action::Export},
        {{"export", "/?"}, Action::Export, Action::Export},
        {{"Export"}, Action::BadUsage, Action::BadUsage},
        {{"--help", "export"}, Action::BadUsage, Action::BadUsage},
    };
    for (const auto &test : cases) {
        // The message quotes each word, so that an empty argument still shows, as '', and
        // {"--help", "extra"} reads vgamix '--help' 'extra'.
        std::string shown;
        for (const char *argument : test.arguments)
            shown += std::string(" '") + argument + "'";
        EXPECT_EQ(parsed(test.arguments), test.desktop) << "vgamix" << shown;
        EXPECT_EQ(parsed(test.arguments, true), test.windows) << "vgamix.exe" << shown;
    }
}

// Blanks around the one word are skipped, and a tail of nothing but blanks is a plain run. A
// second /? is bad usage, and so is --help, which the desktop parsers accept.
TEST(CommandLine, DosTails)
{
    const struct {
        std::string tail;
        CommandLineAction action;
    } cases[] = {
        {"", CommandLineAction::Run},
        {"   ", CommandLineAction::Run},
        {" \t", CommandLineAction::Run},
        {" /?", CommandLineAction::PrintHelp},
        {"/?", CommandLineAction::PrintHelp},
        {"  /?  ", CommandLineAction::PrintHelp},
        {" /? /?", CommandLineAction::BadUsage},
        {" /", CommandLineAction::BadUsage},
        {" ?", CommandLineAction::BadUsage},
        {" /h", CommandLineAction::BadUsage},
        {" --help", CommandLineAction::BadUsage},
        {" x", CommandLineAction::BadUsage},
    };
    for (const auto &test : cases)
        EXPECT_EQ(parsedTail(test.tail), test.action) << "tail '" << test.tail << "'";
    // Only the given length counts: the CR that DOS puts after the tail is not read.
    EXPECT_EQ(parseDosCommandTail(" /?x", 3), CommandLineAction::PrintHelp);
}

TEST(CommandLine, TextShapes)
{
    const std::string version = VERSION_TEXT;
    // With position 0, rfind can match only at the very start, so this asks whether the text
    // begins with VERSION_NAME alone on its line; a match further on gives npos and fails.
    EXPECT_EQ(version.rfind(std::string(VERSION_NAME) + "\n", 0), 0u) << version;
    EXPECT_NE(version.find("GNU GPL version 2"), std::string::npos);

    // One line each; the desktop's texts end lines with LF only, the DOS ones with CR LF.
    for (const char *line : {USAGE_LINE, DOS_USAGE_LINE}) {
        const std::string text = line;
        // The first LF has to be the last character, which rules out a second line as well as a
        // line end in the middle.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    }
    for (const char *text : {HELP_TEXT, VERSION_TEXT, USAGE_LINE})
        EXPECT_EQ(std::strchr(text, '\r'), nullptr) << text;
    // Joined so that one search for LF covers both DOS texts.
    const std::string dos = std::string(DOS_HELP_TEXT) + DOS_USAGE_LINE;
    for (std::size_t at = dos.find('\n'); at != std::string::npos; at = dos.find('\n', at + 1))
        EXPECT_EQ(dos[at - 1], '\r') << "a bare LF at " << at;

    // Every line fits an 80-column screen without wrapping (DOS wraps at column 80).
    for (const char *text : {HELP_TEXT, VERSION_TEXT, DOS_HELP_TEXT}) {
        std::size_t start = 0;
        for (const char *p = text; *p != '\0'; ++p) {
            if (*p == '\n') {
                // The length leaves out the LF but counts the CR of a DOS line, so such a line may
                // show at most 78 characters where a desktop line may have 79.
                std::size_t length = static_cast<std::size_t>(p - text) - start;
                EXPECT_LT(length, 80u) << std::string(text + start, length);
                start = static_cast<std::size_t>(p - text) + 1;
            }
        }
    }
}
