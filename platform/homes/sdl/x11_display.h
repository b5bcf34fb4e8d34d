// The window's X11 side, where SDL leaves gaps: waiting on the server's connection
// itself (so that a quit signal can end the wait), and losing the display (the server
// gone, or the window destroyed by another client) noticed instead of ending the
// program inside Xlib, so that the run can end as if the window had been closed.
#pragma once

#include <SDL.h>

// Watches the window's display if the window is on X11; false for other drivers.
bool watchX11Display(SDL_Window *window);

// Sends what is buffered for the server and waits until the server or `wakeUp` has
// something to read, however long that takes; returns at once if events are queued.
// False if there is no X11 display to wait on.
bool waitForX11Event(int wakeUp);

// An event SDL hands on from the X server: the window's destruction is seen here, and
// the layout's shift state of each key press.
void noteX11Event(const SDL_SysWMmsg &message);

// Whether the last key press came with the layout's third level shifted (AltGr held on
// a layout that has one), which SDL reports as the right Alt.
bool x11LevelThreeShifted();

bool displayLost();
const char *displayLossReason();
