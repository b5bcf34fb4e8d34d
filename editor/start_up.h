// The mixer's start-up, step by step: the mode, the picture, the reset colour, the
// status line and the open log. runEditor takes it with nothing between the steps; the
// DOS benchmark times each, told the name of each step as it ends. A template, so that
// the program itself carries no names and no calls between the steps.
#pragma once

#include "colourlog/colour_log.h"
#include "editor/editor.h"
#include "editor/screen.h"
#include "platform/platform.h"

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
