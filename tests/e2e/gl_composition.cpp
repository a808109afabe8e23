// Whole frames of the desktop backend against the reference compositor, at the
// size of the display it runs on, on both screens: the one the program chooses
// by itself (under Xvfb, whose GL is Mesa's llvmpipe, the CPU compositor on the
// window's surface) and SDL's opengl renderer, forced by the test hook. Run by
// gl_composition.sh under Xvfb; skipped where there is no display, or where
// the screen is not the one the case expects (a desktop with a real GPU).
//
// Input comes from the display here, so each case sets the view, the mouse
// position and the selection itself between frames, as the frame loop would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "app/frame_loop.h"
#include "app/view_state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "scene/selection.h"
#include "tests/support/composition_check.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

void frames(std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) runFrame();
}

// A zoom change as the frame loop makes it: the next frame's rescale resizes.
void zoomTo(double zoomScale)
{
    viewState.zoomScale = zoomScale;
    viewState.zoomChanged = 1;
    frames(2);
}

// The mouse at (x, y) and a click there, taken between frames like a release.
void clickAt(std::int32_t x, std::int32_t y)
{
    setMousePosition(x, y);
    frames(1);
    selectAt(viewState.mouseX - CursorHalfSize, viewState.mouseY - CursorHalfSize);
    frames(1);
}

// The centre of planetClearOfSunAndPanel(); false if there is none.
bool clearPlanetCentre(std::int32_t& index, std::int32_t& x, std::int32_t& y)
{
    index = planetClearOfSunAndPanel();
    if (index < 0) return false;
    const Planet& planet = planets[static_cast<std::size_t>(index)];
    const double half = planet.radius * viewState.zoomScale;
    x = static_cast<std::int32_t>(planet.screenX + half);
    y = static_cast<std::int32_t>(planet.screenY + half);
    return true;
}

void plain() { frames(3); }
void zoomedOut() { zoomTo(MinZoomScale); }
void zoomedIn() { zoomTo(MaxZoomScale); }
void sunSelected()
{
    clickAt(viewState.screenWidth / 2, viewState.screenHeight / 2);
    ASSERT_EQ(viewState.selection, SunSelected);
}
void planetSelectedWithRings()
{
    viewState.orbitRingsShown = 1;
    frames(2);
    std::int32_t index = 0, x = 0, y = 0;
    ASSERT_TRUE(clearPlanetCentre(index, x, y));
    clickAt(x, y);
    ASSERT_EQ(viewState.selection, index);
}
void selectionCleared()
{
    planetSelectedWithRings();
    if (::testing::Test::HasFatalFailure()) return;
    clickAt(viewState.screenWidth - 3, 3);
    ASSERT_EQ(viewState.selection, NoSelection);
}
void planetInFrontOfSun()
{
    ASSERT_TRUE(moveBiggestPlanetOntoSun());
    frames(2);
}
void cursorOverPlanet()
{
    frames(2);
    std::int32_t index = 0, x = 0, y = 0;
    ASSERT_TRUE(clearPlanetCentre(index, x, y));
    setMousePosition(x, y);
    frames(1);
}

struct GlCase {
    const char* name;
    std::uint64_t seed;
    const char* planetCount;
    void (*script)();
};

void PrintTo(const GlCase& c, std::ostream* out) { *out << c.name; }

const GlCase Cases[] = {
    {"Plain", 7, "15", plain},
    {"ZoomedOut", 3, "20", zoomedOut},
    {"ZoomedIn", 5, "8", zoomedIn},
    {"SunSelected", 17, "15", sunSelected},
    {"PlanetSelectedRingsOn", 19, "15", planetSelectedWithRings},
    {"SelectionCleared", 23, "15", selectionCleared},
    {"CursorOverPlanet", 29, "15", cursorOverPlanet},
    {"PlanetInFrontOfSun", 37, "15", planetInFrontOfSun},
};

// SDL's opengl renderer on llvmpipe. Worst figures over the cases at 1023 x 767
// and 1920 x 1080: whole frame within 1 0.9914 (the sun's highlight ring),
// max 3; away from the bodies within 1 0.9989, max 2.
CompositionTolerance glTolerance()
{
    CompositionTolerance tolerance;
    tolerance.path = "opengl";
    tolerance.wholeFrame = {0.99, 1.0, 3};
    tolerance.awayFromBodies = {0.998, 1.0, 2};
    tolerance.maxBodyPixelsFarOff = 0;
    return tolerance;
}

class GlComposition : public ::testing::TestWithParam<GlCase> {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display";
    }
    void TearDown() override
    {
        endScenario();
        forceRendererScreen(false);
    }
};

void runOnDesktop(const GlCase& c, const char* expectedScreen, const CompositionTolerance& tolerance)
{
    ASSERT_EQ(startUpOnDesktop(c.seed, {c.planetCount}), 0);
    ASSERT_NE(std::strlen(rendererName()), 0u) << "no screen opened on the display";
    if (std::strcmp(rendererName(), expectedScreen) != 0) GTEST_SKIP() << "screen is " << rendererName();
    keepScreenPasses(true);
    c.script();
    if (::testing::Test::HasFatalFailure()) return;
    const std::string name = std::string(c.name) + "_" + std::to_string(viewState.screenWidth) + "x" +
                             std::to_string(viewState.screenHeight);
    expectFrameMatchesReference(name.c_str(), tolerance);
}

TEST_P(GlComposition, FrameMatchesReference)
{
    forceRendererScreen(true);
    runOnDesktop(GetParam(), "opengl", glTolerance());
}

TEST_P(GlComposition, ChosenScreenFrameMatchesReference)
{
    runOnDesktop(GetParam(), "compositor", compositorTolerance());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, GlComposition, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<GlCase>& info) { return std::string(info.param.name); });

}  // namespace
