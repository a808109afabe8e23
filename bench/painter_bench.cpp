// The texture painter on whole worlds' textures, side by side in one run:
//
//   build/release/bench/painter_bench --benchmark_repetitions=7
//
// Two worlds at 1920 x 1080: the standard one (15 random planets with the
// haze 540 x 540, the planet textures and the sun) and 20 gas giants (the
// largest textures, and the sun and haze). Each is painted by the plain
// reference painter, by stb_perlin_fbm_noise3 over the same pixels with
// 6 octaves (a yardstick only), and by the row kernels on 1 thread (best
// instruction set, and scalar) and on 2, 4 and 8 threads. After the runs a
// table gives each median and its ratio to the reference and to stb.
#include <benchmark/benchmark.h>

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/view_state.h"
#include "bench/median_reporter.h"
#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/planets.h"
#include "world/sun.h"
#include "world/world.h"

namespace {

// Measures the texture painters on two fixed sets of jobs. worldTextures runs the world generator
// once per set and records every painting call as a TextureJob; paintWorld then replays those jobs
// through whichever painter it is given, while StbPerlin walks the same sizes into a plain buffer.
// The benchmarks share the global noiseTables and painterSettings, so each job loads its own
// tables and RowKernels puts the settings back. main runs everything through a MedianReporter,
// whose figures printRatios looks up by run name afterwards.
constexpr std::int32_t ScreenWidth = 1920;
constexpr std::int32_t ScreenHeight = 1080;
constexpr std::int32_t StarColumnsPerStar = 5;
constexpr std::int32_t HighestPlanetKind = EmptyOrbit;
constexpr std::int32_t HighestSunVariant = 1;
constexpr std::int32_t RandomKind = -1;
constexpr std::uint64_t WorldSeed = 2024;
constexpr SpriteSlot FirstCanvas = 2000;
constexpr std::int32_t HazeVariant = 2;
constexpr std::int32_t SunVariant = 1;
constexpr std::int32_t StbOctaves = 6;
constexpr float StbLacunarity = 2.0f;
constexpr float StbGain = 0.5f;

// One paintNoiseTexture call of a world, with the tables it painted from.
struct TextureJob {
    // The painted square is 2 * halfSide on a side, so sides are even and the job covers 4 *
    // halfSide * halfSide pixels.
    std::int32_t halfSide;
    Color base;
    std::int32_t mode;
    std::int32_t alphaArg;
    std::int32_t betaArg;
    std::int32_t variant;
    // Held by value: a later change to the global tables does not reach a recorded job.
    NoiseTables tables;
};

// The textures of a world in start-up order: haze, planets, sun.
std::vector<TextureJob> worldTextures(std::int32_t planetCount, std::int32_t kind)
{
    viewState.screenWidth = ScreenWidth;
    viewState.screenHeight = ScreenHeight;
    seedRandom(WorldSeed);
    // The first argument is the last slot's index, not a count: 15 planets pass 14. The second
    // comes to 1920 / 5 = 384.
    allocateWorldTables(planetCount - 1, ScreenWidth / StarColumnsPerStar);
    std::vector<TextureJob> jobs;
    initNoiseTables();
    // 1080 / 2 / 2 gives a half side of 270, hence the 540 x 540 haze.
    jobs.push_back({ScreenHeight / 2 / 2, TransparentBlack, GreyHaze, 0, 0, HazeVariant, noiseTables});
    for (std::int32_t i = 0; i <= lastPlanetIndex; ++i) {
        // Only the random world draws a kind here; a fixed kind takes nothing from the random
        // sequence at this step.
        const std::int32_t planetKind = kind == RandomKind ? randomUpTo(HighestPlanetKind) : kind;
        const PlanetTextureStyle style = generatePlanetRecord(planetKind, i);
        // The record is generated before this test, so an empty slot still goes through the
        // generator and merely adds no job. A world of 15 slots can therefore hold fewer than 15
        // planet textures.
        if (planetKind == EmptyOrbit) continue;
        const Planet& planet = planets[static_cast<std::size_t>(i)];
        // The halving is an integer division, so an odd sprite side loses one pixel: 7 becomes a
        // half side of 3 and a painted side of 6.
        jobs.push_back({planetSpriteSide(planet.radius) / 2, planet.color, style.channelMode, style.alphaArg,
                        style.betaArg, 0, noiseTables});
    }
    generateSunRecord(randomUpTo(HighestSunVariant));
    jobs.push_back({sun.size / 2, sun.color, GreenFromNoise, 1, 1, SunVariant, noiseTables});
    resetWorld();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const std::int32_t side = 2 * jobs[i].halfSide;
        createSprite(FirstCanvas + static_cast<SpriteSlot>(i), side, side);
    }
    return jobs;
}

const std::vector<TextureJob>& standardWorld()
{
    // Built on the first call and kept until the process ends. The benchmarks fetch their world
    // ahead of the timed loop, so generating it is not in the figures.
    static const std::vector<TextureJob> jobs = worldTextures(15, RandomKind);
    return jobs;
}

const std::vector<TextureJob>& gasGiantWorld()
{
    static const std::vector<TextureJob> jobs = worldTextures(20, GasGiant);
    return jobs;
}

const std::vector<TextureJob>& worldOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? standardWorld() : gasGiantWorld();
}

std::int64_t pixelCount(const std::vector<TextureJob>& jobs)
{
    std::int64_t pixels = 0;
    // The braces widen halfSide before the multiplication, so the product is worked out in 64
    // bits. The haze gives 4 * 270 * 270 = 291600, which is 540 * 540.
    for (const TextureJob& job : jobs) pixels += 4 * std::int64_t{job.halfSide} * job.halfSide;
    return pixels;
}

using Painter = void (*)(std::int32_t, Color, std::int32_t, std::int32_t, std::int32_t, std::int32_t);

void paintWorld(const std::vector<TextureJob>& jobs, Painter painter)
{
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const TextureJob& job = jobs[i];
        // Reloaded for every job, so each pass starts from the recorded tables whatever the
        // previous painting left in them. This copy is part of the timed work for both painters
        // run through here.
        noiseTables = job.tables;
        noiseTables.needsInit = 0;
        beginDrawingOnSprite(FirstCanvas + static_cast<SpriteSlot>(i));
        setDrawMode(DrawAllChannels);
        painter(job.halfSide, job.base, job.mode, job.alphaArg, job.betaArg, job.variant);
        endDrawing();
    }
}

void setCounters(benchmark::State& state, const std::vector<TextureJob>& jobs)
{
    // A plain counter without a rate flag: it shows the pixels of one pass, not a total over the
    // iterations.
    state.counters["pixels"] = static_cast<double>(pixelCount(jobs));
}

void Reference(benchmark::State& state)
{
    const std::vector<TextureJob>& jobs = worldOf(state);
    for (auto _ : state) paintWorld(jobs, paintNoiseTextureReference);
    setCounters(state, jobs);
}

// The same pixel count through stb's fractal noise, 6 octaves, into a buffer.
void StbPerlin(benchmark::State& state)
{
    const std::vector<TextureJob>& jobs = worldOf(state);
    // Declared outside the timed loop so its capacity carries over; once the largest texture has
    // been reached, resize allocates no more.
    std::vector<Color> pixels;
    for (auto _ : state) {
        for (const TextureJob& job : jobs) {
            const std::int32_t side = 2 * job.halfSide;
            pixels.resize(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
            for (std::int32_t y = 0; y < side; ++y) {
                for (std::int32_t x = 0; x < side; ++x) {
                    // Both coordinates run from 0 to just under 1, whatever the side: the last
                    // column of the haze is 539 / 540.
                    const float value =
                        stb_perlin_fbm_noise3(static_cast<float>(x) / side, static_cast<float>(y) / side, 0.0f,
                                              StbLacunarity, StbGain, StbOctaves);
                    pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(side) + static_cast<std::size_t>(x)] =
                        noiseChannelColor(job.mode, noiseChannelValue(value), job.base);
                }
            }
            // Nothing else reads the buffer, so without this the compiler could drop the work
            // being timed.
            benchmark::DoNotOptimize(pixels.data());
        }
    }
    setCounters(state, jobs);
}

// Arguments: world, instruction set, threads.
void RowKernels(benchmark::State& state)
{
    const std::vector<TextureJob>& jobs = worldOf(state);
    const auto isa = static_cast<NoiseIsa>(state.range(1));
    // Tested before painterSettings is touched, so leaving early has nothing to restore.
    if (!noiseIsaSupported(isa)) {
        state.SkipWithError("instruction set not on this processor");
        return;
    }
    painterSettings.isa = isa;
    painterSettings.threads = static_cast<std::int32_t>(state.range(2));
    for (auto _ : state) paintWorld(jobs, paintNoiseTexture);
    // The settings are global; going back to the defaults keeps this run's choice out of whatever
    // runs next.
    painterSettings = PainterSettings{};
    setCounters(state, jobs);
}

constexpr std::int64_t Standard = 0;
constexpr std::int64_t GasGiants = 1;

void worlds(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("world")->Arg(Standard)->Arg(GasGiants);
}

void kernelChoices(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"world", "isa", "threads"});
    const auto best = static_cast<std::int64_t>(bestNoiseIsa());
    const auto scalar = static_cast<std::int64_t>(NoiseIsa::Scalar);
    for (std::int64_t world : {Standard, GasGiants}) {
        // Where the best set is itself scalar, this repeats the one-thread entry of the loop below
        // under the same name, and the reporter keeps a single median for it.
        benchmark->Args({world, scalar, 1});
        for (std::int64_t threads : {1, 2, 4, 8}) benchmark->Args({world, best, threads});
    }
}

// Wall time is needed because the main thread's CPU time leaves out work done on other threads. It
// also adds "/real_time" to the run names, which nameOf and kernelName spell out.
BENCHMARK(Reference)->Apply(worlds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StbPerlin)->Apply(worlds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RowKernels)->Apply(kernelChoices)->Unit(benchmark::kMillisecond)->UseRealTime();

// Must match the library's run name exactly, as in "Reference/world:0/real_time"; otherwise the
// lookup yields 0 and the table drops the row.
std::string nameOf(const char* family, std::int64_t world)
{
    return std::string(family) + "/world:" + std::to_string(world) + "/real_time";
}

// Arguments appear in the order and under the names kernelChoices gives them, with the instruction
// set as its enum number.
std::string kernelName(std::int64_t world, NoiseIsa isa, std::int64_t threads)
{
    return "RowKernels/world:" + std::to_string(world) + "/isa:" + std::to_string(static_cast<std::int32_t>(isa)) +
           "/threads:" + std::to_string(threads) + "/real_time";
}

void printRatios(const MedianReporter& reporter)
{
    const auto find = [&](const std::string& name) { return reporter.find(name); };
    std::printf("\nMedians (ms) and ratios; %s is the best instruction set here\n", noiseIsaName(bestNoiseIsa()));
    std::printf("%-10s %-24s %10s %14s %10s\n", "world", "painter", "median", "reference/it", "stb/it");
    for (std::int64_t world : {Standard, GasGiants}) {
        const char* label = world == Standard ? "standard" : "gas giants";
        const double reference = find(nameOf("Reference", world));
        const double stb = find(nameOf("StbPerlin", world));
        struct Row {
            std::string title;
            double median;
        };
        std::vector<Row> rows = {{"reference", reference}, {"stb_perlin (yardstick)", stb}};
        rows.push_back({"ours scalar, 1 thread", find(kernelName(world, NoiseIsa::Scalar, 1))});
        for (std::int64_t threads : {1, 2, 4, 8}) {
            rows.push_back({std::string("ours ") + noiseIsaName(bestNoiseIsa()) + ", " + std::to_string(threads) +
                                (threads == 1 ? " thread" : " threads"),
                            find(kernelName(world, bestNoiseIsa(), threads))});
        }
        for (const Row& row : rows) {
            // Leaves out benchmarks that did not run, for instance under a filter, and keeps the
            // divisions below from dividing by zero.
            if (row.median <= 0.0) continue;
            // Ratios above 1 mean faster than the yardstick: a reference of 120 ms against a
            // median of 30 ms prints 4.00x. If the reference itself did not run, its column shows
            // 0.00x.
            std::printf("%-10s %-24s %10.3f %13.2fx %9.2fx\n", label, row.title.c_str(), row.median,
                        reference / row.median, stb / row.median);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so anything left over is a
    // mistake and ends the program before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, which is what fills the reporter's medians.
    printRatios(reporter);
    benchmark::Shutdown();
    // The canvases are created once per world and reused by each benchmark, so they are released
    // only here.
    releaseSprites();
    return 0;
}
