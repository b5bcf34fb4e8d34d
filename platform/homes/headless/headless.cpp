/*
 * Runs the editor in memory and without waiting for a user, on one file-wide machine that holds
 * the surface, the scripted keys and the trace. A reset attaches the surface and empties the
 * script, so keys are loaded after it and before the run. The editor then draws and polls until an
 * exception unwinds it back into runHeadless; ServiceFailed is not caught there and reaches the
 * caller.
 */
#include "platform/homes/headless/headless.h"

#include "editor/editor.h"
#include "platform/shared/logfile/log_file.h"
#include "platform/shared/surface/surface_display.h"

#include <cstdio>
#include <string>

namespace {

HeadlessMachine machine;

// Writes the call down as "name(arguments)".
void trace(const DisplayCall &call)
{
    if (!machine.tracing)
        return;
    std::string line = std::string(call.name) + "(";
    const char *separator = "";
    // The separator is empty until one argument is written: 3 and 4 with word w give
    // "name(3,4,w)", no arguments give "name(w)".
    for (int i = 0; i < call.count; ++i, separator = ",")
        line += separator + std::to_string(call.arguments[i]);
    if (call.word != nullptr)
        line += separator + std::string(call.word);
    if (call.hasText)
        line += "\"" + std::string(call.text) + "\"";
    machine.trace.push_back(line + ")");
}

} // namespace

HeadlessMachine &headlessMachine()
{
    return machine;
}

void resetHeadlessMachine()
{
    machine.surface = &attachSurface(trace);
    machine.keys.clear();
    machine.quitRequested = false;
    // Emptied after the attach, which could still trace under the previous run's flag.
    machine.trace.clear();
    machine.tracing = false;
}

bool runHeadless()
{
    if (machine.surface == nullptr)
        resetHeadlessMachine();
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
    setSurfaceMode(mode);
}

KeyText pollKey()
{
    // Quit is sticky: later polls keep giving the end key and leave the remaining script unread.
    if (machine.quitRequested)
        return endKeyText();
    if (machine.keys.empty())
        throw KeysExhausted{};
    const ScriptedKey key = machine.keys.front();
    machine.keys.pop_front();
    switch (key.kind) {
    case ScriptedKey::Kind::Nothing:
        return KeyText{};
    case ScriptedKey::Kind::Quit:
        machine.quitRequested = true;
        return endKeyText();
    case ScriptedKey::Kind::Key:
        break;
    }
    return key.text;
}

bool lineEntryInterrupted()
{
    return machine.quitRequested;
}

[[noreturn]] void terminateProgram()
{
    DisplayCall call;
    call.name = "terminateProgram";
    trace(call);
    throw ProgramTerminated{};
}

void showPicture()
{
    // The test machine's picture is its surface, there all along.
}

void hostNote(const char *message)
{
    headlessMachine().notes.push_back(message);
    std::fprintf(stderr, "%s\n", message);
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    throw ServiceFailed{message};
}
