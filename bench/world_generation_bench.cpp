// A whole world generated the way start-up does it, without a screen: stars,
// haze, planets from slot 0 outward, sun. 15 and 20 random planets, and 20
// gas giants (the largest sprites) for the worst case. Compare the figures of
// one run side by side.
#include <benchmark/benchmark.h>

#include "app/view_state.h"
#include "imagery/haze.h"
#include "imagery/noise.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/planets.h"
#include "world/starfield.h"
#include "world/sun.h"
#include "world/world.h"

namespace {

constexpr std::int32_t ScreenWidth = 1920;
constexpr std::int32_t ScreenHeight = 1080;
constexpr std::int32_t StarColumnsPerStar = 5;
constexpr std::int32_t HighestPlanetKind = EmptyOrbit;  // kinds 0..8 drawn uniformly
constexpr std::int32_t HighestSunVariant = 1;
constexpr std::int32_t RandomKind = -1;
constexpr std::uint64_t WorldSeed = 2024;

void generateWorld(std::int32_t planetCount, std::int32_t kind)
{
    allocateWorldTables(planetCount - 1, ScreenWidth / StarColumnsPerStar);
    noiseTables.needsInit = 1;
    for (std::int32_t i = 0; i <= lastStarIndex; ++i) generateBackgroundStar(i);
    generateHaze();
    for (std::int32_t i = 0; i <= lastPlanetIndex; ++i) {
        generatePlanet(kind == RandomKind ? randomUpTo(HighestPlanetKind) : kind, i);
    }
    generateSun(randomUpTo(HighestSunVariant));
}

// Arguments: planet count, kind (RandomKind: drawn per slot as at start-up).
void WholeWorld(benchmark::State& state)
{
    viewState.screenWidth = ScreenWidth;
    viewState.screenHeight = ScreenHeight;
    const auto planetCount = static_cast<std::int32_t>(state.range(0));
    const auto kind = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        seedRandom(WorldSeed);  // the same world every iteration
        generateWorld(planetCount, kind);
        benchmark::DoNotOptimize(sun.size);
    }
    releaseSprites();
    resetWorld();
}

BENCHMARK(WholeWorld)
    ->ArgNames({"planets", "kind"})
    ->Args({15, RandomKind})
    ->Args({20, RandomKind})
    ->Args({20, GasGiant})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
