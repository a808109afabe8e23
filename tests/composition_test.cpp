// Whole frames of real headless runs against the reference compositor.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "app/view_state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "tests/support/composition_check.h"
#include "tests/support/reference_compositor.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

constexpr std::int32_t FramesToHoldMinusToMin = 30;   // 1.0 - 27 x 0.03 < 0.2
constexpr std::int32_t FramesToHoldEqualsToMax = 70;  // 1.0 + 67 x 0.03 > 3.0

ScriptedInput moveTo(std::int32_t x, std::int32_t y)
{
    ScriptedInput input;
    input.moveX = x - mouseReading().x;
    input.moveY = y - mouseReading().y;
    return input;
}

void click()
{
    stepFrame(leftButtonDown());
    stepFrame(ScriptedInput{});
}

void moveOverPlanet(std::int32_t index)
{
    const Planet& planet = planets[static_cast<std::size_t>(index)];
    const double half = planet.radius * viewState.zoomScale;
    stepFrame(moveTo(static_cast<std::int32_t>(planet.screenX + half), static_cast<std::int32_t>(planet.screenY + half)));
}

void plain() { stepFrames(3, ScriptedInput{}); }
void zoomedOut()
{
    stepFrames(FramesToHoldMinusToMin, keysHeld({ScanMinus}));
    stepFrame(ScriptedInput{});
    ASSERT_EQ(viewState.zoomScale, MinZoomScale);
}
void zoomedIn()
{
    stepFrames(FramesToHoldEqualsToMax, keysHeld({ScanEquals}));
    stepFrame(ScriptedInput{});
    ASSERT_EQ(viewState.zoomScale, MaxZoomScale);
}
void ringsOn()
{
    stepFrame(keysHeld({ScanO}));
    stepFrames(2, ScriptedInput{});
    ASSERT_EQ(viewState.orbitRingsShown, 1);
}
void sunSelected()
{
    stepFrame(ScriptedInput{});
    click();
    stepFrame(ScriptedInput{});
    ASSERT_EQ(viewState.selection, SunSelected);
}
void planetSelected()
{
    stepFrames(2, ScriptedInput{});
    const std::int32_t index = planetClearOfSunAndPanel();
    ASSERT_GE(index, 0);
    moveOverPlanet(index);
    click();
    stepFrame(ScriptedInput{});
    ASSERT_EQ(viewState.selection, index);
}
void selectionCleared()
{
    planetSelected();
    if (::testing::Test::HasFatalFailure()) return;
    stepFrame(moveTo(viewState.screenWidth - 3, 3));
    click();
    stepFrame(ScriptedInput{});
    ASSERT_EQ(viewState.selection, NoSelection);
}
void planetInFrontOfSun()
{
    ASSERT_TRUE(moveBiggestPlanetOntoSun());
    stepFrames(2, ScriptedInput{});
}
void sunSelectedZoomedIn()
{
    stepFrames(FramesToHoldEqualsToMax / 2, keysHeld({ScanEquals}));
    click();
    stepFrame(ScriptedInput{});
    ASSERT_EQ(viewState.selection, SunSelected);
}
void planetSelectedZoomedOutWithRings()
{
    stepFrames(FramesToHoldMinusToMin / 2, keysHeld({ScanMinus}));
    ringsOn();
    if (!::testing::Test::HasFatalFailure()) planetSelected();
}
void cursorOverPlanet()
{
    stepFrames(2, ScriptedInput{});
    const std::int32_t index = planetClearOfSunAndPanel();
    ASSERT_GE(index, 0);
    moveOverPlanet(index);
    stepFrame(ScriptedInput{});
    const Planet& planet = planets[static_cast<std::size_t>(index)];
    ASSERT_GT(viewState.mouseX, planet.screenX);
    ASSERT_GT(viewState.mouseY, planet.screenY);
    ASSERT_LT(viewState.mouseX, planet.screenX + 2 * planet.radius);
    ASSERT_LT(viewState.mouseY, planet.screenY + 2 * planet.radius);
}

// The zoom's own frames: the first whose scale changes, one while it keeps
// changing, the first after it stopped, and the one after a burst of wheel
// notches (several in one frame, then none).
void zoomStarts() { stepFrames(2, ScriptedInput{}); stepFrame(keysHeld({ScanEquals})); }
void zoomRuns() { stepFrames(2, ScriptedInput{}); stepFrames(6, keysHeld({ScanMinus})); }
void zoomStops()
{
    stepFrames(2, ScriptedInput{});
    stepFrames(6, keysHeld({ScanEquals}));
    stepFrame(ScriptedInput{});
}
void wheelBurst()
{
    stepFrames(2, ScriptedInput{});
    constexpr double NotchesInOneFrame = 10.0;
    stepFrame(wheelMotion(NotchesInOneFrame));
    stepFrame(wheelMotion(-NotchesInOneFrame / 2));
    stepFrame(ScriptedInput{});
}

struct CompositionCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    std::uint64_t seed;
    const char* planetCount;
    void (*script)();
    // Measured on the software renderer: pixels of the bodies 16 or more off
    // their best match within one pixel of the reference.
    std::int64_t softwareBodyPixelsFarOff;
};

const CompositionCase Cases[] = {
    {"Plain", 800, 600, 7, "15", plain, 90},
    {"OddSize", 801, 601, 11, "15", plain, 199},
    {"ZoomedOut", 1023, 767, 3, "20", zoomedOut, 281},
    {"ZoomedIn", 800, 600, 5, "8", zoomedIn, 0},
    {"RingsOn", 1023, 767, 13, "15", ringsOn, 90},
    {"SunSelected", 800, 600, 17, "15", sunSelected, 0},
    {"SunSelectedZoomedIn", 801, 601, 17, "15", sunSelectedZoomedIn, 6},
    {"PlanetSelected", 1023, 767, 19, "15", planetSelected, 47},
    {"PlanetSelectedZoomedOutRingsOn", 801, 601, 31, "20", planetSelectedZoomedOutWithRings, 547},
    {"SelectionCleared", 800, 600, 23, "15", selectionCleared, 111},
    {"CursorOverPlanet", 801, 601, 29, "15", cursorOverPlanet, 67},
    {"PlanetInFrontOfSun", 800, 600, 37, "15", planetInFrontOfSun, 127},
    {"ZoomStarts", 1023, 767, 43, "15", zoomStarts, 1119},
    {"ZoomRuns", 1023, 767, 47, "15", zoomRuns, 841},
    {"ZoomStops", 1023, 767, 53, "15", zoomStops, 921},
    {"WheelBurst", 1023, 767, 59, "15", wheelBurst, 903},
    {"ZoomStarts4K", 3840, 2160, 43, "15", zoomStarts, 1321},
    {"ZoomRuns4K", 3840, 2160, 47, "15", zoomRuns, 1697},
    {"ZoomStops4K", 3840, 2160, 53, "15", zoomStops, 1501},
    {"WheelBurst4K", 3840, 2160, 59, "15", wheelBurst, 1255},
};

void PrintTo(const CompositionCase& c, std::ostream* out) { *out << c.name; }

// SDL's software renderer (the headless backend forced onto the renderer by
// forceRendererScreen). It places float
// rectangles to the whole pixel, stretches and turns with sampling of its own
// and blends in 8 bits at every layer. Worst figures over the cases above:
// whole frame within 1 0.169, within 3 0.968; away from the bodies within 1
// 0.254, within 3 0.9907, max 7; on the bodies the counts in the table, which
// the limit exceeds by a quarter and 10 pixels.
CompositionTolerance softwareRendererTolerance(const CompositionCase& c)
{
    CompositionTolerance tolerance;
    tolerance.path = "software renderer";
    tolerance.wholeFrame = {0.16, 0.965, 255};
    tolerance.awayFromBodies = {0.25, 0.99, 7};
    tolerance.maxBodyPixelsFarOff = c.softwareBodyPixelsFarOff * 5 / 4 + 10;
    return tolerance;
}

// The tolerance of the path the headless backend draws with (by its renderer's
// name); a path without one of its own fails rather than borrowing another's.
bool headlessPathTolerance(const CompositionCase& c, CompositionTolerance& tolerance)
{
    if (std::strcmp(rendererName(), "software") == 0) {
        tolerance = softwareRendererTolerance(c);
        return true;
    }
    if (std::strcmp(rendererName(), "compositor") == 0) {
        tolerance = compositorTolerance();
        return true;
    }
    return false;
}

class Composition : public ::testing::TestWithParam<CompositionCase> {
protected:
    void TearDown() override { endScenario(); }
};

void runAndCompare(const CompositionCase& c)
{
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(c.width, c.height), c.seed, {c.planetCount}));
    keepScreenPasses(true);
    c.script();
    if (::testing::Test::HasFatalFailure()) return;
    CompositionTolerance tolerance;
    ASSERT_TRUE(headlessPathTolerance(c, tolerance)) << "no tolerance for the path \"" << rendererName() << "\"";
    expectFrameMatchesReference(c.name, tolerance);
}

// The headless screen as it is: the CPU compositor.
TEST_P(Composition, FrameMatchesReference) { runAndCompare(GetParam()); }

// SDL's software renderer, which the test hook still gives the headless backend.
TEST_P(Composition, RendererFrameMatchesReference)
{
    forceRendererScreen(true);
    runAndCompare(GetParam());
    forceRendererScreen(false);
}

// A haze with many coloured specks (4.9 % of its texels: the backdrop keeps
// those pixels apart), zoomed in so the glow covers the screen. The
// compositor only: SDL's software renderer is far outside its tolerance
// away from the bodies at this size (within 1 on 17.5 %).
class SpeckledHaze : public ::testing::Test {
protected:
    void TearDown() override { endScenario(); }
};

TEST_F(SpeckledHaze, ZoomedInFrameMatchesReference)
{
    runAndCompare({"ZoomedInSpeckledHaze", 1920, 1080, 5, "8", zoomedIn, 0});
}

// The kept screen pass: off until enabled, the frames unchanged by it, and
// nothing of the sprites in it.
class ScreenPassSeam : public ::testing::Test {
protected:
    void TearDown() override { endScenario(); }
};

TEST_F(ScreenPassSeam, KeepsTheScreenBeforeTheSpritesWithoutChangingTheFrame)
{
    constexpr std::uint64_t Seed = 41;
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"6"}));
    stepFrames(2, ScriptedInput{});
    FrameImage pass;
    EXPECT_FALSE(readLastScreenPass(pass));
    const FrameImage without = lastFrame();
    endScenario();

    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"6"}));
    keepScreenPasses(true);
    stepFrames(2, ScriptedInput{});
    EXPECT_EQ(lastFrame().pixels, without.pixels);
    ASSERT_TRUE(readLastScreenPass(pass));
    ASSERT_EQ(pass.width, 640);
    ASSERT_EQ(pass.height, 480);
    // Under the cursor's crossing (the mouse starts at the centre, over the
    // sun) the pass is still black; the frame shows the cursor's white.
    EXPECT_EQ(pass.at(320, 240), 0xFF000000u);
    EXPECT_EQ(without.at(320, 240), 0xFFFFFFFFu);
    // The haze covers the frame; the pass is black but for stars and texts.
    std::int64_t blackInPass = 0;
    std::int64_t blackInFrame = 0;
    for (std::size_t i = 0; i < pass.pixels.size(); ++i) {
        blackInPass += pass.pixels[i] == 0xFF000000u;
        blackInFrame += without.pixels[i] == 0xFF000000u;
    }
    EXPECT_GT(blackInPass, static_cast<std::int64_t>(pass.pixels.size()) * 95 / 100);
    EXPECT_LT(blackInFrame, static_cast<std::int64_t>(pass.pixels.size()) * 50 / 100);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Composition, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<CompositionCase>& info) { return std::string(info.param.name); });

}  // namespace
