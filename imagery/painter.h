#pragma once
// Fills a square of the current drawing target with a fractal-noise pattern.
#include <cstdint>

#include "imagery/noise_rows.h"
#include "platform/color.h"

// Which channel the noise drives.
enum NoiseChannel : std::int32_t {
    RedFromNoise = 0,
    GreenFromNoise = 1,
    BlueFromNoise = 2,
    GreyHaze = 3,  // (c, c, c, 25), base colour unused
};

// Octaves of every painted texture.
constexpr std::int32_t NoiseTextureOctaves = 6;

// Channel value c of a fractal sum: (value + 1) / 2 * 255 truncated, at most
// 255, with no lower bound.
std::int32_t noiseChannelValue(double fractalValue);

// Pixel for channel value c, composed by wrapping addition (composeColor), so
// a negative c borrows from the channels above it. Modes outside 0..3 paint
// as GreyHaze.
Color noiseChannelColor(std::int32_t channelMode, std::int32_t channelValue, Color baseColor);

// Pixel (x, y) of a side x side texture with the given amplitude divisor and
// frequency multiplier; depends only on the noise tables and its arguments.
Color noiseTexturePixel(std::int32_t x, std::int32_t y, std::int32_t side, std::int32_t channelMode,
                        Color baseColor, double amplitudeDivisor, double frequencyMultiplier);

// Paints (0,0)..(2*halfSide-1, 2*halfSide-1) of the current target, which must be
// at least that large and in all-channels mode. noiseVariant 1 or 2: amplitude
// divisor drawn per pixel from 1.00..1.10 and frequency multiplier 2; otherwise
// alphaArg and betaArg. Rows top to bottom, each left to right, so the
// per-pixel random draws come in that order; a pending seeding (needsInit)
// happens at the first noise evaluation, after the first pixel's draw.
// Rows are painted by the row kernels, in bands across painterSettings.threads
// threads; the per-pixel draws are all made first, in that order, so the
// stream and the picture are those of paintNoiseTextureReference.
void paintNoiseTexture(std::int32_t halfSide, Color baseColor, std::int32_t channelMode, std::int32_t alphaArg,
                       std::int32_t betaArg, std::int32_t noiseVariant);

// The same texture pixel by pixel through noiseTexturePixel on one thread:
// the plain form the fast painter is checked and measured against.
void paintNoiseTextureReference(std::int32_t halfSide, Color baseColor, std::int32_t channelMode,
                                std::int32_t alphaArg, std::int32_t betaArg, std::int32_t noiseVariant);

// Threads beyond this gain little and risk preemption on shared machines.
constexpr std::int32_t MaxPainterThreads = 8;

// The processor count, at most MaxPainterThreads.
std::int32_t defaultPainterThreads();

// How paintNoiseTexture works; every choice paints the same bits.
struct PainterSettings {
    NoiseIsa isa = bestNoiseIsa();
    std::int32_t threads = defaultPainterThreads();
};
extern PainterSettings painterSettings;
