// The mixer without a window: the in-memory surface, a scripted keyboard and the
// host's files. The tests and the renderer of reference images run on it.
#pragma once

#include "platform/platform.h"
#include "platform/shared/surface/surface.h"

#include <deque>
#include <string>
#include <vector>

// Thrown by terminateProgram.
struct ProgramTerminated {};

// Thrown by pollKey when the script has run out, to stop the endless loop.
struct KeysExhausted {};

// Thrown when a file service fails; the message is the one the program prints.
struct ServiceFailed {
    std::string message;
};

// One scripted poll: a key, an empty poll, or a request to end (a closed window).
struct ScriptedKey {
    enum class Kind { Key, Nothing, Quit } kind = Kind::Key;
    KeyText text;
};

struct HeadlessMachine {
    Mode12Surface *surface = nullptr; // attached anew by each reset
    std::deque<ScriptedKey> keys;
    bool quitRequested = false;
    // Every display service called, in order, as "name(arguments)".
    std::vector<std::string> trace;
    bool tracing = false;
    // What the run told the user without ending (hostNote), in order.
    std::vector<std::string> notes;
};

HeadlessMachine &headlessMachine();

// A fresh machine: text mode, default palette, no keys, empty trace.
void resetHeadlessMachine();

// Runs the program until it terminates or the script runs out; returns true if it
// terminated.
bool runHeadless();
