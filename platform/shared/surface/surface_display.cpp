#include "platform/shared/surface/surface_display.h"

#include "platform/platform.h"

#include <string>

namespace {

SurfaceHome home;

// Builds the trace line only when someone listens.
template <typename... Arguments> void trace(const char *name, Arguments... arguments)
{
    if (home.trace == nullptr)
        return;
    std::string call;
    ((call += "," + std::to_string(arguments)), ...);
    if (!call.empty())
        call.erase(0, 1);
    home.trace(std::string(name) + "(" + call + ")");
}

} // namespace

void attachSurfaceHome(const SurfaceHome &attached)
{
    home = attached;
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
    if (home.trace != nullptr)
        home.trace("drawBox(" + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) +
                   "," + std::to_string(y2) + "," + std::to_string(attribute) +
                   (filled ? ",filled)" : ",outline)"));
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
    if (home.trace != nullptr)
        home.trace("printText(\"" + std::string(text) + "\")");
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
