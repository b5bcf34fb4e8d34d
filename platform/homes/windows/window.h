// The Win32 window that shows the in-memory mode-12h surface: the largest whole
// multiple of 640 x 480 that fits the work area, black borders around the scaled
// picture, and the palette applied as the colour table of an 8-bit image when it is
// presented, so a palette change recolours without redrawing.
#pragma once

#include "platform/shared/keyqueue/key_queue.h"
#include "platform/shared/surface/surface.h"

#include "platform/homes/windows/win32.h"

#include <cstdint>

class MixerWindow {
  public:
    // Opens and shows the window; on failure returns false, GetLastError says why.
    bool open(const Mode12Surface &surface, KeyQueue &keys);
    void hide();
    // True once the user has closed the window (its button, Alt+F4).
    bool closeRequested() const { return closeRequested_; }

    // Shows the surface if it changed since it was last shown. With `onlyIfDue`,
    // waits until a frame has passed since the last one.
    void presentIfChanged(bool onlyIfDue);

  private:
    static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC context);
    void toggleFullScreen();

    HWND window_ = nullptr;
    const Mode12Surface *surface_ = nullptr;
    KeyQueue *keys_ = nullptr;
    bool closeRequested_ = false;
    bool fullScreen_ = false;
    WINDOWPLACEMENT windowedPlacement_{};
    std::uint32_t shownChangeCount_ = 0;
    ULONGLONG lastPresentTicks_ = 0;
};

// One frame of a 60 Hz display, in milliseconds.
constexpr ULONGLONG FRAME_MILLISECONDS = 16;
