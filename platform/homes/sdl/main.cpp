// vgamix on the desktop: the mixer in an SDL2 window.
#include "editor/editor.h"
#include "platform/homes/sdl/signals.h"

#include <SDL.h>

int main(int, char **)
{
    // Our own handlers turn the signals into End; SDL's would only post a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    installQuitSignals();
    runEditor();
}
