#include "platform/homes/sdl/window.h"

#include "platform/shared/posixhost/posix_host.h"
#include "window_icon.h"

#include <algorithm>
#include <cstring>

namespace {

// With no display SDL falls back to drivers that draw into memory: the program would
// then run unseen and never end, so those count as no display at all.
bool showsNothing(const char *driver)
{
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

// The drawing of the installed icons, for the title bar and the task switcher.
void setIcon(SDL_Window *window)
{
    SDL_Surface *const icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t *>(WINDOW_ICON_RGBA), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32,
        WINDOW_ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr)
        return; // a window without its icon still works
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

} // namespace

bool MixerWindow::open()
{
    if (window_ != nullptr)
        return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    if (showsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("no display found");
        return false;
    }
    // The picture is scaled into the window's own pixels. On X11 they go straight to
    // the server; a GL texture in between would only add a software GL stack and its
    // threads where there is no GPU, and be slower. Other drivers have no such path.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    const int scale = wholeScale(usable.w, usable.h);
    window_ = SDL_CreateWindow("vgamix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                               SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr)
        return false;
    SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_HEIGHT);
    setIcon(window_);
    // Shown only once it can be drawn into, so a failure never flashes a window up.
    if (SDL_GetWindowSurface(window_) == nullptr) {
        close();
        return false;
    }
    SDL_ShowWindow(window_);
    pictureLost();
#ifdef VGAMIX_PRESENT_WHOLE_WINDOW
    presentWholePicture(true);
#endif
    return true;
}

void MixerWindow::close()
{
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    window_ = nullptr;
    shownSurface_ = nullptr;
}

bool MixerWindow::pixelSize(int &width, int &height)
{
    // The window's surface is replaced when the window changes size: ask for it anew.
    SDL_Surface *const target = window_ != nullptr ? SDL_GetWindowSurface(window_) : nullptr;
    if (target == nullptr)
        return false;
    // A surface made anew holds nothing of what was shown.
    if (target != shownSurface_)
        pictureLost();
    shownSurface_ = target;
    width = target->w;
    height = target->h;
    return true;
}

void MixerWindow::put(const Mode12Surface &surface, const PresentPlan &plan)
{
    SDL_Surface *const target = SDL_GetWindowSurface(window_);
    if (target == nullptr || (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0))
        return;
    SDL_Rect updated[sizeof plan.areas / sizeof plan.areas[0] + sizeof plan.borders / sizeof plan.borders[0]];
    int count = 0;
    for (int i = 0; i < plan.borderCount; ++i) {
        const PixelRect &border = plan.borders[i];
        updated[count] = {border.x, border.y, border.width, border.height};
        SDL_FillRect(target, &updated[count++], SDL_MapRGB(target->format, 0, 0, 0));
    }
    const SDL_PixelFormat &format = *target->format;
    const DisplayColours colours =
        displayColours(surface.palette(), {format.Rshift, format.Gshift, format.Bshift, format.Rloss,
                                           format.Gloss, format.Bloss, format.Amask});
    for (int i = 0; i < plan.areaCount; ++i) {
        const PresentArea &area = plan.areas[i];
        convertArea(surface, colours, area, plan.layout.scale, static_cast<std::uint8_t *>(target->pixels),
                    target->pitch, format.BytesPerPixel);
        updated[count++] = {area.target.x, area.target.y, area.target.width, area.target.height};
    }
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    if (plan.full)
        SDL_UpdateWindowSurface(window_);
    else if (count != 0)
        SDL_UpdateWindowSurfaceRects(window_, updated, count);
}

void MixerWindow::handleWindowEvent(const SDL_WindowEvent &event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        pictureLost();
        break;
    default:
        break;
    }
}

void MixerWindow::toggleFullScreen()
{
    if (window_ == nullptr)
        return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    pictureLost();
}
