#pragma once
// Fills a square of the current drawing target with a fractal-noise pattern.
#include <cstdint>

#include "platform/color.h"

// Which channel the noise drives.
enum NoiseChannel : std::int32_t {
    RedFromNoise = 0,
    GreenFromNoise = 1,
    BlueFromNoise = 2,
    GreyHaze = 3,  // (c, c, c, 25), base colour unused
};

// Paints (0,0)..(2*halfSide-1, 2*halfSide-1) of the current target, which must be
// at least that large and in all-channels mode. noiseVariant 1 or 2: amplitude
// divisor drawn per pixel from 1.00..1.10 and frequency multiplier 2; otherwise
// alphaArg and betaArg.
void paintNoiseTexture(std::int32_t halfSide, Color baseColor, std::int32_t channelMode, std::int32_t alphaArg,
                       std::int32_t betaArg, std::int32_t noiseVariant);
