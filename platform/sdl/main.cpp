// vgamix on the desktop: the mixer in an SDL2 window.
#include "editor/editor.h"
#include "platform/sdl/signals.h"

#include <SDL.h>

int main(int, char **)
{
    // Our own handlers turn the signals into End; SDL's would only post a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window scales the picture into its own pixels: a GPU renderer would only add
    // a software GL stack and its threads where there is no GPU, and be slower.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    installQuitSignals();
    runEditor();
}
