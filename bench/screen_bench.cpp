// What the texture and text caches of the screen save, on the headless screen.
// Compare the figures of one run side by side: cached against rendered texts,
// unchanged against re-uploaded sprites.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/internal/screen_target.h"
#include "platform/internal/sprite_store.h"
#include "platform/sprites.h"
#include "platform/text.h"

namespace {

constexpr std::int32_t ScreenWidth = 1024;
constexpr std::int32_t ScreenHeight = 768;
constexpr SpriteSlot SunLikeSprite = 1000;
constexpr std::int32_t SunSide = 282;
constexpr std::int32_t BenchFont = 0;

bool openBenchScreen()
{
    selectHeadlessBackend(HeadlessSetup{});
    return openScreen(ScreenWidth, ScreenHeight) && loadFont(BenchFont, "Arial", 12, true) &&
           createSprite(SunLikeSprite, SunSide, SunSide);
}

// The first status line, the same every frame: the cache renders it once.
void BM_StatusTextCached(benchmark::State& state)
{
    if (!openBenchScreen()) state.SkipWithError("no headless screen");
    for (auto _ : state) screenDrawText(4, 0, "display: 1920x1080@32@60", BenchFont, OpaqueWhite);
    state.counters["glyph renders"] = static_cast<double>(textRenderCount());
    releasePlatform();
}
BENCHMARK(BM_StatusTextCached);

// A text that changes every time: glyphs rendered and a texture made each call.
void BM_StatusTextChanging(benchmark::State& state)
{
    if (!openBenchScreen()) state.SkipWithError("no headless screen");
    std::int64_t frame = 0;
    for (auto _ : state) screenDrawText(4, 0, "display: 1920x1080@32@" + formatInteger(++frame), BenchFont, OpaqueWhite);
    releasePlatform();
}
BENCHMARK(BM_StatusTextChanging);

// The sun's sprite shown without a change: no upload.
void BM_SpriteUnchanged(benchmark::State& state)
{
    if (!openBenchScreen()) state.SkipWithError("no headless screen");
    for (auto _ : state) displaySprite(SunLikeSprite, 100, 100);
    state.counters["uploads"] = static_cast<double>(textureUploadCount());
    releasePlatform();
}
BENCHMARK(BM_SpriteUnchanged);

// The sun's sprite changed before every display, as the shimmer does every second frame.
void BM_SpriteChangedEachTime(benchmark::State& state)
{
    if (!openBenchScreen()) state.SkipWithError("no headless screen");
    for (auto _ : state) {
        markSpriteChanged(SunLikeSprite);
        displaySprite(SunLikeSprite, 100, 100);
    }
    releasePlatform();
}
BENCHMARK(BM_SpriteChangedEachTime);

}  // namespace
