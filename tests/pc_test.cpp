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

TEST(PcKeyboard, ModifiedKeysGiveThePcsCodes)
{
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
        static_cast<void>(unused);
        for (unsigned modifiers : {MODIFIER_CTRL, MODIFIER_ALT, MODIFIER_CTRL | MODIFIER_ALT}) {
            const std::uint8_t code = modifiedScanCode(plain, modifiers);
            EXPECT_TRUE(code == 0 || code > SCAN_DELETE) << int{plain} << " with " << modifiers;
        }
        EXPECT_EQ(modifiedScanCode(plain, MODIFIER_SHIFT), plain);
    }
}
