// Gradient noise and the texture painter, single thread. Read the figures of one
// run side by side: a painted pixel should cost about six noise evaluations.
#include <benchmark/benchmark.h>

#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"

namespace {

constexpr SpriteSlot BenchSprite = 0;
constexpr std::int32_t PlanetSide = 408;  // the largest planet sprite
constexpr std::int32_t HazeSide = 540;    // half of a 1080-line screen
constexpr Color PlanetBase = 0x00406080u;
// Texture coordinates of a painted row: 0 up to 1, stepped like a 408 sprite.
constexpr std::int32_t PointCycle = PlanetSide;

void seedBenchTables()
{
    seedRandom(1);
    noiseTables.needsInit = 0;
    initNoiseTables();
}

void Noise3(benchmark::State& state)
{
    seedBenchTables();
    std::int32_t step = 0;
    for (auto _ : state) {
        const double point[3] = {static_cast<double>(step) / PointCycle, 0.37, 0.0};
        benchmark::DoNotOptimize(noise3(point));
        step = step + 1 == PointCycle ? 0 : step + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Noise3);

void FractalNoise3SixOctaves(benchmark::State& state)
{
    seedBenchTables();
    std::int32_t step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            fractalNoise3(static_cast<double>(step) / PointCycle, 0.37, 0.0, 1.05, 2.0, NoiseTextureOctaves));
        step = step + 1 == PointCycle ? 0 : step + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FractalNoise3SixOctaves);

void paintSquare(benchmark::State& state, std::int32_t side, Color base, std::int32_t mode, std::int32_t alphaArg,
                 std::int32_t betaArg, std::int32_t variant)
{
    seedBenchTables();
    createSprite(BenchSprite, side, side);
    for (auto _ : state) {
        beginDrawingOnSprite(BenchSprite);
        setDrawMode(DrawAllChannels);
        paintNoiseTexture(side / 2, base, mode, alphaArg, betaArg, variant);
        endDrawing();
        benchmark::DoNotOptimize(spriteImage(BenchSprite)->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
    releaseSprites();
}

// A rock planet's parameters: blue from noise, amplitude divisor 2, frequency 6.
void PaintPlanet408(benchmark::State& state) { paintSquare(state, PlanetSide, PlanetBase, BlueFromNoise, 2, 6, 0); }
BENCHMARK(PaintPlanet408)->Unit(benchmark::kMillisecond);

void PaintHaze540(benchmark::State& state) { paintSquare(state, HazeSide, 0, GreyHaze, 0, 0, 2); }
BENCHMARK(PaintHaze540)->Unit(benchmark::kMillisecond);

}  // namespace
