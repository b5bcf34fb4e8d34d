// The desktop's screen and input for the POSIX host block: the window shows the
// in-memory surface, the keyboard comes from SDL's events.
#include "platform/homes/sdl/clipboard.h"
#include "platform/homes/sdl/keyboard.h"
#include "platform/homes/sdl/window.h"
#include "platform/homes/sdl/x11_display.h"
#include "platform/shared/posixhost/posix_host.h"

#include <SDL.h>

#include <string>

namespace {

bool isFullScreenToggle(const SDL_Keysym &key)
{
    return (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER) &&
           (key.mod & KMOD_ALT) != 0;
}

class DesktopHome final : public PosixHome {
  public:
    const char *openScreen() override
    {
        // Our own handlers turn the signals into End; SDL's would only post a quit event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (!window_.open()) {
            failure_ = std::string("vgamix: cannot open a window: ") + SDL_GetError();
            return failure_.c_str();
        }
        watchX11Display(window_.handle());
        SDL_StartTextInput();
        return nullptr;
    }

    // A lost display takes no more requests: the window is left as it is.
    void closeScreen() override
    {
        if (displayLost())
            window_.abandon();
        else
            window_.close();
    }

    void endScreen() override
    {
        closeScreen();
        if (!displayLost())
            SDL_Quit();
    }

    bool screenSize(int &width, int &height) override { return window_.pixelSize(width, height); }

    void putAreas(const Mode12Surface &surface, const PresentPlan &plan) override
    {
        window_.put(surface, plan);
    }

    // Sleeps until the next event, with no time limit where the display allows it.
    void waitForInput(int wakeUp) override
    {
        if (closed_ || displayLost() || waitForX11Event(wakeUp))
            return;
        // Other video drivers: SDL's own wait, which a signal does not end, so a frame at
        // most. The event stays queued for translateInput.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(FRAME_MILLISECONDS));
    }

    // Only as many as the key queue is sure to hold: SDL keeps the rest.
    void translateInput(KeyQueue &keys) override
    {
        SDL_Event event;
        while (keys.hasRoomForEvent() && SDL_PollEvent(&event))
            handle(event, keys);
    }

    bool closeRequested() override { return closed_; }

    const char *lostReason() override { return displayLost() ? displayLossReason() : nullptr; }

  private:
    void handle(const SDL_Event &event, KeyQueue &keys)
    {
        switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                closed_ = true;
            else
                window_.handleWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
            if (isFullScreenToggle(event.key.keysym)) {
                if (event.key.repeat == 0)
                    window_.toggleFullScreen();
            } else if (isPasteKey(event.key.keysym)) {
                queueClipboardText(keys);
            } else {
                keys.push(translateKeyPress(event.key.keysym, x11LevelThreeShifted()));
            }
            break;
        case SDL_TEXTINPUT:
            queueText(keys, event.text.text);
            break;
        case SDL_SYSWMEVENT:
            noteX11Event(*event.syswm.msg);
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            // Where SDL shows the window's surface through a texture of its own (drivers
            // without a framebuffer of their own), the texture's picture is gone.
            pictureLost();
            break;
        default:
            break;
        }
    }

    MixerWindow window_;
    bool closed_ = false;
    std::string failure_;
};

} // namespace

PosixHome &posixHome()
{
    static DesktopHome home;
    return home;
}
