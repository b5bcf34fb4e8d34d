#include "platform/homes/headless/headless.h"

#include "editor/editor.h"
#include "platform/shared/logfile/log_file.h"
#include "platform/shared/surface/surface_display.h"

#include <string>

namespace {

HeadlessMachine machine;

void trace(std::string_view call)
{
    if (machine.tracing)
        machine.trace.emplace_back(call);
}

void attachSurface()
{
    attachSurfaceHome({&machine.surface, trace});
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
    attachSurface();
}

bool runHeadless()
{
    attachSurface();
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
    trace("terminateProgram()");
    throw ProgramTerminated{};
}

[[noreturn]] void hostServiceFailed(const char *message)
{
    throw ServiceFailed{message};
}
