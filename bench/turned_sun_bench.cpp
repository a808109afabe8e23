// The turned sun blended over the screen, one thread, as a frame of the zoom
// draws it on a 1920 x 1080 screen: a textured disc on a clear square, turned
// and magnified. Arguments: the magnification in quarters (4 = as painted,
// 8 = the zoom at 2), and the widest step that may be taken (1, 8 or 16 pixels).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/compositor/mapped_blend.h"
#include "platform/compositor/mapped_blend_lanes.h"

namespace {

constexpr std::int32_t Width = 1920;
constexpr std::int32_t Height = 1080;
constexpr std::int32_t SunSide = 218;
constexpr double Turn = 0.3;

std::uint32_t nextRandom(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A noisy opaque disc with a soft rim, clear outside it, as the sun is painted.
std::vector<std::uint32_t> sunImage()
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(SunSide) * SunSide);
    std::uint32_t state = 11;
    const double centre = SunSide / 2.0;
    for (std::int32_t y = 0; y < SunSide; ++y)
        for (std::int32_t x = 0; x < SunSide; ++x) {
            const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            const double cover = std::clamp(centre - 2.0 - distance, 0.0, 1.0);
            const std::uint32_t r = nextRandom(state);
            const auto alpha = static_cast<std::uint32_t>(std::lround(255.0 * cover));
            pixels[static_cast<std::size_t>(y) * SunSide + x] = (200 + r % 56) | (120 + r % 100) << 8 | (r % 40) << 16 | alpha << 24;
        }
    return pixels;
}

void TurnedSun(benchmark::State& state)
{
    static const std::vector<std::uint32_t> sun = sunImage();
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(Width) * Height, 0xFF202020u);
    const double magnification = static_cast<double>(state.range(0)) / 4.0;
    // (u, v) from the screen's centre, turned back and shrunk into the image.
    const double c = std::cos(Turn) / magnification;
    const double s = std::sin(Turn) / magnification;
    const double cx = Width / 2.0;
    const double cy = Height / 2.0;
    const double half = SunSide / 2.0;
    const double toSource[6] = {c, s, half - c * cx - s * cy, -s, c, half + s * cx - c * cy};
    const double reach = half * magnification * (std::cos(Turn) + std::sin(Turn));
    const auto x0 = static_cast<std::int32_t>(std::max(0.0, std::floor(cx - reach)));
    const auto x1 = static_cast<std::int32_t>(std::min<double>(Width, std::ceil(cx + reach)));
    const auto y0 = static_cast<std::int32_t>(std::max(0.0, std::floor(cy - reach)));
    const auto y1 = static_cast<std::int32_t>(std::min<double>(Height, std::ceil(cy + reach)));
    const StraightImage image{sun.data(), SunSide, SunSide, ColourShape{}};
    allowEightLaneSteps(state.range(1) >= 8);
    allowSixteenLaneSteps(state.range(1) >= 16);
    for (auto _ : state) {
        blendMappedImage(image, toSource, true, x0, y0, x1, y1, screen.data(), Width);
        benchmark::DoNotOptimize(screen.data());
    }
    allowEightLaneSteps(true);
    allowSixteenLaneSteps(true);
    state.SetItemsProcessed(state.iterations() * (x1 - x0) * (y1 - y0));
}

}  // namespace

BENCHMARK(TurnedSun)
    ->ArgNames({"quarters", "lanes"})
    ->ArgsProduct({{4, 8}, {1, 8, 16}})
    ->Unit(benchmark::kMicrosecond);
