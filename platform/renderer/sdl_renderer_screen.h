#pragma once
// Inside the platform only: the screen drawn by SDL's renderer (GL on a GPU,
// SDL's software renderer elsewhere), one of the two screen renderers.
#include <SDL.h>

#include "platform/internal/screen_renderer.h"

// On the window: accelerated (vsync) or SDL's software renderer. False when
// SDL opens none.
bool openRendererOnWindow(SDL_Window* window, bool accelerated, OpenScreen& screen);
// SDL's software renderer drawing into `surface` (ABGR8888), which stays the caller's.
bool openRendererOnSurface(SDL_Surface* surface, OpenScreen& screen);
