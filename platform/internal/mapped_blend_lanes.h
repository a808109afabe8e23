#pragma once
// Inside the mapped blend only: its upright bilinear glow-over-backdrop step
// eight pixels at a time, built for AVX2 in a translation unit of its own and
// taken only where the processor has it.
#include <cstddef>
#include <cstdint>

#include "platform/internal/mapped_blend.h"

// One image row's texels at a run of columns, as floats: for each pixel of
// the run, the four channels (Colour layout order) of the texel left of its
// sample and of the one right of it. Worked out once per image row and
// shared by the screen rows that sample it.
constexpr std::int32_t ExpandedSides = 2;
constexpr std::int32_t ExpandedChannels = 4;
struct ExpandedRow {
    float* values = nullptr;  // [side][channel][pixel], `stride` pixels per channel
    std::int32_t stride = 0;
    float* at(std::int32_t side, std::int32_t channel) const
    {
        return values + static_cast<std::size_t>(side * ExpandedChannels + channel) * stride;
    }
};

// Fills `row` from one image row for `count` pixels whose samples lie
// between texel columns left[i] and right[i].
void expandRow(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right, std::int32_t count,
               const ExpandedRow& row);

// One screen row's run of an upright image's samples over the kept backdrop.
struct UprightRun {
    const BackdropPixel* over = nullptr;   // the backdrop at the run's first pixel
    const std::uint32_t* under = nullptr;  // the pixels shown through it (blue low)
    std::uint32_t* shown = nullptr;        // where the run's pixels go
    ExpandedRow top;                       // the image row above the samples, from the run's first pixel
    ExpandedRow bottom;                    // and below them
    std::int32_t offset = 0;               // the run's first pixel within the expanded rows
    const float* fractionU = nullptr;      // per pixel, from the run's first
    float fractionV = 0.0f;
    std::int32_t count = 0;                // pixels in the run
};

// True where the processor runs the eight-lane step and it is allowed.
bool uprightEightsAvailable();
// Tests only, between frames: false keeps to the four-lane step everywhere.
void allowUprightEights(bool allowed);

// Composes the run's leading groups of eight pixels, stopping before a group
// that holds a coloured backdrop pixel or fewer than eight: the same floats in
// the same order as the four-lane step, so the same pixels. Returns the number
// of pixels composed (a multiple of eight).
std::int32_t composeUprightEights(const UprightRun& run);
