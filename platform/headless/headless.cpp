/*
 * Runs the editor without a display or keyboard, against one shared machine object that holds a
 * drawing surface, a queue of scripted keys, a quit flag and an optional call trace. Screen calls
 * are recorded, then forwarded to the surface, while key polls consume the script. The run ends by
 * exception, which runHeadless turns into a result. Reset the machine before loading keys or
 * enabling the trace, since a reset clears both.
 */
#include "platform/headless/headless.h"

#include "editor/editor.h"
#include "platform/lineentry/line_entry.h"
#include "platform/posix/files.h"

#include <string>

namespace {

HeadlessMachine machine;

void trace(const std::string &call)
{
    if (machine.tracing)
        machine.trace.push_back(call);
}

std::string number(int value)
{
    return std::to_string(value);
}

// Two characters, 0 then KEY_END: the zero lead marks an extended key, not a typed character.
KeyText endKey()
{
    KeyText key;
    key.length = 2;
    key.characters[0] = 0;
    key.characters[1] = static_cast<char>(KEY_END);
    return key;
}

} // namespace

HeadlessMachine &headlessMachine()
{
    return machine;
}

void resetHeadlessMachine()
{
    machine.surface = Mode12Surface();
    machine.keys.clear();
    machine.quitRequested = false;
    machine.trace.clear();
    machine.tracing = false;
}

// True means the program ended itself through terminateProgram; false means it polled again after
// the script ran out.
bool runHeadless()
{
    try {
        runEditor();
    } catch (const ProgramTerminated &) {
        return true;
    } catch (const KeysExhausted &) {
        return false;
    }
}

void setScreenMode(int mode)
{
    trace("setScreenMode(" + number(mode) + ")");
    machine.surface.setMode(mode);
}

void clearScreen()
{
    trace("clearScreen()");
    machine.surface.clear();
}

void restoreDefaultPalette()
{
    trace("restoreDefaultPalette()");
    machine.surface.restoreDefaultPalette();
}

void setPaletteEntry(Attribute attribute, PaletteValue value)
{
    trace("setPaletteEntry(" + number(attribute) + "," + number(value) + ")");
    machine.surface.setPaletteEntry(attribute, value);
}

void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled)
{
    // With tracing on, drawBox(1, 2, 3, 4, 5, true) is recorded as "drawBox(1,2,3,4,5,filled)".
    trace("drawBox(" + number(x1) + "," + number(y1) + "," + number(x2) + "," + number(y2) + "," +
          number(attribute) + (filled ? ",filled)" : ",outline)"));
    machine.surface.drawBox(x1, y1, x2, y2, attribute, filled);
}

void locateCursor(int row, int column)
{
    trace("locateCursor(" + number(row) + "," + number(column) + ")");
    machine.surface.locateCursor(row, column);
}

void setTextColour(Attribute attribute)
{
    trace("setTextColour(" + number(attribute) + ")");
    machine.surface.setTextColour(attribute);
}

void printText(std::string_view text)
{
    trace("printText(\"" + std::string(text) + "\")");
    machine.surface.printText(text);
}

void setTextWindow(int top, int bottom)
{
    trace("setTextWindow(" + number(top) + "," + number(bottom) + ")");
    machine.surface.setTextWindow(top, bottom);
}

KeyText pollKey()
{
    // Quit is sticky: later polls keep answering End and leave the remaining script unread.
    if (machine.quitRequested)
        return endKey();
    if (machine.keys.empty())
        throw KeysExhausted{};
    // Copied, because pop_front destroys the queued element.
    const ScriptedKey key = machine.keys.front();
    machine.keys.pop_front();
    switch (key.kind) {
    case ScriptedKey::Kind::Nothing:
        // Uses up one script entry to imitate a poll that finds no key waiting.
        return KeyText{};
    case ScriptedKey::Kind::Quit:
        machine.quitRequested = true;
        return endKey();
    case ScriptedKey::Kind::Key:
        break;
    }
    return key.text;
}

void textCursor(int &row, int &column)
{
    row = machine.surface.cursorRow();
    column = machine.surface.cursorColumn();
}

bool lineEntryInterrupted()
{
    return machine.quitRequested;
}

[[noreturn]] void terminateProgram()
{
    trace("terminateProgram()");
    // Unwinds to runHeadless instead of ending the process, so the caller can still inspect the
    // machine.
    throw ProgramTerminated{};
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    throw ServiceFailed{message};
}
