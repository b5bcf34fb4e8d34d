// The Win32 window that shows the in-memory mode-12h surface through the presenter:
// the changed parts as 8-bit images with the palette as their colour table.
#pragma once

#include "platform/shared/keyqueue/key_queue.h"
#include "platform/shared/presenter/presenter.h"
#include "platform/shared/surface/surface.h"

#include "platform/homes/windows/win32.h"

#include <cstdint>

class MixerWindow {
  public:
    // Opens and shows the window; on failure returns false, GetLastError says why.
    bool open(Mode12Surface &surface, KeyQueue &keys);
    void hide();
    // True once the user has closed the window (its button, Alt+F4).
    bool closeRequested() const { return closeRequested_; }

    // Shows what changed on the surface since it was last shown. With `onlyIfDue`,
    // waits until a frame has passed since the last one.
    void presentIfChanged(bool onlyIfDue);

  private:
    static LRESULT CALLBACK receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void draw(HDC context, const PresentPlan &plan);
    void toggleFullScreen();
    // Moved to a monitor of another DPI, or the DPI changed.
    void followDpi(UINT dpi, const RECT &suggested);

    HWND window_ = nullptr;
    Mode12Surface *surface_ = nullptr;
    KeyQueue *keys_ = nullptr;
    bool closeRequested_ = false;
    bool fullScreen_ = false;
    WINDOWPLACEMENT windowedPlacement_{};
    Presenter presenter_;
};
