// The program's entry, its key loop and the colour arithmetic.
#pragma once

#include "colourlog/colour_log.h"
#include "editor/colour_state.h"
#include "editor/screen.h"
#include "platform/pc.h"
#include "platform/platform.h"

constexpr KeyCode KEY_HOME = SCAN_HOME;
constexpr KeyCode KEY_UP = SCAN_UP;
constexpr KeyCode KEY_LEFT = SCAN_LEFT;
constexpr KeyCode KEY_RIGHT = SCAN_RIGHT;
constexpr KeyCode KEY_END = SCAN_END;
constexpr KeyCode KEY_DOWN = SCAN_DOWN;
constexpr KeyCode KEY_INSERT = SCAN_INSERT;

constexpr std::int16_t START_BLUE = 63;
constexpr std::int16_t START_GREEN = 23;
constexpr std::int16_t START_RED = 63;

// Start-up, then the key loop; the only way out is shutDown.
[[noreturn]] void runEditor();

KeyCode decodeKey(const KeyText &keyText);
void dispatchKey(ColourState &state, KeyCode code);
// Whether the key loop acts on the code: the codes of its dispatch table.
bool isCommandKey(KeyCode code);

void moveSelection(ColourState &state, int delta);
void stepLevel(ColourState &state, int delta);
void applyPreviewColour(const ColourState &state);
void resetColour(ColourState &state);
[[noreturn]] void shutDown();

// The mixer's start-up, step by step: the mode, the picture, the reset colour, the
// status line and the open log. runEditor takes it with nothing between the steps; the
// DOS benchmark times each, told the name of each step as it ends. A template, so that
// the program itself carries no names and no calls between the steps.
template <typename AfterStep> void startUp(ColourState &state, AfterStep afterStep)
{
    clearScreen();
    afterStep("text-clear");
    setScreenMode(GRAPHICS_MODE);
    afterStep("mode-set-with-palette");
    restoreDefaultPalette();
    afterStep("palette");
    drawEditorScreen();
    afterStep("picture");
    resetColour(state);
    afterStep("reset-colour");
    setTextWindow(STATUS_ROW, STATUS_ROW);
    drawStatusLine(state);
    afterStep("status-line");
    openColourLog();
    afterStep("log-open");
}
