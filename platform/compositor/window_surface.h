#pragma once
// Inside the platform only: the composed screen shown through a desktop
// window's own surface (X shared memory of ours, presented without waiting for
// the server; else SDL's; or an X framebuffer of ours for 30-bit visuals).
// Frames go into the surface straight where it holds 32-bit pixels of the
// screen's size; otherwise (another depth, or the window was resized) they are
// composed beside it and the changed rectangles converted into it. The screen
// keeps its start-up size; the surface beyond it is black.
#include <SDL.h>

#include <cstdint>

#include "platform/internal/screen_renderer.h"

// False when the window gives no surface that can be drawn into.
bool openComposedScreenOnWindow(SDL_Window* window, std::int32_t width, std::int32_t height, OpenScreen& screen);

// The window lost its contents (exposed): the next present shows all of it.
void windowSurfaceExposed();
// The window's surface changed (a resize, or the window is seen again): it is
// taken again at the next frame's start and shown whole.
void windowSurfaceChanged();
// Taking the surface again failed: nothing more can be drawn.
bool windowSurfaceFailed();
