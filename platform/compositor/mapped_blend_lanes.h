#pragma once
// Inside the mapped blend only: its bilinear steps eight and sixteen pixels at
// a time (the upright glow over the backdrop, upright and turned sprites over
// the screen), built for AVX2 and AVX-512 in translation units of their own
// and taken only where the processor has them.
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
    const BackdropPixel* over = nullptr;   // the backdrop at the run's first pixel
    const std::uint32_t* under = nullptr;  // the pixels shown through it (blue low)
    std::uint32_t* shown = nullptr;        // where the run's pixels go
    ExpandedRow top;                       // the image row above the samples, from the run's first pixel
    ExpandedRow bottom;                    // and below them
    std::int32_t offset = 0;               // the run's first pixel within the expanded rows
    float fractionV = 0.0f;
    std::int32_t count = 0;                // pixels in the run
    const ColourBackdropPixel* colours = nullptr;  // the backdrop's coloured pixels
    // `under` is a row of one black pixel (a plain row of the pass): X k adds
    // nothing, so neither k nor X is worked out per pixel.
    bool underBlack = false;
    // An image of one colour channel (zeroChannelsOf): bit c set where image
    // channel c (red 0) is 0 throughout, the others the values of
    // `colourChannel`. AnyColours: any image.
    std::int32_t zeroChannels = AnyColours;
    std::int32_t colourChannel = 0;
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
std::int32_t applyBackdropSixteens(const BackdropPixel* over, const ColourBackdropPixel* colours,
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
