// The program's entry, its key loop and the colour arithmetic.
#pragma once

#include "editor/colour_state.h"

constexpr KeyCode KEY_HOME = 71;
constexpr KeyCode KEY_UP = 72;
constexpr KeyCode KEY_LEFT = 75;
constexpr KeyCode KEY_RIGHT = 77;
constexpr KeyCode KEY_END = 79;
constexpr KeyCode KEY_DOWN = 80;
constexpr KeyCode KEY_INSERT = 82;

constexpr std::int16_t START_BLUE = 63;
constexpr std::int16_t START_GREEN = 23;
constexpr std::int16_t START_RED = 63;

constexpr int STATUS_ROW = 30;

[[noreturn]] void runEditor();

KeyCode decodeKey(const KeyText &keyText);
void dispatchKey(ColourState &state, KeyCode code);

void moveSelection(ColourState &state, int delta);
void stepLevel(ColourState &state, int delta);
PaletteValue paletteValue(const ColourState &state);
void applyPreviewColour(const ColourState &state);
void resetColour(ColourState &state);
[[noreturn]] void shutDown();
