// Key scripts: the same words drive the headless mixer, the desktop window (through
// xdotool) and DOSBox, so one script gives comparable runs in all three.
//
// Words are xdotool key names (Up, Down, Left, Right, Home, End, Insert, Return,
// BackSpace, Delete, Prior, Next, Escape, Tab, F1..F12, or a single character), or
// "type:TEXT" for typed UTF-8 text, "none" for an empty poll, "quit" for a closed
// window.
#pragma once

#include "platform/homes/headless/headless.h"

#include <string>
#include <vector>

// Appends the keys of `words`; returns false and names the bad word in `error`.
bool parseKeyScript(const std::vector<std::string> &words, std::deque<ScriptedKey> &keys, std::string &error);

// The same, from one string of words separated by blanks (no "type:" words with blanks).
std::deque<ScriptedKey> keyScript(const std::string &words);
