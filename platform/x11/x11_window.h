#pragma once
// Inside the platform only: what the program's window asks of the window
// manager beyond what SDL's window flags say.
#include <SDL.h>

// Before the window is first shown: asks for the fullscreen state (EWMH), so a
// window manager gives it the whole monitor it stands on, over any panel, and
// a tiling one leaves it out of its layout. No mode change is involved.
void askForFullscreenState(SDL_Window* window);

// Asks the X server to report when the window is fully covered by others and
// when it shows again, as SDL's system events (SDL reports no such event).
void watchWindowVisibility(SDL_Window* window);

// For a system event of SDL's: 1 when it says the window is now fully
// covered, 0 when it says part of it shows, -1 when it says neither.
int windowCoveredByEvent(const SDL_SysWMmsg* message);
