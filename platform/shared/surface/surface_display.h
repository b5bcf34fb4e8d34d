// The display services of the contract for a home that draws into an in-memory
// mode-12h surface: every one of them but setScreenMode forwards to the surface. The
// home attaches the surface before the editor runs and writes setScreenMode itself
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

// Makes the display services draw into a new surface (text mode, default palette) and
// returns it: the one way a home gets its surface, called once before the editor runs
// (start-up clears the screen before it sets the mode), and again for a fresh one.
// `trace` is told of every display service called, in the variant
// vgamix_surface_traced alone: the test machine's hook (platform/homes/headless) and the
// web page's, which format the calls themselves. Other homes link vgamix_surface,
// which never calls it.
Mode12Surface &attachSurface(void (*trace)(const DisplayCall &call) = nullptr);

// The surface's part of setScreenMode.
void setSurfaceMode(int mode);
