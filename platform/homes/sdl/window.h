// The desktop window that shows the in-memory mode-12h surface: the largest whole
// multiple of 640 x 480 that fits, black borders around the scaled picture, and the
// palette applied at present time so a palette change recolours without redrawing.
#pragma once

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

    // Shows the surface if it changed since it was last shown, or if the window needs
    // repainting. With `onlyIfDue`, waits until a frame has passed since the last one.
    void presentIfChanged(const Mode12Surface &surface, bool onlyIfDue);

    void handleWindowEvent(const SDL_WindowEvent &event);
    void toggleFullScreen();

  private:
    void present(const Mode12Surface &surface);

    SDL_Window *window_ = nullptr;
    bool needsRepaint_ = true;
    std::uint32_t shownChangeCount_ = 0;
    std::uint32_t lastPresentTicks_ = 0;
};

// One frame of a 60 Hz display, in milliseconds.
constexpr std::uint32_t FRAME_MILLISECONDS = 16;
