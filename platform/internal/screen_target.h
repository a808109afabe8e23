#pragma once
// Inside the platform only: what the drawing service needs from the renderer
// to draw a pass onto the screen. Colours are drawn opaque (red, green, blue).
#include <cstdint>
#include <string_view>

#include "platform/color.h"

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

bool screenAvailable();
std::int32_t screenPixelWidth();
std::int32_t screenPixelHeight();

void screenDrawPoints(const ScreenPoint* points, std::int32_t count, Color color);
void screenFillRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color);
// Text with transparent background, top-left at (x, y); rendered glyphs are cached
// per (font, text, colour) so an unchanged string costs no rendering.
void screenDrawText(std::int32_t x, std::int32_t y, std::string_view text, std::int32_t fontSlot, Color color);

// A drawing pass on the screen has ended (keeps the copy of keepScreenPasses).
void screenPassEnded();
