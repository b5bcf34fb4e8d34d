// The display services of the contract for a home that draws into an in-memory
// mode-12h surface: every one of them but setScreenMode forwards to the surface. The
// home attaches its surface before the editor runs and writes setScreenMode itself
// (open or close its window there), calling setSurfaceMode for the surface's part.
#pragma once

#include "platform/shared/surface/surface.h"

#include <string_view>

struct SurfaceHome {
    Mode12Surface *surface = nullptr;
    // Told of every display service called, as "name(arguments)": a hook of the test
    // machine (platform/homes/headless), compiled into every home that links the
    // surface. The other homes leave it empty; a call then costs one test of it.
    void (*trace)(std::string_view call) = nullptr;
};

void attachSurfaceHome(const SurfaceHome &home);

// The surface's part of setScreenMode.
void setSurfaceMode(int mode);
