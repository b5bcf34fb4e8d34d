// The key loop and the colour arithmetic, driven by a scripted keyboard.
#include "test_support.h"

#include "editor/editor.h"
#include "editor/screen.h"

#include <algorithm>
#include <vector>

namespace {

// Each character raises the length, so keyText({}) is a key of length 0 and keyText({0, 72}) one
// of length 2. Codes above 127 may turn negative in a signed char; the case {0, 134} checks that
// decodeKey still returns 134.
KeyText keyText(std::initializer_list<int> characters)
{
    KeyText key;
    for (int character : characters)
        key.characters[key.length++] = static_cast<char>(character);
    return key;
}

// The colour attribute 13 shows for the given levels.
PaletteLevels levels(int blue, int green, int red)
{
    // The arguments come in the order of the readouts, blue first, but the structure starts with
    // red: levels(0, 23, 63) becomes {63, 23, 0}.
    return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(blue)};
}

// Which bar the frame is around, judging by the frame's top-left corner; -1 for none.
int framedChannel(const Mode12Surface &surface)
{
    int found = -1;
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        // Looks at x = 140, 290 and 440. The first white corner stores its channel and a second
        // one turns the result into -2, which no test expects, so a frame left behind after a move
        // fails as well.
        if (surface.pixel(140 + 150 * channel, 375) == 15)
            found = found == -1 ? channel : -2;
    }
    return found;
}

} // namespace

// Adds reading the status line back from the screen: the tests compare the pixels that were drawn,
// not the editor's own variables, so a level that changes without being shown is noticed.
class EditorTest : public MixerTest {
  protected:
    std::string readout(int column) const
    {
        std::string text;
        for (int c = column; c < column + 2; ++c) {
            int found = -1;
            // Tries the characters from the space upwards and stops at the first whose picture in
            // attribute 13 equals the cell. A number drawn in another colour matches no digit.
            for (int character = ' '; character < 256 && found < 0; ++character) {
                if (cellPixels(STATUS_ROW, c) == expectedCell(static_cast<unsigned char>(character), 13))
                    found = character;
            }
            text += found < 0 ? '?' : static_cast<char>(found);
        }
        return text;
    }
    // Two cells for each channel, so a level below 10 keeps its leading blank: blue 0 reads "
    // 0/23/63".
    std::string readouts() const
    {
        return readout(BLUE_READOUT_COLUMN) + "/" + readout(GREEN_READOUT_COLUMN) + "/" +
               readout(RED_READOUT_COLUMN);
    }
};

// A key of no or one character decodes to 32, whatever it is. The letters H, P, K, M, G, R and O
// have the codes 72, 80, 75, 77, 71, 82 and 79, the same as the second characters of cases below,
// so they show that a lone letter is not mistaken for such a key.
TEST(DecodeKey, OnlyTheSecondCharacterOfTheKeyCellCounts)
{
    struct Case {
        KeyText key;
        int code;
    };
    const Case cases[] = {
        {keyText({}), 32},      {keyText({'a'}), 32},   {keyText({'H'}), 32},     {keyText({'P'}), 32},
        {keyText({'K'}), 32},   {keyText({'M'}), 32},   {keyText({'G'}), 32},     {keyText({'R'}), 32},
        {keyText({'O'}), 32},   {keyText({13}), 32},    {keyText({0, 72}), 72},   {keyText({0, 80}), 80},
        {keyText({0, 75}), 75}, {keyText({0, 77}), 77}, {keyText({0, 71}), 71},   {keyText({0, 79}), 79},
        {keyText({0, 82}), 82}, {keyText({0, 59}), 59}, {keyText({0, 134}), 134}, {keyText({0, 32}), 32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeKey(c.key), c.code) << "length " << int(c.key.length);
}

TEST(PaletteValue, PacksBlueGreenRed)
{
    struct Case {
        std::int16_t blue, green, red;
        PaletteValue value;
    };
    // The value is 65536 * blue + 256 * green + red; the last case gives 65536 + 5632 + 63 =
    // 71231. Its three different levels would expose a swapped pair.
    const Case cases[] = {
        {0, 0, 0, 0},        {63, 63, 63, 4144959}, {63, 23, 63, 4134719}, {0, 23, 63, 5951},
        {63, 0, 0, 4128768}, {0, 63, 0, 16128},     {0, 0, 63, 63},        {1, 22, 63, 71231},
    };
    for (const Case &c : cases) {
        ColourState state;
        state.blue = c.blue;
        state.green = c.green;
        state.red = c.red;
        EXPECT_EQ(paletteValue(state), c.value) << c.blue << " " << c.green << " " << c.red;
    }
}

TEST_F(EditorTest, StartsWithTheResetLevelsButTheDefaultPreviewColour)
{
    // run returns false when the keys are used up and the program has not ended; End and quit make
    // it return true.
    EXPECT_FALSE(run(""));
    EXPECT_EQ(screen().mode(), 12);
    EXPECT_EQ(readouts(), "63/23/63");
    EXPECT_EQ(colourOf(13), DEFAULT_PALETTE[13]);
    EXPECT_EQ(screen().palette(), DEFAULT_PALETTE);
    EXPECT_EQ(framedChannel(screen()), 0);
    EXPECT_EQ(screen().textColour(), 15);
    EXPECT_EQ(screen().windowTop(), 30);
    EXPECT_EQ(screen().windowBottom(), 30);
}

TEST_F(EditorTest, StartUpRunsInItsOrder)
{
    // Tracing has to be on before run, or the start-up calls would not be in the trace.
    headlessMachine().tracing = true;
    run("");
    const std::vector<std::string> &trace = headlessMachine().trace;
    const std::vector<std::string> expected = {
        "clearScreen()",
        "setScreenMode(12)",
        "restoreDefaultPalette()",
        "locateCursor(1,27)",
        "printText(\"COLOR ATTRIBUTE CALCULATOR\")",
        "drawBox(80,100,110,130,15,outline)",
        "drawBox(82,102,108,128,0,filled)",
    };
    // Stops the test here if the trace is too short, since the next line takes an iterator
    // expected.size() elements in.
    ASSERT_GE(trace.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.begin() + static_cast<long>(expected.size())),
              expected);
    // Gives the index of the first call with this text, so the checks below can name a call's
    // neighbours instead of fixed positions.
    auto at = [&](const std::string &call) {
        return std::find(trace.begin(), trace.end(), call) - trace.begin();
    };
    // The title needs no colour of its own, the reset comes after the picture, the
    // window before the status line.
    const auto lastBar = at("drawBox(442,377,488,423,12,filled)");
    const auto window = at("setTextWindow(30,30)");
    // restoreDefaultPalette() is also the third call of the start-up, where a search would stop,
    // so the reset's own call is found through the bar drawn just before it.
    EXPECT_EQ(trace[static_cast<std::size_t>(lastBar + 1)], "restoreDefaultPalette()");
    EXPECT_EQ(trace[static_cast<std::size_t>(window + 1)], "locateCursor(30,1)");
    EXPECT_EQ(trace[static_cast<std::size_t>(window - 1)], "drawBox(140,375,190,425,15,outline)");
    EXPECT_EQ(trace.back(), "setTextColour(15)");
}

TEST_F(EditorTest, RightAndLeftCycleTheFrame)
{
    struct Case {
        const char *keys;
        int channel;
    };
    const Case cases[] = {
        {"Right", 1},     {"Right Right", 2},    {"Right Right Right", 0}, {"Left", 2},
        {"Left Left", 1}, {"Left Left Left", 0}, {"Right Left", 0},        {"Left Right Right", 1},
    };
    for (const Case &c : cases) {
        // Each case starts from a new machine, so frame, levels and palette do not carry over from
        // the case before.
        resetHeadlessMachine();
        run(c.keys);
        EXPECT_EQ(framedChannel(screen()), c.channel) << c.keys;
        EXPECT_EQ(readouts(), "63/23/63") << c.keys;
        EXPECT_EQ(screen().palette(), DEFAULT_PALETTE) << c.keys;
    }
}

// Left from the first channel wraps to the last, so the old frame at 140 is drawn over in black
// and the new one appears at 440. Only the last two calls of the trace matter.
TEST_F(EditorTest, MovingErasesTheOldFrameFirstAndNeverTouchesABar)
{
    headlessMachine().tracing = true;
    run("Left");
    const std::vector<std::string> &trace = headlessMachine().trace;
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[trace.size() - 2], "drawBox(140,375,190,425,0,outline)");
    EXPECT_EQ(trace.back(), "drawBox(440,375,490,425,15,outline)");
    for (int channel = 0; channel < CHANNEL_COUNT; ++channel) {
        // The frame runs from left to left + 50 and the bar from left + 2 to left + 48, so offsets
        // 1 and 49 are the gaps and 2 and 48 the bar's edges.
        const int left = 140 + 150 * channel;
        // The one-pixel gap stays black and the bar keeps its colour.
        EXPECT_EQ(pixel(left + 1, 400), 0);
        EXPECT_EQ(pixel(left + 2, 400), CHANNEL_BAR_ATTRIBUTES[channel]);
        EXPECT_EQ(pixel(left + 48, 400), CHANNEL_BAR_ATTRIBUTES[channel]);
        EXPECT_EQ(pixel(left + 49, 400), 0);
    }
}

TEST_F(EditorTest, UpAndDownStepTheSelectedLevelWithWrapAround)
{
    struct Case {
        const char *keys;
        const char *shown;
        PaletteLevels preview;
    };
    // Levels wrap at both ends, so Up from 63 gives 0. In the last case Left selects red, two Ups
    // take it from 63 over 0 to 1, and Right wraps round to blue, which Down lowers to 62.
    const Case cases[] = {
        {"Up", " 0/23/63", levels(0, 23, 63)},
        {"Up Up", " 1/23/63", levels(1, 23, 63)},
        {"Up Down", "63/23/63", levels(63, 23, 63)},
        {"Up Down Down", "62/23/63", levels(62, 23, 63)},
        {"Down", "62/23/63", levels(62, 23, 63)},
        {"Right Down", "63/22/63", levels(63, 22, 63)},
        {"Right Right Up", "63/23/ 0", levels(63, 23, 0)},
        {"Left Up Up Right Down", "62/23/ 1", levels(62, 23, 1)},
    };
    for (const Case &c : cases) {
        resetHeadlessMachine();
        run(c.keys);
        EXPECT_EQ(readouts(), c.shown) << c.keys;
        EXPECT_EQ(colourOf(13), c.preview) << c.keys;
        // A step may change entry 13 alone; the other entries must keep their default colours.
        for (int attribute = 0; attribute < PALETTE_SIZE; ++attribute) {
            if (attribute != 13) {
                EXPECT_EQ(colourOf(attribute), DEFAULT_PALETTE[attribute]) << c.keys;
            }
        }
    }
}

TEST_F(EditorTest, StepsLeaveTheFrameWhereItIs)
{
    run("Right Up Up Down");
    EXPECT_EQ(framedChannel(screen()), 1);
}

TEST_F(EditorTest, DownFromZeroGives63)
{
    // Green starts at 23, so 23 Downs bring it to 0 and one more has to wrap to 63.
    std::string keys = "Right";
    for (int i = 0; i < 23; ++i)
        keys += " Down";
    run(keys);
    EXPECT_EQ(readouts(), "63/ 0/63");
    resetHeadlessMachine();
    run(keys + " Down");
    EXPECT_EQ(readouts(), "63/63/63");
    EXPECT_EQ(colourOf(13), levels(63, 63, 63));
}

TEST_F(EditorTest, HomeRestoresTheDefaultColourButShowsTheResetLevels)
{
    // Before Home the keys lower red to 61, raise green to 24 and leave the frame on green, so
    // levels, frame and preview colour all have something to restore.
    const std::string keys = "Right Right Down Down Left Up Home";
    run(keys);
    EXPECT_EQ(readouts(), "63/23/63");
    EXPECT_EQ(colourOf(13), DEFAULT_PALETTE[13]);
    EXPECT_EQ(framedChannel(screen()), 0);
    EXPECT_EQ(screen().textColour(), 15);
    resetHeadlessMachine();
    // One more Up shows that the levels themselves were reset: blue goes from 63 to 0 and entry 13
    // takes all three shown levels, 256 * 23 + 63 = 5951.
    run(keys + " Up");
    EXPECT_EQ(readouts(), " 0/23/63");
    EXPECT_EQ(colourOf(13), levelsOfValue(5951));
}

TEST_F(EditorTest, TheTextColourCarriesOverBetweenRoutines)
{
    struct Case {
        const char *keys;
        int colour;
    };
    // A step leaves colour 13 behind and Home leaves 15, while moving the frame sets none, so
    // "Down Right" stays at 13 and "Right" at 15.
    const Case cases[] = {
        {"", 15},        {"Up", 13},   {"Down Right", 13}, {"Up Left Right", 13},
        {"Up Home", 15}, {"Home", 15}, {"Right", 15},      {"Up Home Down", 13},
    };
    for (const Case &c : cases) {
        resetHeadlessMachine();
        run(c.keys);
        EXPECT_EQ(screen().textColour(), c.colour) << c.keys;
    }
}

TEST_F(EditorTest, OtherKeysDoNothing)
{
    headlessMachine().tracing = true;
    run("");
    // A copy, not a reference as in the other tests, because the reset below starts a new trace;
    // the pixels are copied for the same reason.
    const std::vector<std::string> startUp = headlessMachine().trace;
    const std::vector<std::uint8_t> before(screen().pixels(),
                                           screen().pixels() + SCREEN_WIDTH * SCREEN_HEIGHT);
    resetHeadlessMachine();
    headlessMachine().tracing = true;
    EXPECT_FALSE(
        run("none H P K M G R O h a space Return Escape Tab BackSpace F1 F10 F12 Prior Next Delete none"));
    EXPECT_EQ(headlessMachine().trace, startUp) << "no service was called after start-up";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), screen().pixels()));
    EXPECT_EQ(screen().palette(), DEFAULT_PALETTE);
}

TEST_F(EditorTest, EndClosesTheScreenInItsOrder)
{
    // The Up before End changes entry 13, so the default palette checked at the end must come from
    // the shut-down and not from an untouched start.
    headlessMachine().tracing = true;
    EXPECT_TRUE(run("Up End"));
    const std::vector<std::string> expected = {
        "restoreDefaultPalette()", "clearScreen()",      "setScreenMode(0)",
        "setTextColour(7)",        "terminateProgram()",
    };
    const std::vector<std::string> &trace = headlessMachine().trace;
    // The palette entry of the Up comes right before the shut-down's calls.
    ASSERT_GE(trace.size(), expected.size() + 1);
    // Counted back from the end of the trace, so the check does not depend on how many calls the
    // start-up and the Up made; it also proves that nothing follows terminateProgram().
    const auto shutDownStart = trace.end() - static_cast<long>(expected.size());
    EXPECT_EQ(*(shutDownStart - 1), "setPaletteEntry(13,5951)");
    EXPECT_EQ(std::vector<std::string>(shutDownStart, trace.end()), expected);
    EXPECT_EQ(screen().mode(), 0);
    EXPECT_EQ(screen().textColour(), 7);
    EXPECT_EQ(screen().palette(), DEFAULT_PALETTE);
}

// Closing the window also makes run return true and leaves mode 0, with a changed level and no End
// key.
TEST_F(EditorTest, AClosedWindowEndsLikeEnd)
{
    EXPECT_TRUE(run("Up quit"));
    EXPECT_EQ(screen().mode(), 0);
}
