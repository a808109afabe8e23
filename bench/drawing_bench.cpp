// Drawing hot paths: the filtered disc of the sun's shimmer and the row spans of
// the texture painter on sprites, and orbit rings on the (headless) screen.
// Compare the figures of one run side by side.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/display.h"
#include "platform/drawing.h"
#include "platform/sprites.h"

namespace {

constexpr SpriteSlot BenchSprite = 1000;
constexpr std::int32_t SunSide = 282;
constexpr std::int32_t HazeSide = 540;

// Reads a neighbour like the shimmer does, without the random draws.
Color neighbourFilter(std::int32_t x, std::int32_t y, Color, Color target)
{
    return ((x + y) & 1) == 0 ? readPoint(x + 1, y) : target;
}

std::int64_t filteredPixels = 0;

Color countingFilter(std::int32_t, std::int32_t, Color, Color target)
{
    ++filteredPixels;
    return target;
}

void filterSunDisc(PixelFilter filter)
{
    beginDrawingOnSprite(BenchSprite);
    setDrawMode(DrawFilter);
    setPixelFilter(filter);
    drawCircle(SunSide / 2, SunSide / 2, SunSide / 2);
    endDrawing();
}

void FilteredDisc(benchmark::State& state)
{
    createSprite(BenchSprite, SunSide, SunSide);
    filteredPixels = 0;
    filterSunDisc(countingFilter);
    for (auto _ : state) filterSunDisc(neighbourFilter);
    state.SetItemsProcessed(state.iterations() * filteredPixels);
    releaseSprites();
}
BENCHMARK(FilteredDisc)->Unit(benchmark::kMicrosecond);

void PaintedSpans(benchmark::State& state)
{
    createSprite(BenchSprite, HazeSide, HazeSide);
    std::vector<Color> row(HazeSide);
    for (std::int32_t x = 0; x < HazeSide; ++x) row[x] = 0x19000000u + static_cast<Color>(x) * 0x010101u;
    for (auto _ : state) {
        beginDrawingOnSprite(BenchSprite);
        setDrawMode(DrawAllChannels);
        for (std::int32_t y = 0; y < HazeSide; ++y) plotSpan(0, y, row.data(), HazeSide);
        endDrawing();
        benchmark::DoNotOptimize(spriteImage(BenchSprite)->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * HazeSide * HazeSide);
    releaseSprites();
}
BENCHMARK(PaintedSpans)->Unit(benchmark::kMicrosecond);

// The same painting one plot call per pixel, for comparison with the spans.
void PaintedPlots(benchmark::State& state)
{
    createSprite(BenchSprite, HazeSide, HazeSide);
    for (auto _ : state) {
        beginDrawingOnSprite(BenchSprite);
        setDrawMode(DrawAllChannels);
        for (std::int32_t y = 0; y < HazeSide; ++y) {
            for (std::int32_t x = 0; x < HazeSide; ++x) {
                setFrontColor(0x19000000u + static_cast<Color>(x) * 0x010101u);
                plot(x, y);
            }
        }
        endDrawing();
        benchmark::DoNotOptimize(spriteImage(BenchSprite)->pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * HazeSide * HazeSide);
    releaseSprites();
}
BENCHMARK(PaintedPlots)->Unit(benchmark::kMicrosecond);

constexpr std::int32_t ScreenWidth = 1920;
constexpr std::int32_t ScreenHeight = 1080;

// One ring outline per iteration on the headless 1920 x 1080 screen:
// arguments are the centre's y and the radius. A ring of radius 20000 whose top
// arc crosses the screen should cost about what its visible points cost.
void ScreenRing(benchmark::State& state)
{
    selectHeadlessBackend(HeadlessSetup{});
    if (!initScreenService() || !openWindow("drawing bench", ScreenWidth, ScreenHeight) ||
        !openScreen(ScreenWidth, ScreenHeight)) {
        state.SkipWithError("no headless screen");
        return;
    }
    const auto centreY = static_cast<std::int32_t>(state.range(0));
    const auto radius = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        beginDrawingOnScreen();
        setDrawMode(DrawOutline);
        setFrontColor(0x00FFFFFFu);
        drawCircle(ScreenWidth / 2, centreY, radius);
        endDrawing();
    }
    releasePlatform();
}
BENCHMARK(ScreenRing)
    ->Args({ScreenHeight / 2, 500})            // whole ring on screen, about 2800 points
    ->Args({20000 + ScreenHeight / 2, 20000})  // top arc across the screen, about 1920 points
    ->Args({ScreenHeight / 2, 20000})          // encloses the screen: nothing visible
    ->Unit(benchmark::kMicrosecond);

}  // namespace
