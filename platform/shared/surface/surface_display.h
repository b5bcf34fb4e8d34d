// The display services of the contract for a home that draws into an in-memory
// mode-12h surface: every one of them but setScreenMode forwards to the surface. The
// home attaches its surface before the editor runs and writes setScreenMode itself
// (open or close its window there), calling setSurfaceMode for the surface's part.
#pragma once

#include "platform/shared/surface/surface.h"

#include <string_view>

// One display service as it was called, for a listener to write down.
struct DisplayCall {
    const char *name = "";
    int arguments[5] = {};
    int count = 0;              // of the arguments
    const char *word = nullptr; // a last argument that is a word: drawBox's "filled" or "outline"
    bool hasText = false;       // printText's text follows the arguments
    std::string_view text;
};

struct SurfaceHome {
    Mode12Surface *surface = nullptr;
    // Told of every display service called, in the variant vgamix_surface_traced
    // alone: the test machine's hook (platform/homes/headless), which formats the calls
    // itself. Other homes link vgamix_surface, which never calls it.
    void (*trace)(const DisplayCall &call) = nullptr;
};

void attachSurfaceHome(const SurfaceHome &home);

// The surface's part of setScreenMode.
void setSurfaceMode(int mode);
