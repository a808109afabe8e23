#pragma once
// Inside the platform only: what the program's window asks of the window
// manager beyond what SDL's window flags say.
#include <SDL.h>

// Before the window is first shown: asks for the fullscreen state (EWMH), so a
// window manager gives it the whole monitor it stands on, over any panel, and
// a tiling one leaves it out of its layout. No mode change is involved.
void askForFullscreenState(SDL_Window* window);
