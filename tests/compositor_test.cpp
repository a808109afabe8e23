// The CPU compositor: frames redrawn only where they changed equal frames
// composed whole, the backdrop stands for the sprites it holds, filtering is
// of straight colour and alpha, and the choice of screen by what the display
// offers GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

#include "app/view_state.h"
#include "platform/display.h"
#include "platform/internal/compositor.h"
#include "platform/internal/sprite_store.h"
#include "platform/internal/x11_connection.h"
#include "platform/sprites.h"
#include "tests/support/scenario.h"

namespace {

// Odd, and not a whole number of damage tiles, so edge tiles are partial.
constexpr std::int32_t ScreenWidth = 331;
constexpr std::int32_t ScreenHeight = 247;
constexpr std::uint64_t Seed = 9;

// Idle frames, the cursor wandering, zoom keys and the wheel, the rings on and
// off, the sun selected and a click into empty space: every kind of change.
void runScript()
{
    stepFrames(6, ScriptedInput{});
    for (std::int32_t i = 0; i < 5; ++i) stepFrame(mouseMotion(7, -3));
    stepFrames(4, keysHeld({ScanMinus}));
    stepFrames(3, ScriptedInput{});
    stepFrame(wheelMotion(20.0));
    stepFrames(2, ScriptedInput{});
    stepFrame(keysHeld({ScanO}));
    stepFrames(3, ScriptedInput{});
    stepFrame(mouseMotion(-35, 15));  // back near the centre, over the sun
    stepFrame(leftButtonDown());
    stepFrames(4, ScriptedInput{});
    stepFrames(3, keysHeld({ScanEquals}));
    stepFrames(2, ScriptedInput{});
    stepFrame(mouseMotion(-150, -110));  // the top-left corner, empty space
    stepFrame(leftButtonDown());
    stepFrames(3, ScriptedInput{});
    stepFrame(keysHeld({ScanO}));
    stepFrames(4, ScriptedInput{});
}

std::vector<FrameImage> scriptedFrames(const CompositorChecks& checks)
{
    setCompositorChecks(checks);
    FrameRecorder recorder;
    EXPECT_TRUE(startHeadlessScenario(headlessDesktop(ScreenWidth, ScreenHeight), Seed, {"6"}, &recorder));
    runScript();
    endScenario();
    setCompositorChecks(CompositorChecks{});
    return recorder.frames;
}

std::int32_t largestChannelDifference(const FrameImage& a, const FrameImage& b)
{
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const auto first = static_cast<std::int32_t>((a.pixels[i] >> shift) & 255u);
            const auto second = static_cast<std::int32_t>((b.pixels[i] >> shift) & 255u);
            largest = std::max(largest, std::abs(first - second));
        }
    return largest;
}

TEST(CompositorDamage, RedrawingOnlyTheDamageGivesTheWholeFrames)
{
    const std::vector<FrameImage> damaged = scriptedFrames(CompositorChecks{});
    const std::vector<FrameImage> whole = scriptedFrames(CompositorChecks{true, false});
    ASSERT_EQ(damaged.size(), whole.size());
    ASSERT_GT(damaged.size(), 50u);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        std::size_t differing = 0;
        std::size_t first = 0;
        for (std::size_t p = 0; p < damaged[i].pixels.size(); ++p)
            if (damaged[i].pixels[p] != whole[i].pixels[p] && differing++ == 0) first = p;
        ASSERT_EQ(differing, 0u) << "frame " << i << ", first at x " << first % ScreenWidth << " y " << first / ScreenWidth;
    }
}

TEST(CompositorDamage, AnIdleFrameComposesOnlyWhatMoved)
{
    constexpr std::int32_t Width = 960;
    constexpr std::int32_t Height = 600;
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(Width, Height), Seed, {"6"}));
    stepFrames(10, ScriptedInput{});
    const std::int64_t screenPixels = std::int64_t{Width} * Height;
    // The sun turns, the planets move, stars blink: some of the screen, far from all of it.
    EXPECT_GT(lastComposedPixelCount(), 0);
    EXPECT_LT(lastComposedPixelCount(), screenPixels / 2);
    endScenario();
}

TEST(CompositorBackdrop, HazeAndGlowAreComposedOnceUntilTheZoomChanges)
{
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(ScreenWidth, ScreenHeight), Seed, {"6"}));
    stepFrames(5, ScriptedInput{});
    const std::int64_t settled = backdropBuildCount();
    EXPECT_GE(settled, 1);
    stepFrames(20, ScriptedInput{});
    EXPECT_EQ(backdropBuildCount(), settled);
    // The glow changes size in each zoom frame; once the key is up it settles again.
    stepFrames(5, keysHeld({ScanMinus}));
    stepFrames(3, ScriptedInput{});
    const std::int64_t afterZoom = backdropBuildCount();
    EXPECT_GT(afterZoom, settled);
    EXPECT_LE(afterZoom, settled + 3);
    stepFrames(10, ScriptedInput{});
    EXPECT_EQ(backdropBuildCount(), afterZoom);
    endScenario();
}

TEST(CompositorBackdrop, StandsForHazeThenGlowOverWhatIsUnderThem)
{
    // B + X (1 - alpha of B) in 8 bits against the two sprites one after the
    // other: they differ only by rounding.
    const std::vector<FrameImage> withBackdrop = scriptedFrames(CompositorChecks{true, false});
    const std::vector<FrameImage> oneByOne = scriptedFrames(CompositorChecks{true, true});
    ASSERT_EQ(withBackdrop.size(), oneByOne.size());
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < withBackdrop.size(); ++i)
        largest = std::max(largest, largestChannelDifference(withBackdrop[i], oneByOne[i]));
    EXPECT_LE(largest, 1);
}

// A 2 x 2 image, left column opaque white, right column transparent black,
// shown 4 times its size over grey: straight filtering darkens the fringe.
constexpr SpriteSlot FringeSprite = 3;
constexpr Color Grey = composeColor(100, 100, 100, 255);

class StraightFiltering : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openHeadlessScreen(64, 32));
        ASSERT_TRUE(screenComposed());
        ASSERT_TRUE(createSprite(FringeSprite, 2, 2));
        Sprite* sprite = findSprite(FringeSprite);
        sprite->image.pixels = {OpaqueWhite, TransparentBlack, OpaqueWhite, TransparentBlack};
        markSpriteChanged(FringeSprite);
        setSpriteFiltering(true);
        clearScreen(Grey);
    }
    void TearDown() override { releasePlatform(); }

    static Color presentedAt(std::int32_t x, std::int32_t y)
    {
        presentScreen();
        FrameImage frame;
        EXPECT_TRUE(readPresentedFrame(frame));
        return frame.at(x, y);
    }
};

// Pixel x samples u = (x + 0.5) / 4 - 0.5 texels from the left texel centre:
// colour c = 255 (1 - w), alpha a = 1 - w, shown c a + 100 (1 - a).
TEST_F(StraightFiltering, UprightQuadDarkensTheFringe)
{
    const Corner corners[4] = {{0.0f, 0.0f}, {8.0f, 0.0f}, {8.0f, 8.0f}, {0.0f, 8.0f}};
    displaySpriteOnCorners(FringeSprite, corners);
    presentScreen();
    FrameImage frame;
    ASSERT_TRUE(readPresentedFrame(frame));
    EXPECT_EQ(redOf(frame.at(1, 4)), 255u);  // clamped to the white texel
    EXPECT_NEAR(redOf(frame.at(3, 4)), 137.1, 1.0);  // w 0.375: premultiplied filtering would give 197
    EXPECT_NEAR(redOf(frame.at(5, 4)), 91.5, 1.0);   // w 0.875
    EXPECT_EQ(frame.at(8, 4), Grey);                 // outside the quad
}

TEST_F(StraightFiltering, HalfTurnMirrorsTheFringe)
{
    setSpriteDisplaySize(FringeSprite, 8, 8);
    rotateSprite(FringeSprite, 180.0);
    displaySprite(FringeSprite, 10, 10);
    EXPECT_NEAR(redOf(presentedAt(10 + 4, 14)), 137.1, 1.0);
}

TEST_F(StraightFiltering, EvenlyTranslucentImagesBlendAsTheirColourTimesAlpha)
{
    // Alpha 128 everywhere: premultiplied filtering is exact, pixman shows it.
    Sprite* sprite = findSprite(FringeSprite);
    const Color red = composeColor(255, 0, 0, 128);
    const Color blue = composeColor(0, 0, 255, 128);
    sprite->image.pixels = {red, blue, red, blue};
    markSpriteChanged(FringeSprite);
    setSpriteDisplaySize(FringeSprite, 8, 8);
    displaySprite(FringeSprite, 0, 0);
    const Color pixel = presentedAt(3, 4);
    // w 0.375 towards blue: red 255 x 0.625, blue 255 x 0.375, each x 128/255, over grey.
    const double a = 128.0 / 255.0;
    EXPECT_NEAR(redOf(pixel), 255 * 0.625 * a + 100 * (1 - a), 1.0);
    EXPECT_NEAR(blueOf(pixel), 255 * 0.375 * a + 100 * (1 - a), 1.0);
}

// What the display offers, in the order of DirectRenderingFigures's fields.
struct DisplayCase {
    const char* display;
    DirectRenderingFigures figures;
    bool gpu;
};

void PrintTo(const DisplayCase& displayCase, std::ostream* out) { *out << displayCase.display; }

class ScreenChoice : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ScreenChoice, GlOnlyWhereTheDisplayReachesAGpu)
{
    EXPECT_EQ(glDrawnOnGpu(GetParam().figures), GetParam().gpu);
}

// x11, local, DRI3, DRI2, NV-GLX, render node, LIBGL_ALWAYS_SOFTWARE
INSTANTIATE_TEST_SUITE_P(
    Displays, ScreenChoice,
    ::testing::Values(DisplayCase{"Xvfb", {true, true, false, false, false, false, false}, false},
                      DisplayCase{"Xvfb on a machine with a GPU", {true, true, false, false, false, true, false}, false},
                      DisplayCase{"Xorg or Xwayland with glamor", {true, true, true, true, false, true, false}, true},
                      DisplayCase{"a DRI2-only X driver", {true, true, false, true, false, true, false}, true},
                      DisplayCase{"DRI3 but no render node here", {true, true, true, true, false, false, false}, false},
                      DisplayCase{"over TCP or ssh", {true, false, true, true, false, true, false}, false},
                      DisplayCase{"NVIDIA's X driver", {true, true, false, false, true, false, false}, true},
                      DisplayCase{"NVIDIA's X driver over TCP", {true, false, false, false, true, true, false}, false},
                      DisplayCase{"a GPU, Mesa told to use software", {true, true, true, true, false, true, true}, false},
                      DisplayCase{"NVIDIA, Mesa told to use software", {true, true, false, false, true, true, true}, false},
                      DisplayCase{"Wayland with a render node", {false, false, false, false, false, true, false}, true},
                      DisplayCase{"Wayland without one", {false, false, false, false, false, false, false}, false},
                      DisplayCase{"Wayland, Mesa told to use software", {false, false, false, false, false, true, true},
                                  false}));

struct SwitchCase {
    const char* value;  // null: not set
    bool software;
};

void PrintTo(const SwitchCase& switchCase, std::ostream* out)
{
    *out << (switchCase.value != nullptr ? switchCase.value : "(not set)");
}

class MesaSoftwareSwitch : public ::testing::TestWithParam<SwitchCase> {};

// Read as Mesa reads it, so that where Mesa would rasterise on the CPU we compose.
TEST_P(MesaSoftwareSwitch, ReadAsMesaReadsIt)
{
    const char* saved = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    const std::string kept = saved != nullptr ? saved : "";
    if (GetParam().value != nullptr)
        setenv("LIBGL_ALWAYS_SOFTWARE", GetParam().value, 1);
    else
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
    EXPECT_EQ(readDirectRenderingFigures(nullptr).softwareRequested, GetParam().software);
    if (saved != nullptr)
        setenv("LIBGL_ALWAYS_SOFTWARE", kept.c_str(), 1);
    else
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

INSTANTIATE_TEST_SUITE_P(Values, MesaSoftwareSwitch,
                         ::testing::Values(SwitchCase{nullptr, false}, SwitchCase{"1", true}, SwitchCase{"true", true},
                                           SwitchCase{"Yes", true}, SwitchCase{"y", true}, SwitchCase{"0", false},
                                           SwitchCase{"false", false}, SwitchCase{"", false}, SwitchCase{"2", false}));

TEST(ScreenChoice, HeadlessIsComposedUnlessTheRendererIsForced)
{
    ASSERT_TRUE(openHeadlessScreen(32, 32));
    EXPECT_TRUE(screenComposed());
    EXPECT_STREQ(rendererName(), "compositor");
    releasePlatform();
    forceRendererScreen(true);
    ASSERT_TRUE(openHeadlessScreen(32, 32));
    EXPECT_FALSE(screenComposed());
    EXPECT_STREQ(rendererName(), "software");
    forceRendererScreen(false);
    releasePlatform();
}

}  // namespace
