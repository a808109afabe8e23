#pragma once
// Inside the platform only: a straight-alpha image mapped through an affine
// transform and blended over premultiplied pixels, as GL draws a filtered
// unpremultiplied texture: the four texels around the sample point are
// interpolated as colour and alpha, then colour x a + background x (1 - a).
// pixman filters premultiplied pixels only (which brightens the dark fringe
// that straight filtering gives a hard disc edge) and composites a transformed
// alpha mask through its slowest path, so this one loop does it instead.
#include <cstddef>
#include <cstdint>

// How an image's colour channels (red 0, green 1, blue 2) stand to each other
// in every texel: channel c holds channel sameAs[c]'s values (the lowest that
// has them; c itself where none below does), or is 0 throughout
// (ZeroChannel). The glow is red and green alike with blue 0, or blue alone:
// its steps over the backdrop then work one channel out for all three.
constexpr std::int8_t ZeroChannel = -1;
struct ColourShape {
    std::int8_t sameAs[3] = {0, 1, 2};
};

// The shape of `count` texels (Color layout); any texels fit the default.
ColourShape colourShapeOf(const std::uint32_t* texels, std::size_t count);

// Pixels in Color layout (red low, alpha high), not premultiplied: a sprite's image.
struct StraightImage {
    const std::uint32_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    ColourShape shape;
};

// Screen pixel (x, y) is covered when its centre (x + 0.5, y + 0.5) maps to a
// point (u, v) = (a X + b Y + c, d X + e Y + f) inside the image; it samples
// there (bilinear between texel centres, clamped at the edges, or nearest).
// Blends over destination pixels in [x0, x1) x [y0, y1), rows `pitchPixels`
// apart, premultiplied with blue low (XRGB8888 or ARGB8888).
void blendMappedImage(const StraightImage& image, const double toSource[6], bool bilinear, std::int32_t x0,
                      std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t* destination,
                      std::int32_t pitchPixels);

// A backdrop pixel: layers composed over an unknown pixel X give X k + P,
// kept finer than 8 bits so that a pixel shown through them is rounded only
// once. P per channel in 1/128 of a level (0..32640), k in 1/32768 (0..32767:
// k = 1 is kept as 32767/32768, which still gives every X back exactly, and
// keeps both in signed 16 bits for the SIMD multiply).
struct ColourBackdropPixel {
    std::uint16_t blue = 0;
    std::uint16_t green = 0;
    std::uint16_t red = 0;
    std::uint16_t keep = 0;
};
constexpr std::uint16_t BackdropKeepAll = 32767;  // k = 1: nothing over X yet

// A pixel of the backdrop as kept for the whole screen, 4 bytes: where P is
// the same in all three channels (grey layers such as the haze), that P and
// k; elsewhere (a few coloured specks) `grey` has ColouredBackdrop set and
// its low 15 bits index the pixel's ColourBackdropPixel among those of its
// row (an X screen is at most 32767 pixels wide), so that the grey alone
// finds it. (A grey P is at most 32640, below the flag.)
struct BackdropPixel {
    std::uint16_t grey = 0;
    std::uint16_t keep = 0;
};
constexpr std::uint16_t ColouredBackdrop = 0x8000;
inline bool isColoured(std::uint16_t grey) { return (grey & ColouredBackdrop) != 0; }
inline std::size_t colourIndexOf(std::uint16_t grey) { return grey & 0x7FFFu; }
inline BackdropPixel colouredBackdropPixel(std::size_t indexInRow)
{
    return {static_cast<std::uint16_t>(ColouredBackdrop | indexInRow), 0};
}

// Backdrop pixels from one on, kept in two planes, their greys and their
// keeps: over black, where k adds nothing, a pixel shown reads its grey alone,
// half the bytes.
struct BackdropPixels {
    const std::uint16_t* greys = nullptr;
    const std::uint16_t* keeps = nullptr;
    BackdropPixel operator[](std::ptrdiff_t i) const { return {greys[i], keeps[i]}; }
    BackdropPixels operator+(std::ptrdiff_t n) const { return {greys + n, keeps + n}; }
    BackdropPixels& operator+=(std::ptrdiff_t n)
    {
        greys += n;
        keeps += n;
        return *this;
    }
};

struct BackdropView {
    BackdropPixels pixels;
    std::int32_t pitchPixels = 0;
    const ColourBackdropPixel* colours = nullptr;
    const std::uint32_t* colourRows = nullptr;  // per row: the index in `colours` of its first coloured pixel
};

// The coloured pixels of row y, in order.
inline const ColourBackdropPixel* rowColours(const BackdropView& backdrop, std::int32_t y)
{
    return backdrop.colours + backdrop.colourRows[y];
}

// As blendMappedImage, but onto backdrop pixels: P = colour a + P (1 - a),
// k = k (1 - a), with the texels interpolated in floating point.
// `destination` holds the rows from `destinationTop` on.
void accumulateMappedImage(const StraightImage& image, const double toSource[6], bool bilinear, std::int32_t x0,
                           std::int32_t y0, std::int32_t x1, std::int32_t y1, ColourBackdropPixel* destination,
                           std::int32_t destinationTop, std::int32_t pitchPixels);

// The pixels X shown through the backdrop (blue low), rows `pitchPixels`
// apart. Most rows of the screen pass hold nothing but its clear colour:
// where `usedRows` is given, it tells, per tile of UnderRowsTile x
// UnderRowsTile pixels, which rows may hold anything else (a bit each, the
// top one lowest, in either of the two maps), and a run of a row that holds
// nothing else reads `plainRow` instead, a row of the clear pixel as wide as
// the pass that stays in the cache.
constexpr std::int32_t UnderRowsTile = 16;
struct UnderPixels {
    const std::uint32_t* pixels = nullptr;
    std::int32_t pitchPixels = 0;
    const std::uint16_t* usedRows[2] = {nullptr, nullptr};
    std::int32_t tilesX = 0;
    const std::uint32_t* plainRow = nullptr;
};

// Row y of `under` for a run of [x0, x1): the row itself, or the plain row
// where the run holds nothing else; either indexed by x.
const std::uint32_t* underRow(const UnderPixels& under, std::int32_t y, std::int32_t x0, std::int32_t x1);

// X k + P for the pixels X of `under` in [x0, x1) x [y0, y1), rounded once,
// into the same pixels of `destination`.
void applyBackdrop(const BackdropView& backdrop, const UnderPixels& under, std::int32_t x0, std::int32_t y0,
                   std::int32_t x1, std::int32_t y1, std::uint32_t* destination, std::int32_t pitchPixels);

// The backdrop with one more image mapped over it, as if accumulated into it
// first (in the same steps and roundings), shown over `under`: rounded once.
// Pixels of the box the image does not cover show the backdrop alone, as
// applyBackdrop gives them.
void applyBackdropWithImage(const BackdropView& backdrop, const StraightImage& image, const double toSource[6],
                            bool bilinear, const UnderPixels& under, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                            std::int32_t y1, std::uint32_t* destination, std::int32_t pitchPixels);
