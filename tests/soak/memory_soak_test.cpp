// 100 000 headless frames of the real program under a repeating cycle of use
// (rings on, zoom to both ends, the sun, every planet and empty space clicked,
// the mouse flung far off screen, focus lost and regained, wheel bursts):
// resident memory after the last frame must be within 1 MB of what it was
// after frame 10 000. Measured, not timed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

#include "app/view_state.h"
#include "scene/motion.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

constexpr std::uint64_t Seed = 11;
constexpr std::int32_t ScreenWidth = 320;
constexpr std::int32_t ScreenHeight = 240;
constexpr const char* PlanetCount = "6";
constexpr std::int32_t TotalFrames = 100000;
constexpr std::int32_t BaselineFrame = 10000;
constexpr std::int32_t CycleFrames = 2000;  // every kind of use happens once per cycle
constexpr std::int64_t AllowedGrowthBytes = 1024 * 1024;
constexpr std::int32_t FarAway = 2000000000;  // pixels of motion in one frame

std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t sizePages = 0;
    std::int64_t residentPages = 0;
    statm >> sizePages >> residentPages;
    return residentPages * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

struct SoakCounts {
    std::int32_t frames = 0;
    std::int32_t framesWithRings = 0;
    std::int32_t sunSelections = 0;     // clicks that left the sun selected
    std::int32_t planetSelections = 0;  // clicks that left a planet selected
    std::int32_t clearedSelections = 0;
    std::int32_t framesAtMinZoom = 0;
    std::int32_t framesAtMaxZoom = 0;
    std::int32_t framesAtFarCorner = 0;  // mouse pinned at (width - 1, height - 1)
    std::int32_t framesAtOrigin = 0;     // mouse pinned at (0, 0)
    std::int64_t residentAtBaseline = 0;
    bool ended = false;
};

SoakCounts counts;

void frame(const ScriptedInput& input)
{
    if (counts.frames >= TotalFrames || counts.ended) return;
    counts.ended = stepFrame(input).ended;
    ++counts.frames;
    if (viewState.orbitRingsShown != 0) ++counts.framesWithRings;
    if (viewState.zoomScale == MinZoomScale) ++counts.framesAtMinZoom;
    if (viewState.zoomScale == MaxZoomScale) ++counts.framesAtMaxZoom;
    if (viewState.mouseX == ScreenWidth - 1 && viewState.mouseY == ScreenHeight - 1) ++counts.framesAtFarCorner;
    if (viewState.mouseX == 0 && viewState.mouseY == 0) ++counts.framesAtOrigin;
    if (counts.frames == BaselineFrame) counts.residentAtBaseline = residentBytes();
}

void frames(std::int32_t count, const ScriptedInput& input)
{
    for (std::int32_t i = 0; i < count; ++i) frame(input);
}

// Moves the mouse onto (x, y) and clicks there; counts what the click selected.
void clickAt(std::int32_t x, std::int32_t y)
{
    frame(mouseMotion(x - viewState.mouseX, y - viewState.mouseY));
    frames(2, leftButtonDown());
    frame(ScriptedInput{});
    if (viewState.selection == SunSelected) ++counts.sunSelections;
    else if (viewState.selection == NoSelection) ++counts.clearedSelections;
    else ++counts.planetSelections;
}

void pressAndReleaseO()
{
    frames(2, keysHeld({ScanO}));
    frame(ScriptedInput{});
}

void runCycle()
{
    const std::int32_t cycleStart = counts.frames;
    if (viewState.orbitRingsShown == 0) pressAndReleaseO();

    frames(40, keysHeld({ScanMinus}));
    clickAt(ScreenWidth / 2, ScreenHeight / 2);

    // Up to the largest scale with the sun selected (its highlight follows), and back.
    frame(wheelMotion(400.0));
    frames(4, keysHeld({ScanEquals}));
    frame(wheelMotion(-400.0));

    for (std::int32_t i = 0; i <= lastPlanetIndex; ++i) {
        const Planet& planet = planets[static_cast<std::size_t>(i)];
        if (planet.kind == EmptyOrbit) continue;
        // Where it will be next frame is a step away; its centre is well inside the box.
        const std::int32_t halfSide = planetDisplayedSide(planet.radius, viewState.zoomScale) / 2;
        clickAt(nearestInteger(planet.screenX) + halfSide, nearestInteger(planet.screenY) + halfSide);
    }

    frames(5, mouseMotion(FarAway, FarAway));
    frames(5, mouseMotion(-FarAway, -FarAway));
    frame(mouseMotion(ScreenWidth / 3, ScreenHeight / 3));

    // Away: keys, wheel and motion are not the program's.
    ScriptedInput away = keysHeld({ScanEquals, ScanO});
    away.foreground = false;
    away.wheel = 50.0;
    away.moveX = FarAway;
    frames(30, away);
    frames(2, ScriptedInput{});

    clickAt(0, 0);  // empty space at the smallest scale
    pressAndReleaseO();
    pressAndReleaseO();

    for (std::int32_t i = 0; i < 50; ++i) {
        frame(wheelMotion(7.5));
        frame(wheelMotion(-7.5));
    }
    frames(10, keysHeld({ScanEquals}));
    frames(10, keysHeld({ScanMinus}));
    frame(mouseMotion(ScreenWidth / 4, ScreenHeight / 3));
    frames(CycleFrames - (counts.frames - cycleStart), ScriptedInput{});
}

class MemorySoak : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startHeadlessScenario(headlessDesktop(ScreenWidth, ScreenHeight), Seed, {PlanetCount})); }
    void TearDown() override { endScenario(); }
};

TEST_F(MemorySoak, ResidentMemoryStaysFlatOverOneHundredThousandFrames)
{
    counts = SoakCounts{};
    pressAndReleaseO();
    while (counts.frames < TotalFrames && !counts.ended) runCycle();
    const std::int64_t residentAtEnd = residentBytes();

    std::printf("soak: %d frames; resident %lld bytes after frame %d, %lld bytes after the last (%+lld)\n",
                counts.frames, static_cast<long long>(counts.residentAtBaseline), BaselineFrame,
                static_cast<long long>(residentAtEnd), static_cast<long long>(residentAtEnd - counts.residentAtBaseline));
    std::printf("soak: selections sun %d, planet %d, cleared %d; frames with rings %d, at 0.2 %d, at 3.0 %d; "
                "mouse pinned at the far corner %d, at the origin %d\n",
                counts.sunSelections, counts.planetSelections, counts.clearedSelections, counts.framesWithRings,
                counts.framesAtMinZoom, counts.framesAtMaxZoom, counts.framesAtFarCorner, counts.framesAtOrigin);
    RecordProperty("residentAtFrame10000", std::to_string(counts.residentAtBaseline));
    RecordProperty("residentAtEnd", std::to_string(residentAtEnd));

    ASSERT_FALSE(counts.ended);
    ASSERT_EQ(counts.frames, TotalFrames);
    EXPECT_GT(counts.residentAtBaseline, 0);
    EXPECT_LE(residentAtEnd - counts.residentAtBaseline, AllowedGrowthBytes);
    EXPECT_GE(residentAtEnd - counts.residentAtBaseline, -AllowedGrowthBytes);

    // The run did what it says, every cycle.
    const std::int32_t cycles = TotalFrames / CycleFrames;
    EXPECT_GE(counts.sunSelections, cycles);
    EXPECT_GE(counts.planetSelections, cycles);
    EXPECT_GE(counts.clearedSelections, cycles);
    EXPECT_GT(counts.framesWithRings, TotalFrames * 9 / 10);
    EXPECT_GE(counts.framesAtMinZoom, cycles * 100);
    EXPECT_GE(counts.framesAtMaxZoom, cycles * 4);
    EXPECT_GE(counts.framesAtFarCorner, cycles * 5);
    EXPECT_GE(counts.framesAtOrigin, cycles * 5);
}

}  // namespace
