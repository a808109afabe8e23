#pragma once
// Inside the compositor only: what its parts share of the screen. The target
// holds 32-bit pixels with blue in the low byte (XRGB8888/ARGB8888); boxes of
// its pixels are half-open.
#include <pixman.h>

#include <algorithm>
#include <cstdint>

#include "platform/color.h"

constexpr std::uint32_t OpaqueBits = 0xFF000000u;

// Half-open box of pixels [x0, x1) x [y0, y1).
struct PixelBox {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PixelBox&) const = default;
};

inline PixelBox intersect(const PixelBox& a, const PixelBox& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The pixels composed into, rows `pitchPixels` apart, and pixman's view of them.
struct Target {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t* pixels = nullptr;
    std::int32_t pitchPixels = 0;
    pixman_image_t* image = nullptr;
};

inline PixelBox screenBox(const Target& target) { return {0, 0, target.width, target.height}; }

inline std::uint32_t toTargetPixel(Color color)
{
    // Colour layout has red low; the target has blue low.
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}
