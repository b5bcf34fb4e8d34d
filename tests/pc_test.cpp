// The codes a PC keyboard reports for extended keys with modifiers, over every input.
#include "platform/pc.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

// What int 16h, function 0, reports for the arrow block with Ctrl; Alt gives nothing.
const std::map<std::uint8_t, std::uint8_t> CTRL_CODES = {
    {71, 119}, {72, 0}, {73, 132}, {75, 115}, {77, 116}, {79, 117}, {80, 0}, {81, 118}, {82, 0}, {83, 0},
};

} // namespace

// Checks a rule in three parts: Alt silences the keys in CTRL_CODES even when Ctrl is held too,
// Ctrl alone or with Shift gives the table's value, and everything else passes unchanged. Code 75,
// for instance, stays 75 with Shift, becomes 115 with Ctrl and 0 with Ctrl and Alt.
TEST(PcKeyboard, ModifiedKeysGiveThePcsCodes)
{
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int plain = 0; plain < 256; ++plain) {
        const auto code = static_cast<std::uint8_t>(plain);
        const auto ctrl = CTRL_CODES.find(code);
        const bool arrowBlock = ctrl != CTRL_CODES.end();
        for (unsigned modifiers = 0; modifiers < 8; ++modifiers) {
            std::uint8_t expected = code;
            if ((modifiers & MODIFIER_ALT) != 0 && arrowBlock)
                expected = 0;
            else if ((modifiers & MODIFIER_ALT) == 0 && (modifiers & MODIFIER_CTRL) != 0 && arrowBlock)
                expected = ctrl->second;
            EXPECT_EQ(modifiedScanCode(code, modifiers), expected) << plain << " with " << modifiers;
        }
    }
}

TEST(PcKeyboard, NoModifiedKeyReachesACommand)
{
    // Ctrl+End must not quit, Ctrl+Home must not reset: no modified key of the arrow block
    // gives a plain key's code.
    for (const auto &[plain, unused] : CTRL_CODES) {
        // Marks the binding as used, to keep compilers from warning about it.
        static_cast<void>(unused);
        for (unsigned modifiers : {MODIFIER_CTRL, MODIFIER_ALT, MODIFIER_CTRL | MODIFIER_ALT}) {
            const std::uint8_t code = modifiedScanCode(plain, modifiers);
            // The codes in the table run from 71 to 83, so a result above SCAN_DELETE cannot be
            // mistaken for one of them. The braces around plain make it print as a number, not as
            // a character.
            EXPECT_TRUE(code == 0 || code > SCAN_DELETE) << int{plain} << " with " << modifiers;
        }
        EXPECT_EQ(modifiedScanCode(plain, MODIFIER_SHIFT), plain);
    }
}

// Alt is tested before Ctrl, so Enter with both held gives 0, not 10. Shift never changes the
// expected value.
TEST(PcKeyboard, ControlKeysWithModifiersGiveThePcsCharacters)
{
    // Enter, Backspace, Escape, Tab: plain (and Shift), Ctrl; Alt gives none of them.
    struct Row {
        std::uint8_t character;
        std::uint8_t withCtrl;
    };
    const Row rows[] = {
        {CHARACTER_ENTER, 10}, {CHARACTER_BACKSPACE, 127}, {CHARACTER_ESCAPE, 27}, {CHARACTER_TAB, 0}};
    for (const Row &row : rows) {
        for (unsigned modifiers = 0; modifiers < 8; ++modifiers) {
            std::uint8_t expected = row.character;
            if ((modifiers & MODIFIER_ALT) != 0)
                expected = 0;
            else if ((modifiers & MODIFIER_CTRL) != 0)
                expected = row.withCtrl;
            EXPECT_EQ(modifiedControlCharacter(row.character, modifiers), expected)
                << int{row.character} << " with " << modifiers;
        }
    }
}

TEST(PcKeyboard, CtrlWithALetterIsItsControlCode)
{
    // The code is the letter's place in the alphabet, whatever its case: h is the eighth letter
    // and backspace is character 8.
    EXPECT_EQ(controlCodeOfLetter('h'), CHARACTER_BACKSPACE);
    EXPECT_EQ(controlCodeOfLetter('H'), CHARACTER_BACKSPACE);
    EXPECT_EQ(controlCodeOfLetter('m'), CHARACTER_ENTER);
    EXPECT_EQ(controlCodeOfLetter('i'), CHARACTER_TAB);
    EXPECT_EQ(controlCodeOfLetter('a'), 1);
    EXPECT_EQ(controlCodeOfLetter('z'), 26);
    // The first four are the direct neighbours of A to Z and a to z in ASCII, which catches a
    // range that is one too wide.
    for (char other : {'@', '[', '`', '{', '0', ' ', '\0'})
        EXPECT_EQ(controlCodeOfLetter(other), 0) << other;
}

TEST(PcKeyboard, ShiftTurnsNumLockRoundOnTheKeypad)
{
    // A digit comes when exactly one of Num Lock and Shift is on; holding Ctrl as well makes no
    // difference.
    EXPECT_TRUE(keypadGivesDigit(true, 0));
    EXPECT_FALSE(keypadGivesDigit(true, MODIFIER_SHIFT));
    EXPECT_FALSE(keypadGivesDigit(false, 0));
    EXPECT_TRUE(keypadGivesDigit(false, MODIFIER_SHIFT));
    EXPECT_TRUE(keypadGivesDigit(false, MODIFIER_SHIFT | MODIFIER_CTRL));
    const std::map<std::uint8_t, char> keypad = {
        {SCAN_INSERT, '0'}, {SCAN_END, '1'},  {SCAN_DOWN, '2'}, {SCAN_PAGE_DOWN, '3'}, {SCAN_LEFT, '4'},
        {SCAN_RIGHT, '6'},  {SCAN_HOME, '7'}, {SCAN_UP, '8'},   {SCAN_PAGE_UP, '9'},   {SCAN_DELETE, '.'},
    };
    // Goes through all 256 codes so that keys outside the map are held to 0. The map has no entry
    // for the digit 5.
    for (int code = 0; code < 256; ++code) {
        const auto found = keypad.find(static_cast<std::uint8_t>(code));
        EXPECT_EQ(keypadCharacter(static_cast<std::uint8_t>(code)), found == keypad.end() ? 0 : found->second)
            << code;
    }
}
