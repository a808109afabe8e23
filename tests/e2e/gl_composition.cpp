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
#include <vector>

#include "app/frame_loop.h"
#include "app/view_state.h"
#include "platform/display.h"
#include "platform/compositor/composed_screen.h"
#include "platform/input.h"
#include "platform/x11/x11_shm_surface.h"
#include "scene/selection.h"
#include "tests/support/composition_check.h"
#include "tests/support/scenario.h"
#include "world/world.h"

// Last: Xlib's macros (None, Bool) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// What the X server shows at the top-left of its screen (the program's
// window, under Xvfb without a window manager, 32 bits a pixel), in Color layout.
bool readDisplayedScreen(std::int32_t width, std::int32_t height, FrameImage& frame)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    const bool read = image != nullptr && image->bits_per_pixel == 32;
    if (read) copyBlueLowRows(image->data, image->bytes_per_line, width, height, frame);
    if (image != nullptr) XDestroyImage(image);
    XCloseDisplay(display);
    return read;
}

// The composed screen sends its frames to the X server without waiting for
// it, strip by strip: once the server has copied them, the window shows
// exactly the frame composed last.
TEST_P(GlComposition, ChosenScreenShowsTheFrameItComposed)
{
    const GlCase& c = GetParam();
    ASSERT_EQ(startUpOnDesktop(c.seed, {c.planetCount}), 0);
    if (std::strcmp(rendererName(), "compositor") != 0) GTEST_SKIP() << "screen is " << rendererName();
    c.script();
    if (::testing::Test::HasFatalFailure()) return;
    waitForX11ShmCopies();
    FrameImage composed;
    FrameImage shown;
    ASSERT_TRUE(readPresentedFrame(composed));
    ASSERT_TRUE(readDisplayedScreen(composed.width, composed.height, shown));
    std::size_t differing = 0;
    std::size_t first = 0;
    for (std::size_t p = 0; p < composed.pixels.size(); ++p)
        if (composed.pixels[p] != shown.pixels[p] && differing++ == 0) first = p;
    EXPECT_EQ(differing, 0u) << "first at x " << first % composed.width << " y " << first / composed.width;

    // The server answers for a whole window strip by strip, top to bottom.
    const SDL_Rect whole{0, 0, composed.width, composed.height};
    putX11ShmSurface(&whole, 1);
    std::vector<std::int32_t> freed;
    do freed.push_back(waitForX11ShmRows());
    while (freed.back() < composed.height && freed.size() < 1000);
    constexpr std::int32_t StripRows = 128;
    ASSERT_EQ(freed.size(), static_cast<std::size_t>((composed.height + StripRows - 1) / StripRows));
    for (std::size_t i = 0; i + 1 < freed.size(); ++i) EXPECT_EQ(freed[i], StripRows * static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(freed.back(), composed.height);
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
