#pragma once
// Inside the platform only: the window's pixels in X shared memory, shown
// through a connection of our own without waiting for the server to copy
// them. A present goes out in strips of rows, top to bottom, and the server
// answers each strip once it has copied it; the next frame may then be
// composed into the rows the server is done with while it still copies the
// rest. (SDL's window surface waits for the whole copy, which at 3840 x 2160
// on a machine without a GPU is a third of a frame.)
#include <SDL.h>

#include <cstdint>

struct X11ShmSurface {
    void* pixels = nullptr;  // width x height, rows `pitchBytes` apart, XRGB8888
    std::int32_t pitchBytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Makes (or remakes, at the window's current size) the surface. False where
// the window's visual is not 24-bit XRGB with 32 bits a pixel, or the server
// has no MIT-SHM or cannot share memory with us (it runs on another machine
// or in another namespace); the caller then shows frames another way.
bool openX11ShmSurface(SDL_Window* window, X11ShmSurface& surface);

// Sends these rectangles of the surface to the window, strip by strip, and
// returns without waiting. Waits first for what the last call sent.
void putX11ShmSurface(const SDL_Rect* rects, int count);

// How many rows from the top the server has finished copying of what was
// last sent: at once the surface's height when it has copied everything (or
// nothing was sent), otherwise it first waits until it has copied one more
// strip. A server that stops answering, loses the window or goes away is
// taken as done, so that the program never hangs on it.
std::int32_t waitForX11ShmRows();

// Waits until the server has copied everything sent.
void waitForX11ShmCopies();

// Waits until the server has copied everything sent, then lets the surface
// and the connection go.
void closeX11ShmSurface();
