#include "platform/shared/surface/surface_display.h"

#include "platform/platform.h"

#include <new>

namespace {

struct SurfaceHome {
    Mode12Surface *surface = nullptr;
    void (*trace)(const DisplayCall &call) = nullptr;
};

SurfaceHome home;
// Built when attached: as an initialised global its default palette would make a
// compiler store the whole picture in the program file.
alignas(Mode12Surface) unsigned char surfaceStorage[sizeof(Mode12Surface)];

// The trace is compiled into the test machine's variant alone (VGAMIX_DISPLAY_TRACE):
// elsewhere a call through a pointer on the way to every service would cost the web
// page much of its size, since asyncify must assume any such call may suspend.
#ifdef VGAMIX_DISPLAY_TRACE
constexpr bool TRACING = true;
#else
constexpr bool TRACING = false;
#endif

template <typename... Arguments> void trace(const char *name, Arguments... arguments)
{
    // With TRACING false this condition is constant, so the call through the pointer below can be
    // dropped at compile time.
    if (!TRACING || home.trace == nullptr)
        return;
    // The fold below stores the arguments in order and counts them; DisplayCall has room for five.
    DisplayCall call;
    call.name = name;
    ((call.arguments[call.count++] = arguments), ...);
    home.trace(call);
}

} // namespace

Mode12Surface &attachSurface(void (*trace)(const DisplayCall &call))
{
    if (home.surface != nullptr)
        home.surface->~Mode12Surface();
    home.surface = new (surfaceStorage) Mode12Surface();
    home.trace = trace;
    return *home.surface;
}

void setSurfaceMode(int mode)
{
    trace("setScreenMode", mode);
    home.surface->setMode(mode);
}

void clearScreen()
{
    trace("clearScreen");
    home.surface->clear();
}

void restoreDefaultPalette()
{
    trace("restoreDefaultPalette");
    home.surface->restoreDefaultPalette();
}

void setPaletteEntry(Attribute attribute, PaletteValue value)
{
    trace("setPaletteEntry", int{attribute}, value);
    home.surface->setPaletteEntry(attribute, value);
}

void drawBox(int x1, int y1, int x2, int y2, Attribute attribute, bool filled)
{
    if (TRACING && home.trace != nullptr) {
        // Built by hand, because the last argument is recorded as a word and trace() takes only
        // integers.
        const DisplayCall call = {
            "drawBox", {x1, y1, x2, y2, attribute}, 5, filled ? "filled" : "outline", false, {}};
        home.trace(call);
    }
    home.surface->drawBox(x1, y1, x2, y2, attribute, filled);
}

void locateCursor(int row, int column)
{
    trace("locateCursor", row, column);
    home.surface->locateCursor(row, column);
}

void setTextColour(Attribute attribute)
{
    trace("setTextColour", int{attribute});
    home.surface->setTextColour(attribute);
}

void printText(std::string_view text)
{
    if (TRACING && home.trace != nullptr) {
        DisplayCall call;
        call.name = "printText";
        call.hasText = true;
        // A view of the caller's characters, not a copy: a listener that keeps the text beyond the
        // call has to copy it.
        call.text = text;
        home.trace(call);
    }
    home.surface->printText(text);
}

void setTextWindow(int top, int bottom)
{
    trace("setTextWindow", top, bottom);
    home.surface->setTextWindow(top, bottom);
}

void textCursor(int &row, int &column)
{
    row = home.surface->cursorRow();
    column = home.surface->cursorColumn();
}
