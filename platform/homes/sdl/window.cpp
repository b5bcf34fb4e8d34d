#include "platform/homes/sdl/window.h"

#include "window_icon.h"

#include <algorithm>
#include <cstring>

namespace {

int wholeScale(int width, int height)
{
    return std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
}

// With no display SDL falls back to drivers that draw into memory: the program would
// then run unseen and never end, so those count as no display at all.
bool showsNothing(const char *driver)
{
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

void fillBlack(SDL_Surface *target, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const SDL_Rect area = {x, y, width, height};
    SDL_FillRect(target, &area, SDL_MapRGB(target->format, 0, 0, 0));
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

bool DesktopWindow::open()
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
    needsRepaint_ = true;
    return true;
}

void DesktopWindow::close()
{
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void DesktopWindow::presentIfChanged(const Mode12Surface &surface, bool onlyIfDue)
{
    if (window_ == nullptr)
        return;
    if (!needsRepaint_ && surface.changeCount() == shownChangeCount_)
        return;
    if (onlyIfDue && SDL_GetTicks() - lastPresentTicks_ < FRAME_MILLISECONDS)
        return;
    present(surface);
}

void DesktopWindow::present(const Mode12Surface &surface)
{
    // The window's surface is replaced when the window changes size: ask for it anew.
    SDL_Surface *target = SDL_GetWindowSurface(window_);
    if (target == nullptr)
        return;
    const int scale = wholeScale(target->w, target->h);
    // Centred; a window smaller than the picture (no window manager to enforce the
    // minimum size) shows its top left part.
    const int left = std::max(0, (target->w - SCREEN_WIDTH * scale) / 2);
    const int top = std::max(0, (target->h - SCREEN_HEIGHT * scale) / 2);
    const int columns = std::min(SCREEN_WIDTH, (target->w - left) / scale);
    const int rows = std::min(SCREEN_HEIGHT, (target->h - top) / scale);
    const int pictureWidth = columns * scale;
    const int pictureHeight = rows * scale;
    fillBlack(target, 0, 0, target->w, top);
    fillBlack(target, 0, top + pictureHeight, target->w, target->h - top - pictureHeight);
    fillBlack(target, 0, top, left, pictureHeight);
    fillBlack(target, left + pictureWidth, top, target->w - left - pictureWidth, pictureHeight);

    // The DAC's 6-bit levels as the display's colours, looked up per pixel like the
    // hardware does, so a palette change needs no redrawing.
    std::uint32_t colours[PALETTE_SIZE];
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const PaletteLevels &levels = surface.palette()[static_cast<std::size_t>(i)];
        colours[i] = SDL_MapRGB(target->format, LEVEL_8BIT[levels.red], LEVEL_8BIT[levels.green],
                                LEVEL_8BIT[levels.blue]);
    }
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0)
        return;
    const int bytes = target->format->BytesPerPixel;
    auto *const base = static_cast<std::uint8_t *>(target->pixels);
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t *source = surface.pixels() + y * SCREEN_WIDTH;
        std::uint8_t *const first = base + (top + y * scale) * target->pitch + left * bytes;
        if (bytes == 4) {
            auto *out = reinterpret_cast<std::uint32_t *>(first);
            for (int x = 0; x < columns; ++x) {
                const std::uint32_t colour = colours[*source++ & 15];
                for (int i = 0; i < scale; ++i)
                    *out++ = colour;
            }
        } else {
            // Other depths: the low bytes of the mapped value, as SDL stores them.
            std::uint8_t *out = first;
            for (int x = 0; x < columns; ++x) {
                const std::uint32_t colour = colours[*source++ & 15];
                for (int i = 0; i < scale; ++i, out += bytes)
                    std::memcpy(out, &colour, static_cast<std::size_t>(bytes));
            }
        }
        for (int i = 1; i < scale; ++i)
            std::memcpy(first + i * target->pitch, first, static_cast<std::size_t>(pictureWidth * bytes));
    }
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(window_);
    shownChangeCount_ = surface.changeCount();
    needsRepaint_ = false;
    lastPresentTicks_ = SDL_GetTicks();
}

void DesktopWindow::handleWindowEvent(const SDL_WindowEvent &event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        needsRepaint_ = true;
        break;
    default:
        break;
    }
}

void DesktopWindow::toggleFullScreen()
{
    if (window_ == nullptr)
        return;
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    needsRepaint_ = true;
}
