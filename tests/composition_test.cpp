// Whole frames of real headless runs against the reference compositor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "app/view_state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/random.h"
#include "scene/selection.h"
#include "tests/support/reference_compositor.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

constexpr std::int32_t FramesToHoldMinusToMin = 30;   // 1.0 - 27 x 0.03 < 0.2
constexpr std::int32_t FramesToHoldEqualsToMax = 70;  // 1.0 + 67 x 0.03 > 3.0

constexpr double ScreenMargin = 20.0;        // a chosen planet keeps this far inside the screen
constexpr double PanelClearance = 120.0;     // ... and this far above the bottom, clear of the info panel
constexpr double SunClearance = 10.0;        // ... and this far outside the sun's box

// The biggest planet whose square lies wholly on the screen, clear of the sun
// and the info panel; -1 if none.
std::int32_t visiblePlanet()
{
    std::int32_t best = -1;
    const double sunHalf = sun.size / 2 * viewState.zoomScale + SunClearance;
    for (std::int32_t i = 0; i <= lastPlanetIndex; ++i) {
        const Planet& planet = planets[static_cast<std::size_t>(i)];
        if (planet.kind == EmptyOrbit) continue;
        const double side = planet.radius * viewState.zoomScale * 2.0;
        if (planet.screenX < ScreenMargin || planet.screenY < ScreenMargin ||
            planet.screenX + side > viewState.screenWidth - ScreenMargin ||
            planet.screenY + side > viewState.screenHeight - PanelClearance)
            continue;
        const double fromCentreX = planet.screenX + side / 2 - viewState.screenWidth / 2.0;
        const double fromCentreY = planet.screenY + side / 2 - viewState.screenHeight / 2.0;
        if (std::abs(fromCentreX) < sunHalf + side && std::abs(fromCentreY) < sunHalf + side) continue;
        if (best < 0 || planet.radius > planets[static_cast<std::size_t>(best)].radius) best = i;
    }
    return best;
}

ScriptedInput moveTo(std::int32_t x, std::int32_t y)
{
    ScriptedInput input;
    input.moveX = x - mouseReading().x;
    input.moveY = y - mouseReading().y;
    return input;
}

ScriptedInput button(bool down)
{
    ScriptedInput input;
    input.leftButton = down;
    return input;
}

void click()
{
    stepFrame(button(true));
    stepFrame(button(false));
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
    const std::int32_t index = visiblePlanet();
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
// No orbit reaches the sun's disc, so the biggest planet is moved onto it to
// show that planets are drawn over the sun.
void planetInFrontOfSun()
{
    Planet* biggest = nullptr;
    for (Planet& planet : planets)
        if (planet.kind != EmptyOrbit && (biggest == nullptr || planet.radius > biggest->radius)) biggest = &planet;
    ASSERT_NE(biggest, nullptr);
    biggest->orbitRadius = sun.size / 4;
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
    const std::int32_t index = visiblePlanet();
    ASSERT_GE(index, 0);
    moveOverPlanet(index);
    stepFrame(ScriptedInput{});
    const Planet& planet = planets[static_cast<std::size_t>(index)];
    ASSERT_GT(viewState.mouseX, planet.screenX);
    ASSERT_GT(viewState.mouseY, planet.screenY);
    ASSERT_LT(viewState.mouseX, planet.screenX + 2 * planet.radius);
    ASSERT_LT(viewState.mouseY, planet.screenY + 2 * planet.radius);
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
};

void PrintTo(const CompositionCase& c, std::ostream* out) { *out << c.name; }

// How close one drawing path must come to the reference.
struct Limits {
    double minWithin1 = 0.0;  // fraction of pixels within 1 in every channel
    double minWithin3 = 0.0;  // fraction within 3
    std::int32_t maxDifference = 255;
};
struct PathTolerance {
    const char* path;
    Limits wholeFrame;      // every pixel, in place
    Limits awayFromBodies;  // off the planets' squares and the sun's box (bodyPixelMask), in place
    // On the bodies: at most this many pixels 16 or more off their best match
    // within one pixel (a path that places them exactly needs no such allowance).
    std::int64_t (*bodyPixelsFarOff)(const CompositionCase& c);
};

constexpr std::int32_t FarOffDifference = 16;  // the histogram's last bin

// The CPU compositor (the headless screen, and desktops whose GL runs on the
// CPU): within 1 on 99.9 % of the pixels and within 3 everywhere, bodies placed
// exactly. Worst figures over the cases below: whole frame within 1 0.99975,
// max 3 (one pixel); away from the bodies within 1 0.999998, max 2.
constexpr PathTolerance CompositorPath{
    "compositor",
    {0.999, 1.0, 3},
    {0.999, 1.0, 3},
    [](const CompositionCase&) { return std::int64_t{0}; },
};

// SDL's software renderer (headless with forceRendererScreen). It places float
// rectangles to the whole pixel, stretches and turns with sampling of its own
// and blends in 8 bits at every layer. Worst figures over the cases below:
// whole frame within 1 0.169, within 3 0.968; away from the bodies within 1
// 0.254, within 3 0.9907, max 7; on the bodies the counts in the table.
constexpr PathTolerance SoftwareRendererPath{
    "software renderer",
    {0.16, 0.965, 255},
    {0.25, 0.99, 7},
    [](const CompositionCase& c) { return c.softwareBodyPixelsFarOff * 5 / 4 + 10; },
};

void expectWithin(const DifferenceHistogram& histogram, const Limits& limits, const char* what)
{
    EXPECT_GE(histogram.fractionWithin1(), limits.minWithin1) << what << ": " << describeHistogram(histogram);
    EXPECT_GE(histogram.fractionWithin3(), limits.minWithin3) << what << ": " << describeHistogram(histogram);
    EXPECT_LE(histogram.maxDifference, limits.maxDifference) << what << ": " << describeHistogram(histogram);
}

// Compares the last frame of the running scenario with the reference under `tolerance`.
void compareWithReference(const CompositionCase& c, const PathTolerance& tolerance)
{
    FrameImage screenPass;
    ASSERT_TRUE(readLastScreenPass(screenPass));
    const FrameImage reference = composeReferenceFrame(screenPass);
    const FrameImage frame = lastFrame();
    ASSERT_EQ(frame.width, reference.width);
    ASSERT_EQ(frame.height, reference.height);

    const std::vector<bool> bodies = bodyPixelMask();
    const DifferenceHistogram whole = compareFrames(frame, reference);
    const DifferenceHistogram away = compareFramesMasked(frame, reference, bodies, false);
    const DifferenceHistogram shifted = compareFramesShifted(frame, reference, bodies, true, 1);
    std::printf("[ %s | %s ] whole   %s\n", tolerance.path, c.name, describeHistogram(whole).c_str());
    std::printf("[ %s | %s ] away    %s\n", tolerance.path, c.name, describeHistogram(away).c_str());
    std::printf("[ %s | %s ] shifted %s\n", tolerance.path, c.name, describeHistogram(shifted).c_str());
    ::testing::Test::RecordProperty("whole", describeHistogram(whole));
    ::testing::Test::RecordProperty("away", describeHistogram(away));
    ::testing::Test::RecordProperty("bodiesShifted", describeHistogram(shifted));
    expectWithin(whole, tolerance.wholeFrame, "whole frame");
    expectWithin(away, tolerance.awayFromBodies, "away from the bodies");
    const std::int64_t bodyPixelsFarOff = shifted.pixels[DifferenceHistogram::BinCount - 1];
    EXPECT_LE(bodyPixelsFarOff, tolerance.bodyPixelsFarOff(c))
        << "bodies' pixels " << FarOffDifference << " or more off within one pixel: " << describeHistogram(shifted);

    if (const char* folder = std::getenv("TIVORRA_COMPOSITION_DUMP")) {
        const std::string stem = std::string(folder) + "/" + c.name;
        writeFramePpm(frame, stem + "_frame.ppm");
        writeFramePpm(reference, stem + "_reference.ppm");
        writeFramePpm(differencePicture(frame, reference), stem + "_difference.ppm");
    }
}

class Composition : public ::testing::TestWithParam<CompositionCase> {
protected:
    void TearDown() override { endScenario(); }
};

void runAndCompare(const CompositionCase& c, const PathTolerance& tolerance)
{
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(c.width, c.height), c.seed, {c.planetCount}));
    keepScreenPasses(true);
    c.script();
    if (::testing::Test::HasFatalFailure()) return;
    compareWithReference(c, tolerance);
}

TEST_P(Composition, ComposedFrameMatchesReference)
{
    runAndCompare(GetParam(), CompositorPath);
}

TEST_P(Composition, RendererFrameMatchesReference)
{
    forceRendererScreen(true);
    runAndCompare(GetParam(), SoftwareRendererPath);
    forceRendererScreen(false);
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

// The same comparison on a real X display: the screen the program chooses by
// itself (composed, where GL is llvmpipe) and SDL's GL renderer forced by the
// test hook. Needs a display and TIVORRA_DESKTOP_COMPOSITION=1, which
// tests/e2e/desktop_composition_e2e.sh sets under its own Xvfb; a desktop with a
// real GPU would choose GL and draw with other roundings.
struct DesktopCase {
    const char* name;
    std::uint64_t seed;
    double zoomScale;
    bool ringsShown;
    bool sunSelected;
};

const DesktopCase DesktopCases[] = {
    {"Plain", 7, 1.0, false, false},
    {"ZoomedOut", 3, MinZoomScale, true, false},
    {"ZoomedInSunSelected", 5, MaxZoomScale, false, true},
};

void PrintTo(const DesktopCase& c, std::ostream* out) { *out << c.name; }

// SDL's GL renderer on Xvfb's llvmpipe (8 bits at every layer), measured over
// the desktop cases: whole frame within 1 0.99890, within 3 1.0, max 2; away
// from the bodies within 1 0.99903; no body pixel 16 or more off.
constexpr PathTolerance GlRendererPath{
    "GL renderer",
    {0.998, 1.0, 3},
    {0.998, 1.0, 3},
    [](const CompositionCase&) { return std::int64_t{0}; },
};

class DesktopComposition : public ::testing::TestWithParam<DesktopCase> {
protected:
    void TearDown() override
    {
        resetProgramState();
        forceRendererScreen(false);
    }
};

void runOnDesktop(const DesktopCase& desktop, bool rendererForced, const PathTolerance& tolerance)
{
    const char* wanted = std::getenv("TIVORRA_DESKTOP_COMPOSITION");
    if (std::getenv("DISPLAY") == nullptr || wanted == nullptr || std::string(wanted) != "1")
        GTEST_SKIP() << "needs an X display and TIVORRA_DESKTOP_COMPOSITION=1";
    forceRendererScreen(rendererForced);
    seedRandom(desktop.seed);
    const char* arguments[] = {"tivorra", "15"};
    ASSERT_EQ(startUp(2, arguments), 0);
    ASSERT_EQ(screenComposed(), !rendererForced) << rendererName();
    keepScreenPasses(true);
    runFrame();
    viewState.zoomScale = desktop.zoomScale;
    viewState.zoomChanged = 1;
    viewState.orbitRingsShown = desktop.ringsShown ? 1 : 0;
    if (desktop.sunSelected) selectAt(viewState.mouseX - CursorHalfSize, viewState.mouseY - CursorHalfSize);
    for (std::int32_t i = 0; i < 3; ++i) runFrame();
    const CompositionCase named{desktop.name, 0, 0, desktop.seed, "15", nullptr, 0};
    compareWithReference(named, tolerance);
}

TEST_P(DesktopComposition, ChosenScreenMatchesReference) { runOnDesktop(GetParam(), false, CompositorPath); }

TEST_P(DesktopComposition, GlRendererMatchesReference) { runOnDesktop(GetParam(), true, GlRendererPath); }

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopComposition, ::testing::ValuesIn(DesktopCases),
                         [](const ::testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Scenarios, Composition, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<CompositionCase>& info) { return std::string(info.param.name); });

}  // namespace
