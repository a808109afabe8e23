#pragma once
// Inside the platform only: a window surface of our own for X visuals whose
// pixel format SDL does not know (depth 30: 10 bits per channel), where SDL
// gives no window surface at all. Pixels reach the window by XPutImage.
#include <SDL.h>

#include <cstdint>

struct X11Framebuffer {
    void* pixels = nullptr;  // width x height, rows `pitchBytes` apart, 32 bits a pixel
    std::int32_t pitchBytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool tenBitsPerChannel = false;  // red in bits 20-29, green 10-19, blue 0-9
};

// The window's X visual is a 30-bit true-colour one that this framebuffer serves.
bool x11WindowHasTenBitVisual(SDL_Window* window);

// Makes (or remakes, at the window's current size) the framebuffer; false
// when the window's visual is not a 30-bit true-colour one or memory fails.
bool openX11Framebuffer(SDL_Window* window, X11Framebuffer& framebuffer);
// Sends these rectangles of the framebuffer to the window.
void putX11Framebuffer(const SDL_Rect* rects, int count);
void closeX11Framebuffer();
