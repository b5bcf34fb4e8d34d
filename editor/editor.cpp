/*
 * Runs the mixer as an endless loop around one ColourState, which runEditor owns and passes by
 * reference. Each polled key becomes a one-byte code that is looked up in a table, and the action
 * found there works on the state and redraws what it changed. Selection and levels wrap by modulo,
 * so a step back is written as a positive delta. The loop has no exit of its own: End reaches
 * shutDown, which ends the program.
 */
#include "editor/editor.h"

#include "colourlog/colour_log.h"
#include "editor/screen.h"

namespace {

constexpr int KEY_CELL_WIDTH = 2;

void pressRight(ColourState &state)
{
    moveSelection(state, 1);
}
void pressLeft(ColourState &state)
{
    // Two forward is one back among three channels: from Blue, (0 + 2) % 3 gives Red.
    moveSelection(state, 2);
}

void pressUp(ColourState &state)
{
    stepLevel(state, 1);
    showLevels(state);
    applyPreviewColour(state);
}

void pressDown(ColourState &state)
{
    // 63 forward is one down modulo 64: 10 becomes 73 % 64 = 9, and 0 becomes 63.
    stepLevel(state, LEVEL_COUNT - 1);
    showLevels(state);
    applyPreviewColour(state);
}

void pressHome(ColourState &state)
{
    resetColour(state);
}
void pressInsert(ColourState &state)
{
    saveColour(state);
}
void pressEnd(ColourState &)
{
    shutDown();
}

struct KeyBinding {
    KeyCode code;
    void (*action)(ColourState &);
};

constexpr KeyBinding DISPATCH_TABLE[] = {
    {KEY_RIGHT, pressRight}, {KEY_LEFT, pressLeft},     {KEY_UP, pressUp},   {KEY_DOWN, pressDown},
    {KEY_HOME, pressHome},   {KEY_INSERT, pressInsert}, {KEY_END, pressEnd},
};

// Returns a reference into the state, so stepLevel writes the level back through it.
std::int16_t &selectedLevel(ColourState &state)
{
    switch (state.selected) {
    case Channel::Blue:
        return state.blue;
    case Channel::Green:
        return state.green;
    default:
        return state.red;
    }
}

// The endless key loop.
[[noreturn]] void runKeyLoop(ColourState &state)
{
    for (;;)
        dispatchKey(state, decodeKey(pollKey()));
}

} // namespace

[[noreturn]] void runEditor()
{
    ColourState state;
    startUp(state, [](const char *) {});
    runKeyLoop(state);
}

KeyCode decodeKey(const KeyText &keyText)
{
    // The key cell always holds two characters: a shorter text is filled out with
    // spaces, so only an extended key's scan code reaches the second place.
    char keyCell[KEY_CELL_WIDTH] = {' ', ' '};
    for (int i = 0; i < keyText.length && i < KEY_CELL_WIDTH; ++i)
        keyCell[i] = keyText.characters[i];
    return static_cast<KeyCode>(keyCell[1]);
}

void dispatchKey(ColourState &state, KeyCode code)
{
    for (const KeyBinding &binding : DISPATCH_TABLE) {
        if (binding.code == code) {
            binding.action(state);
            return;
        }
    }
}

bool isCommandKey(KeyCode code)
{
    for (const KeyBinding &binding : DISPATCH_TABLE)
        if (binding.code == code)
            return true;
    return false;
}

void moveSelection(ColourState &state, int delta)
{
    // The frame's place follows from the selection, so the old frame must be erased before
    // selected changes.
    drawSelectionFrame(state.selected, ERASE_ATTRIBUTE);
    state.selected = static_cast<Channel>((static_cast<int>(state.selected) + delta) % CHANNEL_COUNT);
    drawSelectionFrame(state.selected, FRAME_ATTRIBUTE);
}

void stepLevel(ColourState &state, int delta)
{
    std::int16_t &level = selectedLevel(state);
    level = static_cast<std::int16_t>((level + delta) % LEVEL_COUNT);
}

void applyPreviewColour(const ColourState &state)
{
    // Boxes already drawn in attribute 13 take the new colour without being redrawn.
    setPaletteEntry(PREVIEW_ATTRIBUTE, paletteValue(state));
}

void resetColour(ColourState &state)
{
    // The reset levels are shown but not applied: attribute 13 keeps its default
    // colour until the next Up or Down.
    restoreDefaultPalette();
    state.blue = START_BLUE;
    state.green = START_GREEN;
    state.red = START_RED;
    showLevels(state);
    // showLevels leaves the preview colour set, while drawStatusLine, next at start-up, begins in
    // the colour it finds.
    setTextColour(LEGEND_ATTRIBUTE);
    drawSelectionFrame(state.selected, ERASE_ATTRIBUTE);
    state.selected = Channel::Blue;
    drawSelectionFrame(Channel::Blue, FRAME_ATTRIBUTE);
}

[[noreturn]] void shutDown()
{
    closeColourLog();
    restoreDefaultPalette();
    clearScreen();
    setScreenMode(TEXT_MODE);
    setTextColour(TEXT_MODE_COLOUR);
    terminateProgram();
}
