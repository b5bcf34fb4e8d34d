// The desktop window that shows the in-memory mode-12h surface, in the window's own
// pixels, where the presenter (through the POSIX host block) says.
#pragma once

#include "platform/shared/presenter/presenter.h"
#include "platform/shared/surface/surface.h"

#include <SDL.h>

class MixerWindow {
  public:
    // Opens and shows the window; on failure returns false and SDL_GetError() says why.
    bool open();
    void close();
    // Forgets the window without a request to the display, which is gone.
    void abandon() { window_ = nullptr; }
    SDL_Window *handle() const { return window_; }

    // The size of the window's pixels; false when there is nothing to draw on.
    bool pixelSize(int &width, int &height);
    // Puts the plan's borders and areas into the window and shows them.
    void put(const Mode12Surface &surface, const PresentPlan &plan);

    void handleWindowEvent(const SDL_WindowEvent &event);
    void toggleFullScreen();

  private:
    SDL_Window *window_ = nullptr;
    const SDL_Surface *shownSurface_ = nullptr;
};
