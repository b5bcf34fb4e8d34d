// Everything the editor draws: the fixed picture, the selection frame, the level
// readouts and the status line.
#pragma once

#include "editor/colour_state.h"

#include <array>
#include <string_view>

// Two characters: the level right-aligned in a field of two.
using LevelText = std::array<char, 2>;

constexpr Attribute CHANNEL_BAR_ATTRIBUTES[CHANNEL_COUNT] = {9, 10, 12};
constexpr Attribute OUTLINE_ATTRIBUTE = 15;
constexpr Attribute FRAME_ATTRIBUTE = 15;
constexpr Attribute ERASE_ATTRIBUTE = 0;
constexpr Attribute WHITE_PANEL_ATTRIBUTE = 15;
constexpr Attribute LEGEND_ATTRIBUTE = 15;

// After start-up all text goes to this row, the only one that ever scrolls.
constexpr int STATUS_ROW = 30;
constexpr std::string_view TITLE = "COLOR ATTRIBUTE CALCULATOR";
constexpr int TITLE_ROW = 1;
constexpr int TITLE_COLUMN = 27;
constexpr int BLUE_READOUT_COLUMN = 64;
constexpr int GREEN_READOUT_COLUMN = 71;
constexpr int RED_READOUT_COLUMN = 78;

void drawEditorScreen();
void drawSelectionFrame(Channel channel, Attribute attribute);
LevelText formatLevel(int level);
void showLevels(const ColourState &state);
void drawStatusLine(const ColourState &state);
