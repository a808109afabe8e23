#pragma once
// The sun's seething surface: random one-pixel colour jumps off a fixed lattice.
#include <cstdint>

#include "platform/color.h"

// One pass over the disc of SunSprite, in place.
void applySunShimmer();

// The per-pixel filter of that pass.
Color sunShimmerFilter(std::int32_t x, std::int32_t y, Color sourceColor, Color targetColor);
