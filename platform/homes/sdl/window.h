// The desktop window that shows the in-memory mode-12h surface through the presenter,
// in the window's own pixels.
#pragma once

#include "platform/shared/presenter/presenter.h"
#include "platform/shared/surface/surface.h"

#include <SDL.h>

#include <cstdint>

class DesktopWindow {
  public:
    // Opens and shows the window; on failure returns false and SDL_GetError() says why.
    bool open();
    void close();
    // Forgets the window without a request to the display, which is gone.
    void abandon() { window_ = nullptr; }
    SDL_Window *handle() const { return window_; }

    // Shows what changed on the surface since it was last shown, or all of it if the
    // window needs repainting. With `onlyIfDue`, waits until a frame has passed since
    // the last one.
    void presentIfChanged(Mode12Surface &surface, bool onlyIfDue);

    void handleWindowEvent(const SDL_WindowEvent &event);
    // The host lost what the window showed: the next present shows it whole.
    void pictureLost() { presenter_.pictureLost(); }
    void toggleFullScreen();

  private:
    void present(Mode12Surface &surface);

    SDL_Window *window_ = nullptr;
    const SDL_Surface *shownSurface_ = nullptr;
    Presenter presenter_;
};
