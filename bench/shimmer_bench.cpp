// One shimmer pass over the largest sun, beside the cost of its random draws
// alone, so the ratio shows what the filtering itself adds.
#include <benchmark/benchmark.h>

#include "imagery/noise.h"
#include "imagery/painter.h"
#include "imagery/shimmer.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/world.h"

namespace {

constexpr std::int32_t LargestSunSide = 282;
constexpr Color YellowSun = 0x0000C0FFu;

std::int64_t discPixelCount(std::int64_t radius)
{
    std::int64_t count = 0;
    for (std::int64_t dy = -radius; dy <= radius; ++dy) {
        for (std::int64_t dx = -radius; dx <= radius; ++dx) count += dx * dx + dy * dy <= radius * radius;
    }
    return count;
}

void SunShimmerPass282(benchmark::State& state)
{
    seedRandom(1);
    noiseTables.needsInit = 0;
    initNoiseTables();
    sun.size = LargestSunSide;
    createSprite(SunSprite, LargestSunSide, LargestSunSide);
    beginDrawingOnSprite(SunSprite);
    setDrawMode(DrawAllChannels);
    paintNoiseTexture(LargestSunSide / 2, YellowSun, GreenFromNoise, 1, 1, 1);
    endDrawing();
    for (auto _ : state) applySunShimmer();
    state.SetItemsProcessed(state.iterations() * discPixelCount(LargestSunSide / 2));
    releaseSprites();
    sun = Sun{};
}
BENCHMARK(SunShimmerPass282)->Unit(benchmark::kMillisecond);

// The two offset draws of every off-anchor pixel of the same disc, nothing else.
void ShimmerDrawsOnly282(benchmark::State& state)
{
    seedRandom(1);
    const std::int64_t drawingPixels = discPixelCount(LargestSunSide / 2) * 4 / 5;
    for (auto _ : state) {
        std::int32_t sum = 0;
        for (std::int64_t i = 0; i < drawingPixels; ++i) sum += randomUpTo(2) + randomUpTo(2);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * discPixelCount(LargestSunSide / 2));
}
BENCHMARK(ShimmerDrawsOnly282)->Unit(benchmark::kMillisecond);

}  // namespace
