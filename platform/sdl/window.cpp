/*
 * Shows a Mode12Surface in a resizable SDL window, enlarged by a whole number and centred on
 * black. open creates the window, the renderer and the texture together or reports failure, and
 * close releases them. Window events and the full-screen switch don't draw; they set
 * needsRepaint_. presentIfChanged weighs that flag and the surface's change count against what was
 * last shown, and calls present, which draws and records the new state.
 */
#include "platform/sdl/window.h"

#include <algorithm>
#include <cstring>

namespace {

// Integer division keeps the pixels square and equally large: 1920 x 1080 gives min(3, 2) = 2 for
// a 640 x 480 screen. An area smaller than the screen still gets 1, never 0.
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

} // namespace

bool DesktopWindow::open()
{
    if (window_ != nullptr)
        return true;
    // The video subsystem stays up after a failed window or a close, so a second open must not
    // start it again.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    if (showsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Set after the subsystem has quit, so that the shutdown can't replace the message.
        SDL_SetError("no display found");
        return false;
    }
    SDL_Rect usable;
    // Without known bounds the area is taken as one screen, which makes the scale 1.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        usable = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    const int scale = wholeScale(usable.w, usable.h);
    // Hidden until the renderer is there: creating one may replace the window, which
    // would otherwise flash up twice.
    window_ = SDL_CreateWindow("vgamix", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, SCREEN_WIDTH * scale,
                               SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr)
        return false;
    SDL_SetWindowMinimumSize(window_, SCREEN_WIDTH, SCREEN_HEIGHT);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ != nullptr)
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     SCREEN_WIDTH, SCREEN_HEIGHT);
    // Also covers a missing renderer, since texture_ is then still null. close copes with
    // whichever parts exist.
    if (texture_ == nullptr) {
        close();
        return false;
    }
    SDL_ShowWindow(window_);
    needsRepaint_ = true;
    return true;
}

// The order matters: destroying a renderer frees its textures too, so the texture goes first and
// the window last. The null pointers make a second close harmless and let open start afresh.
void DesktopWindow::close()
{
    if (texture_ != nullptr)
        SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void DesktopWindow::presentIfChanged(const Mode12Surface &surface, bool onlyIfDue)
{
    if (window_ == nullptr)
        return;
    if (!needsRepaint_ && surface.changeCount() == shownChangeCount_)
        return;
    // Nothing is recorded here, so a change that comes too early stays pending for a later call.
    if (onlyIfDue && SDL_GetTicks() - lastPresentTicks_ < FRAME_MILLISECONDS)
        return;
    present(surface);
}

void DesktopWindow::present(const Mode12Surface &surface)
{
    // The DAC's 6-bit levels as 8-bit colours, looked up per pixel like the hardware.
    std::uint32_t colours[PALETTE_SIZE];
    for (int i = 0; i < PALETTE_SIZE; ++i) {
        const PaletteLevels &levels = surface.palette()[static_cast<std::size_t>(i)];
        // Packed as ARGB with full alpha: 8-bit levels AA, 55 and 00 for red, green and blue give
        // 0xFFAA5500.
        colours[i] = 0xFF000000u | static_cast<std::uint32_t>(LEVEL_8BIT[levels.red]) << 16 |
                     static_cast<std::uint32_t>(LEVEL_8BIT[levels.green]) << 8 | LEVEL_8BIT[levels.blue];
    }
    void *texturePixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &texturePixels, &pitch) == 0) {
        const std::uint8_t *source = surface.pixels();
        for (int y = 0; y < SCREEN_HEIGHT; ++y) {
            // The pitch is in bytes and may exceed the width of a row, so the step is made on a
            // byte pointer before the cast.
            auto *row =
                reinterpret_cast<std::uint32_t *>(static_cast<std::uint8_t *>(texturePixels) + y * pitch);
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                row[x] = colours[*source++ & 15];
        }
        SDL_UnlockTexture(texture_);
    }
    int width = SCREEN_WIDTH;
    int height = SCREEN_HEIGHT;
    // Asks for the size in pixels, which can differ from the window's size on a high-density
    // display. If the call fails, the values set above remain.
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const int scale = wholeScale(width, height);
    // For 1920 x 1080 at scale 2 the picture is 1280 x 960 and starts at (320, 60).
    const SDL_Rect target = {(width - SCREEN_WIDTH * scale) / 2, (height - SCREEN_HEIGHT * scale) / 2,
                             SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // The copy covers only the target, so the borders have to be cleared for every frame.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    shownChangeCount_ = surface.changeCount();
    needsRepaint_ = false;
    lastPresentTicks_ = SDL_GetTicks();
}

void DesktopWindow::handleWindowEvent(const SDL_WindowEvent &event)
{
    switch (event.event) {
    // In these cases the window's contents may be stale although the surface's change count is the
    // same.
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
