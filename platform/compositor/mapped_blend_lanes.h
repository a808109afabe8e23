#pragma once
// Inside the mapped blend only: its bilinear steps eight and sixteen pixels at
// a time (the upright glow over the backdrop, upright and turned sprites over
// the screen), built for AVX2 and AVX-512 in translation units of their own
// and taken only where the processor has them.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/compositor/mapped_blend.h"

// One image row filtered along the row at a run of columns, as floats: for
// each pixel of the run, the four channels (Colour layout order, alpha as a
// fraction of one) between the texel left of its sample and the one right of
// it, the first step of the bilinear sample. Worked out once per image row
// and shared by the screen rows that sample it.
// A channel the image holds alike in another or as 0 throughout (its
// ColourShape) is not worked out: the row's plane for it is the other's, or
// one of zeros, the same floats.
constexpr std::int32_t ExpandedChannels = 4;
constexpr std::uint32_t AllExpandedChannels = 0xF;
struct ExpandedRow {
    float* planes[ExpandedChannels] = {};  // [pixel] per channel
    std::uint32_t ownPlanes = AllExpandedChannels;  // bit c: plane c is this row's to fill
    float* at(std::int32_t channel) const { return planes[channel]; }
    bool fills(std::int32_t channel) const { return (ownPlanes >> channel & 1u) != 0; }
};

// A row whose planes lie `stride` floats apart from `values` on; for `shape`,
// the planes it does not fill point at the ones it does or at `zeros`.
ExpandedRow expandedRowOver(float* values, std::int32_t stride, const ColourShape& shape = {}, float* zeros = nullptr);

// Fills `row` (the planes it fills) from one image row of `texelCount`
// texels for `count` pixels whose samples lie between texel columns left[i]
// and right[i], fractionU[i] of the way.
void expandRow(const std::uint32_t* texels, std::int32_t texelCount, const std::int32_t* left, const std::int32_t* right,
               const float* fractionU, std::int32_t count, const ExpandedRow& row);

// expandRow sixteen pixels at a time (built for AVX-512), the same floats:
// the texels between columns `lowest` and `highest` (which take in every
// left[i] and right[i]) are made floats once, and each pixel picks its two
// from them. False, with nothing filled, when they are too many for that
// (an image shown shrunk); expandRow does it then.
bool expandRowSixteens(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                       const float* fractionU, std::int32_t count, std::int32_t lowest, std::int32_t highest,
                       const ExpandedRow& row);

// Where an image's colour channels are all one channel's values or 0, the
// bits of its zero channels (red 0); else AnyColours.
constexpr std::int32_t AnyColours = -1;
std::int32_t zeroChannelsOf(const ColourShape& shape);

// One screen row's run of an upright image's samples over the kept backdrop.
struct UprightRun {
    BackdropPixels over;                   // the backdrop at the run's first pixel
    const std::uint32_t* under = nullptr;  // the pixels shown through it (blue low)
    std::uint32_t* shown = nullptr;        // where the run's pixels go
    ExpandedRow top;                       // the image row above the samples, from the run's first pixel
    ExpandedRow bottom;                    // and below them
    std::int32_t offset = 0;               // the run's first pixel within the expanded rows
    float fractionV = 0.0f;
    std::int32_t count = 0;                // pixels in the run
    const ColourBackdropPixel* colours = nullptr;  // the coloured pixels of the run's row
    // `under` is a row of one black pixel (a plain row of the pass): X k adds
    // nothing, so neither k nor X is worked out per pixel.
    bool underBlack = false;
};

// True where the processor runs the eight-lane steps and they are allowed.
bool eightLaneStepsAvailable();
// True where it runs the sixteen-lane steps too and they are allowed.
bool sixteenLaneStepsAvailable();
// Tests only, between frames: false keeps to the narrower steps everywhere.
void allowEightLaneSteps(bool allowed);
// Tests only, between frames: false keeps every step to eight lanes at most.
void allowSixteenLaneSteps(bool allowed);

// Composes the run's whole groups of eight pixels, coloured backdrop pixels
// among them too: the same floats in the same order as the four-lane and
// one-pixel steps, so the same pixels. Returns the number of pixels composed
// (a multiple of eight).
std::int32_t composeUprightEights(const UprightRun& run);
// The same sixteen pixels at a time (built for AVX-512), the same pixels.
std::int32_t composeUprightSixteens(const UprightRun& run);

// applyBackdrop for the whole groups of sixteen of a row's `count` pixels,
// coloured backdrop pixels among them too (built for AVX-512): the same
// pixels. `underBlack`: `under` is a row of one black pixel, whose alpha
// bits the shown pixels take. Returns the number of pixels shown (a
// multiple of sixteen).
std::int32_t applyBackdropSixteens(BackdropPixels over, const ColourBackdropPixel* colours,
                                   const std::uint32_t* under, bool underBlack, std::uint32_t* shown, std::int32_t count);

// One screen row's run of an upright image blended over premultiplied
// pixels (blendMappedImage, bilinear).
struct UprightBlendRun {
    std::uint32_t* pixels = nullptr;             // the run's first pixel (blue low)
    const std::uint32_t* topTexels = nullptr;    // the image row above the samples
    const std::uint32_t* bottomTexels = nullptr; // and below them
    const std::int32_t* left = nullptr;          // per pixel: texel column left of the sample
    const std::int32_t* fractionU = nullptr;     // per pixel, in 1/256
    const bool* interior = nullptr;              // per pixel: left and left + 1 both in the image
    std::uint32_t fractionV = 0;                 // in 1/256
    std::int32_t count = 0;
};

// Blends the run's leading groups of eight pixels whose samples lie inside the
// image, stopping before one that does not or fewer than eight: the same
// integer steps as one pixel at a time, so the same pixels. Returns the
// number of pixels blended (a multiple of eight).
std::int32_t blendUprightEights(const UprightBlendRun& run);
// The same sixteen pixels at a time (built for AVX-512), the same pixels.
std::int32_t blendUprightSixteens(const UprightBlendRun& run);

// Sample points are fixed point with this many fraction bits; the weights
// between texels are the top 8 of them.
constexpr int SampleFractionBits = 32;

// One screen row's run of a turned image (u and v both follow x) blended
// over premultiplied pixels, every sample's four texels inside the image.
struct TurnedBlendRun {
    std::uint32_t* pixels = nullptr;          // the run's first pixel (blue low)
    const std::uint32_t* texels = nullptr;    // the image
    std::int32_t imageWidth = 0;
    std::int64_t sampleU = 0;                 // the first pixel's sample point less half a texel
    std::int64_t sampleV = 0;
    std::int64_t stepU = 0;                   // from one pixel to the next
    std::int64_t stepV = 0;
    std::int32_t count = 0;
};

// Blends the run's whole groups of eight pixels with the same integer steps
// as one pixel at a time, so the same pixels. Returns the number of pixels
// blended (a multiple of eight).
std::int32_t blendTurnedEights(const TurnedBlendRun& run);
// The same sixteen pixels at a time (built for AVX-512), the same pixels.
std::int32_t blendTurnedSixteens(const TurnedBlendRun& run);

// The glow of one colour channel over the backdrop in whole numbers of 16
// bits, the same at every width: the image's colour in 1/128 of a level (as
// P) and its alpha in 1/32768, filtered between texels with 15-bit
// fractions, each product rounded to the nearest (as a vector multiply with
// rounding does it), so a pixel comes within 1 of the floating-point steps
// and the wide steps give the pixels of one at a time exactly.
constexpr std::int32_t ShortFractionBits = 15;
constexpr std::int32_t ShortColourShift = 7;

// (a b + 2^14) >> 15: a product of a value and a fraction of 2^15, rounded.
inline std::int32_t shortProduct(std::int32_t a, std::int32_t b) { return (a * b + (1 << 14)) >> ShortFractionBits; }
inline std::int32_t shortTowards(std::int32_t a, std::int32_t b, std::int32_t fraction)
{
    return a + shortProduct(b - a, fraction);
}

// A texel's alpha (0..255) in 1/32768, 255 held as 32767 so that it and
// 1 - it fit signed 16 bits.
inline std::int32_t shortAlpha(std::uint32_t alpha)
{
    return std::min<std::int32_t>(32767, static_cast<std::int32_t>((alpha * 32768u + 127u) / 255u));
}

// One image row's colour channel and alpha filtered along the row at a run
// of columns, as shortTowards gives them: [pixel].
struct ShortExpandedRow {
    std::int16_t* colour = nullptr;
    std::int16_t* alpha = nullptr;
};

// One screen row's run of such an image over the kept backdrop.
struct ShortRun {
    BackdropPixels over;                   // the backdrop at the run's first pixel
    const std::uint32_t* under = nullptr;  // the pixels shown through it (blue low)
    std::uint32_t* shown = nullptr;        // where the run's pixels go
    ShortExpandedRow top;                  // the image row above the samples, from the run's first pixel
    ShortExpandedRow bottom;               // and below them
    std::int32_t fractionV = 0;            // in 1/32768
    std::int32_t count = 0;                // pixels in the run
    const ColourBackdropPixel* colours = nullptr;  // the coloured pixels of the run's row
    bool underBlack = false;               // `under` is a row of one black pixel (indexed as any row)
    std::int32_t zeroChannels = 0;         // bit c: image channel c (red 0) is 0 throughout
};

// Pixel i of the run: P = P - P a + colour a and k = k - k a, then
// (X k + P x 256 + half) >> 15 per channel, at most 255.
inline void composeShortPixel(const ShortRun& run, std::int32_t i)
{
    const std::int32_t colour = shortTowards(run.top.colour[i], run.bottom.colour[i], run.fractionV);
    const std::int32_t alpha = shortTowards(run.top.alpha[i], run.bottom.alpha[i], run.fractionV);
    const std::int32_t own = shortProduct(colour, alpha);
    // A coloured pixel's keep is not read: its grey finds all it holds.
    const std::uint16_t grey = run.over.greys[i];
    std::int32_t layers[3] = {grey, grey, grey};  // blue, green, red
    std::int32_t keep = 0;
    if (isColoured(grey)) {
        const ColourBackdropPixel& full = run.colours[colourIndexOf(grey)];
        layers[0] = full.blue;
        layers[1] = full.green;
        layers[2] = full.red;
        keep = full.keep;
    } else {
        keep = run.over.keeps[i];
    }
    keep -= shortProduct(keep, alpha);
    const std::uint32_t under = run.under[i];
    std::uint32_t pixel = under & 0xFF000000u;
    for (int d = 0; d < 3; ++d) {
        // The destination is blue low: image channel 2 - d.
        const std::int32_t layer =
            layers[d] - shortProduct(layers[d], alpha) + ((run.zeroChannels >> (2 - d) & 1) != 0 ? 0 : own);
        const auto x = static_cast<std::int32_t>(under >> (8 * d) & 255u);
        const std::int32_t value = std::min(255, (x * keep + layer * 256 + (1 << 14)) >> 15);
        pixel |= static_cast<std::uint32_t>(value) << (8 * d);
    }
    run.shown[i] = pixel;
}

// Fills `row` from one image row for `count` pixels whose samples lie
// between texel columns left[i] and right[i], fraction[i] / 32768 of the
// way, from image channel `colourChannel` and alpha.
void expandShortRow(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                    const std::int16_t* fraction, std::int32_t count, std::int32_t colourChannel,
                    const ShortExpandedRow& row);

// expandShortRow sixteen pixels at a time (built for AVX2) and thirty-two
// (built for AVX-512), the same values: false with nothing filled when the
// texels between columns `lowest` and `highest` (which take in every left[i]
// and right[i]) are more than MostShortTexels; a row of the glow (a quarter
// of the screen's height) is 1080 texels at 7680 x 4320.
constexpr std::int32_t MostShortTexels = 4096;
bool expandShortRowSixteens(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                            const std::int16_t* fraction, std::int32_t count, std::int32_t lowest, std::int32_t highest,
                            std::int32_t colourChannel, const ShortExpandedRow& row);
bool expandShortRowThirtyTwos(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                              const std::int16_t* fraction, std::int32_t count, std::int32_t lowest,
                              std::int32_t highest, std::int32_t colourChannel, const ShortExpandedRow& row);

// composeShortPixel for the run's whole groups of sixteen pixels (built for
// AVX2) and of thirty-two (built for AVX-512): the same pixels. Each returns
// the number of pixels composed.
std::int32_t composeShortSixteens(const ShortRun& run);
std::int32_t composeShortThirtyTwos(const ShortRun& run);
