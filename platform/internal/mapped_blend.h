#pragma once
// Inside the platform only: a straight-alpha image mapped through an affine
// transform and blended over premultiplied pixels, as GL draws a filtered
// unpremultiplied texture: the four texels around the sample point are
// interpolated as colour and alpha, then colour x a + background x (1 - a).
// pixman filters premultiplied pixels only (which brightens the dark fringe
// that straight filtering gives a hard disc edge) and composites a transformed
// alpha mask through its slowest path, so this one loop does it instead.
#include <cstdint>

// Pixels in Color layout (red low, alpha high), not premultiplied: a sprite's image.
struct StraightImage {
    const std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Screen pixel (x, y) is covered when its centre (x + 0.5, y + 0.5) maps to a
// point (u, v) = (a X + b Y + c, d X + e Y + f) inside the image; it samples
// there (bilinear between texel centres, clamped at the edges, or nearest).
// Blends over destination pixels in [x0, x1) x [y0, y1), rows `pitchPixels`
// apart, premultiplied with blue low (XRGB8888 or ARGB8888).
void blendMappedImage(const StraightImage& image, const double toSource[6], bool bilinear, std::int32_t x0,
                      std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t* destination,
                      std::int32_t pitchPixels);
