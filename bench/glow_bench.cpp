// The glow composed over the kept haze, one thread, a whole 3840 x 2160
// screen: what a frame of the zoom at 4K costs where the glow covers the
// screen. The backdrop is grey noise with a few coloured specks, the glow a
// radial gradient a quarter of the screen's height shown stretched as the
// zoom shows it (4 to 12 screen pixels a texel), the pass black with as many
// stars as the program's (a fifth of the width). Arguments: the magnification
// in quarters (16 = zoom 1.0), the widest steps that may be taken (16, 8 or
// 4 pixels: AVX-512, AVX2 or neither, where the processor has them),
// whether the pass's rows that hold nothing but black are told (as the
// compositor tells them) or read, and whether the glow is the yellow sun's
// (red and green alike, blue 0, as the program paints it; its steps work
// one channel out for the three) or of three colours of its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/compositor/mapped_blend.h"
#include "platform/compositor/mapped_blend_lanes.h"

namespace {

constexpr std::int32_t Width = 3840;
constexpr std::int32_t Height = 2160;
constexpr std::int32_t GlowSide = Height / 4;

struct GlowScene {
    std::vector<std::uint16_t> greys;  // the backdrop's two planes
    std::vector<std::uint16_t> keeps;
    std::vector<ColourBackdropPixel> colours;
    std::vector<std::uint32_t> colourRows;  // each row's first coloured pixel
    std::vector<std::uint32_t> glow;
    std::vector<std::uint32_t> yellowGlow;
    std::vector<std::uint32_t> pass;
    std::vector<std::uint16_t> starRows;  // per tile, the rows holding a star
    std::vector<std::uint16_t> noRows;
    std::vector<std::uint32_t> blackRow;
    std::vector<std::uint32_t> target;
};

constexpr std::int32_t TilesX = (Width + UnderRowsTile - 1) / UnderRowsTile;

std::uint32_t nextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

GlowScene makeScene()
{
    GlowScene scene;
    std::uint32_t state = 7;
    const std::size_t pixels = static_cast<std::size_t>(Width) * Height;
    scene.greys.resize(pixels);
    scene.keeps.resize(pixels);
    const auto keepPixel = [&](std::size_t i, const BackdropPixel& pixel) {
        scene.greys[i] = pixel.grey;
        scene.keeps[i] = pixel.keep;
    };
    scene.pass.assign(pixels, 0xFF000000u);
    scene.target.assign(pixels, 0);
    for (std::size_t i = 0; i < pixels; ++i) {
        if (i % Width == 0) scene.colourRows.push_back(static_cast<std::uint32_t>(scene.colours.size()));
        const std::uint32_t r = nextRandom(state);
        if (r % 100 == 0) {  // one pixel in a hundred a coloured speck
            const std::size_t index = scene.colours.size() - scene.colourRows.back();
            scene.colours.push_back({static_cast<std::uint16_t>(r % 4000), static_cast<std::uint16_t>(r % 3000),
                                     static_cast<std::uint16_t>(r % 5000), static_cast<std::uint16_t>(20000 + r % 9000)});
            keepPixel(i, colouredBackdropPixel(index));
        } else {
            keepPixel(i, {static_cast<std::uint16_t>(r % 3000), static_cast<std::uint16_t>(22000 + r % 10000)});
        }
    }
    const std::size_t tiles = static_cast<std::size_t>(TilesX) * ((Height + UnderRowsTile - 1) / UnderRowsTile);
    scene.starRows.assign(tiles, 0);
    scene.noRows.assign(tiles, 0);
    scene.blackRow.assign(Width, 0xFF000000u);
    for (std::int32_t star = 0; star < Width / 5; ++star) {
        const auto x = static_cast<std::int32_t>(nextRandom(state) % Width);
        const auto y = static_cast<std::int32_t>(nextRandom(state) % Height);
        scene.pass[static_cast<std::size_t>(y) * Width + x] = 0xFFFFFFFFu;
        scene.starRows[static_cast<std::size_t>(y / UnderRowsTile) * TilesX + x / UnderRowsTile] |=
            static_cast<std::uint16_t>(1u << (y % UnderRowsTile));
    }
    scene.glow.resize(static_cast<std::size_t>(GlowSide) * GlowSide);
    scene.yellowGlow.resize(scene.glow.size());
    const double centre = GlowSide / 2.0;
    for (std::int32_t y = 0; y < GlowSide; ++y)
        for (std::int32_t x = 0; x < GlowSide; ++x) {
            const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre) / centre;
            const double left = distance < 1.0 ? 1.0 - distance : 0.0;
            const auto level = [&](double top) { return static_cast<std::uint32_t>(std::lround(top * left)); };
            scene.glow[static_cast<std::size_t>(y) * GlowSide + x] =
                level(255) | level(220) << 8 | level(140) << 16 | level(68) << 24;
            scene.yellowGlow[static_cast<std::size_t>(y) * GlowSide + x] = level(255) | level(255) << 8 | level(68) << 24;
        }
    return scene;
}

void GlowOverHaze(benchmark::State& state)
{
    static const GlowScene scene = makeScene();
    std::vector<std::uint32_t> target = scene.target;
    const double shownSide = GlowSide * static_cast<double>(state.range(0)) / 4.0;
    const double scale = GlowSide / shownSide;
    // Upright, centred on the screen: (u, v) = ((X - left) s, (Y - top) s).
    const double left = (Width - shownSide) / 2.0;
    const double top = (Height - shownSide) / 2.0;
    const double toSource[6] = {scale, 0.0, -left * scale, 0.0, scale, -top * scale};
    const std::vector<std::uint32_t>& glow = state.range(3) != 0 ? scene.yellowGlow : scene.glow;
    const StraightImage image{glow.data(), GlowSide, GlowSide, colourShapeOf(glow.data(), glow.size())};
    const BackdropView view{{scene.greys.data(), scene.keeps.data()}, Width, scene.colours.data(), scene.colourRows.data()};
    allowEightLaneSteps(state.range(1) >= 8);
    allowSixteenLaneSteps(state.range(1) >= 16);
    UnderPixels under{scene.pass.data(), Width};
    if (state.range(2) != 0) under = {scene.pass.data(), Width, {scene.starRows.data(), scene.noRows.data()}, TilesX,
                                      scene.blackRow.data()};
    for (auto _ : state) {
        applyBackdropWithImage(view, image, toSource, true, under, 0, 0, Width, Height, target.data(), Width);
        benchmark::DoNotOptimize(target.data());
    }
    allowEightLaneSteps(true);
    allowSixteenLaneSteps(true);
    state.SetItemsProcessed(state.iterations() * Width * Height);
}

}  // namespace

BENCHMARK(GlowOverHaze)
    ->ArgNames({"quarters", "widest", "plain", "yellow"})
    ->Args({16, 16, 0, 0})
    ->Args({16, 16, 1, 0})
    ->Args({16, 16, 1, 1})
    ->Args({32, 16, 0, 0})
    ->Args({32, 16, 1, 0})
    ->Args({32, 16, 1, 1})
    ->Args({48, 16, 0, 0})
    ->Args({48, 16, 1, 0})
    ->Args({48, 16, 1, 1})
    ->Args({32, 8, 1, 0})
    ->Args({32, 8, 1, 1})
    ->Args({32, 4, 0, 0})
    ->Args({32, 4, 1, 1})
    ->Unit(benchmark::kMillisecond);

namespace {
// The same over a box small enough to stay in the caches: the steps' own cost.
void GlowOverHazeCached(benchmark::State& state)
{
    static const GlowScene scene = makeScene();
    std::vector<std::uint32_t> target = scene.target;
    const double shownSide = GlowSide * 8.0;
    const double scale = GlowSide / shownSide;
    const double left = (Width - shownSide) / 2.0;
    const double top = (Height - shownSide) / 2.0;
    const double toSource[6] = {scale, 0.0, -left * scale, 0.0, scale, -top * scale};
    const StraightImage image{scene.glow.data(), GlowSide, GlowSide, ColourShape{}};
    const BackdropView view{{scene.greys.data(), scene.keeps.data()}, Width, scene.colours.data(), scene.colourRows.data()};
    for (auto _ : state) {
        applyBackdropWithImage(view, image, toSource, true, UnderPixels{scene.pass.data(), Width}, 1000, 1000, 1512, 1128,
                               target.data(), Width);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 128);
}
}  // namespace
BENCHMARK(GlowOverHazeCached)->Unit(benchmark::kMicrosecond);
