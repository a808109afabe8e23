/*
 * Drives the real frame loop on the headless backend with scripted input, then checks the shared
 * viewState, the sprites and the drawn frame. Each FrameLoop test starts a seeded scenario and
 * ends it afterwards, because the loop keeps its state in globals. A test hands over one input
 * snapshot per frame, so anything that acts on a release needs a frame with the key or button down
 * and then one with it up. CentredPosition needs no scenario and fills viewState by hand, while
 * the last test runs the endless loop in a child process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "app/view_state.h"
#include "platform/display.h"
#include "platform/sprites.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

// A fixed seed gives the same world on every run.
constexpr std::uint64_t Seed = 7;
constexpr std::int32_t ScreenWidth = 400;
constexpr std::int32_t ScreenHeight = 300;
// All four bytes are 0xFF, so the comparison does not depend on the channel order.
constexpr Color FrameWhite = 0xFFFFFFFFu;

// nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5 gives
// 4. A bare cast would truncate, and the expected sprite sizes could be a pixel short.
std::int32_t nearestInt(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

// The motion is relative. The mouse starts at the screen centre, so a test that wants position x
// passes x - ScreenWidth / 2.
ScriptedInput mouseMove(std::int32_t dx, std::int32_t dy)
{
    ScriptedInput input;
    input.moveX = dx;
    input.moveY = dy;
    return input;
}

ScriptedInput wheelBy(double notches, std::initializer_list<std::int32_t> keys = {})
{
    ScriptedInput input = keysHeld(keys);
    input.wheel = notches;
    return input;
}

// One planet, no fonts (no text in the frames), a small screen: fast frames.
class FrameLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeadlessSetup setup = headlessDesktop(ScreenWidth, ScreenHeight);
        setup.fontsAvailable = false;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test steps frames in
        // a scenario that did not start. TearDown still runs.
        ASSERT_TRUE(startHeadlessScenario(setup, Seed, {"1"}));
    }
    void TearDown() override { endScenario(); }
};

// ---- Zoom ------------------------------------------------------------------

TEST_F(FrameLoop, MinusLowersTheScaleByAStepPerFrameDownToExactlyTheMinimum)
{
    double previous = viewState.zoomScale;
    std::int32_t frames = 0;
    // The limit of 100 frames ends the loop even if the scale never reaches the minimum; the frame
    // count below then fails.
    while (viewState.zoomScale > MinZoomScale && frames < 100) {
        stepFrame(keysHeld({ScanMinus}));
        ++frames;
        // The clamped last step is left out because it is shorter: 0.22 to 0.20 is 0.02, not a
        // whole KeyZoomStep.
        if (viewState.zoomScale > MinZoomScale) {
            EXPECT_NEAR(previous - viewState.zoomScale, KeyZoomStep, 1e-12);
        }
        previous = viewState.zoomScale;
    }
    EXPECT_EQ(frames, 27);  // 1.0 - 26 x 0.03 = 0.22; the 27th frame clamps
    EXPECT_EQ(viewState.zoomScale, MinZoomScale);

    // Holding the key at the limit must neither move the scale off the exact minimum nor leave
    // zoomChanged set after the frame.
    stepFrames(3, keysHeld({ScanMinus}));
    EXPECT_EQ(viewState.zoomScale, MinZoomScale);
    EXPECT_EQ(viewState.zoomChanged, 0);

    const DisplayedSize sunShown = spriteDisplaySize(SunSprite);
    EXPECT_EQ(sunShown.width, nearestInt(sun.size * MinZoomScale));
    EXPECT_EQ(sunShown.height, sunShown.width);
    const DisplayedSize glowShown = spriteDisplaySize(SunGlowSprite);
    // The glow is sized from the screen height, not from the sun: 300 * 0.2 gives 60 pixels.
    EXPECT_EQ(glowShown.width, nearestInt(ScreenHeight * MinZoomScale));
    EXPECT_EQ(glowShown.height, glowShown.width);
}

TEST_F(FrameLoop, EqualsRaisesTheScaleUpToExactlyTheMaximum)
{
    std::int32_t frames = 0;
    while (viewState.zoomScale < MaxZoomScale && frames < 100) {
        stepFrame(keysHeld({ScanEquals}));
        ++frames;
    }
    EXPECT_EQ(frames, 67);  // 1.0 + 66 x 0.03 = 2.98; the 67th frame clamps
    EXPECT_EQ(viewState.zoomScale, MaxZoomScale);
    stepFrame(keysHeld({ScanEquals}));
    EXPECT_EQ(viewState.zoomScale, MaxZoomScale);
    EXPECT_EQ(spriteDisplaySize(SunSprite).width, nearestInt(sun.size * MaxZoomScale));
}

TEST_F(FrameLoop, MinusAndEqualsTogetherZoomOut)
{
    // Minus takes precedence; the keys do not cancel out. Two frames lead from 1.0 to 0.94.
    stepFrames(2, keysHeld({ScanMinus, ScanEquals}));
    EXPECT_NEAR(viewState.zoomScale, 1.0 - 2 * KeyZoomStep, 1e-12);
}

struct ZoomCase {
    double startScale;
    bool minus;
    bool equals;
    double wheel;
    double expectedScale;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the case in failure
// messages, so it has to stay in the same namespace as ZoomCase.
void PrintTo(const ZoomCase& c, std::ostream* out)
{
    *out << "scale " << c.startScale << (c.minus ? " minus" : "") << (c.equals ? " equals" : "") << " wheel "
         << c.wheel;
}

class ZoomStep : public FrameLoop, public ::testing::WithParamInterface<ZoomCase> {};

// Key and wheel are added first and the sum is clamped once.
TEST_P(ZoomStep, AddsKeyAndWheelThenClampsOnce)
{
    const ZoomCase& c = GetParam();
    // Written straight into the state, so the case starts at this scale without the frames it
    // would take to zoom there.
    viewState.zoomScale = c.startScale;
    ScriptedInput input;
    input.keys[ScanMinus] = c.minus;
    input.keys[ScanEquals] = c.equals;
    input.wheel = c.wheel;
    stepFrame(input);
    EXPECT_NEAR(viewState.zoomScale, c.expectedScale, 1e-12);
    EXPECT_GE(viewState.zoomScale, MinZoomScale);
    EXPECT_LE(viewState.zoomScale, MaxZoomScale);
    EXPECT_EQ(viewState.zoomChanged, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, ZoomStep,
                         ::testing::Values(ZoomCase{1.0, false, false, 2.0, 1.02}, ZoomCase{1.0, false, false, -3.0, 0.97},
                                           ZoomCase{0.21, true, false, 2.0, 0.20},  // not 0.22: one clamp, at the end
                                           ZoomCase{2.99, false, true, -3.0, 2.99},  // not 2.97
                                           ZoomCase{1.0, true, false, 3.0, 1.0}, ZoomCase{0.2, false, false, -1.0, 0.2},
                                           ZoomCase{2.995, false, false, 1.0, 3.0},
                                           ZoomCase{1.0, false, false, 0.6, 1.0}));

TEST_F(FrameLoop, SpritesAreResizedOnlyInFramesThatChangeTheScale)
{
    // Marker sizes set behind the loop's back: they last until a frame resizes the sprites, which
    // shows whether a resize happened.
    setSpriteDisplaySize(SunSprite, 7, 7);
    setSpriteDisplaySize(SunGlowSprite, 9, 9);

    stepFrame(wheelBy(0.6));  // less than a notch: nothing changes
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.zoomScale, 1.0);
    EXPECT_EQ(spriteDisplaySize(SunSprite).width, 7);
    EXPECT_EQ(spriteDisplaySize(SunGlowSprite).width, 9);

    // One whole notch takes the scale to 1.01, so both markers are overwritten; the glow becomes
    // 303 pixels wide.
    stepFrame(wheelBy(1.0));
    EXPECT_EQ(spriteDisplaySize(SunSprite).width, nearestInt(sun.size * viewState.zoomScale));
    EXPECT_EQ(spriteDisplaySize(SunGlowSprite).width, nearestInt(ScreenHeight * viewState.zoomScale));
}

TEST_F(FrameLoop, TheSunHighlightFollowsTheScaleWhileTheSunIsSelected)
{
    stepFrame([] {
        ScriptedInput press;
        press.leftButton = true;  // the mouse starts over the sun
        return press;
    }());
    // The selection is made on release, so this frame with the button up completes the click.
    stepFrame(ScriptedInput{});
    ASSERT_EQ(viewState.selection, SunSelected);

    // Four steps take the scale to 0.88. The highlight has to shrink with the sun, or it would no
    // longer fit around it.
    stepFrames(4, keysHeld({ScanMinus}));
    const DisplayedSize highlight = spriteDisplaySize(HighlightSprite);
    EXPECT_EQ(highlight.width, nearestInt(sun.size * viewState.zoomScale));
    EXPECT_EQ(highlight.height, highlight.width);
}

// ---- Orbit-ring toggle ------------------------------------------------------

TEST_F(FrameLoop, OTogglesOnceOnReleaseOnly)
{
    // The toggle compares the key's state with the one seen in an earlier frame. Two held frames
    // show that neither the press nor the hold counts.
    stepFrame(keysHeld({ScanO}));
    stepFrame(keysHeld({ScanO}));
    EXPECT_EQ(viewState.orbitRingsShown, 0) << "held O must not toggle";
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.orbitRingsShown, 1);
    stepFrames(2, ScriptedInput{});
    EXPECT_EQ(viewState.orbitRingsShown, 1);

    stepFrame(keysHeld({ScanO}));
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.orbitRingsShown, 0);
}

TEST_F(FrameLoop, ODownAndUpBetweenTwoSnapshotsDoesNotToggle)
{
    // Both snapshots are set before a single runFrame, so that frame sees only the second. The
    // loop reads the key's current state and does not see presses that fall between frames.
    scriptInput(keysHeld({ScanO}));
    scriptInput(ScriptedInput{});  // released before any snapshot saw it down
    runFrame();
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.orbitRingsShown, 0);
}

// ---- Click ---------------------------------------------------------------------

TEST_F(FrameLoop, AHeldButtonSelectsOnlyOnRelease)
{
    ScriptedInput press;
    press.leftButton = true;
    stepFrames(3, press);
    EXPECT_EQ(viewState.selection, NoSelection);
    // This flag carries the press from frame to frame, which is how a later frame with the button
    // up is known to be a release.
    EXPECT_EQ(viewState.leftButtonHeld, 1);

    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.selection, SunSelected);
    EXPECT_EQ(viewState.leftButtonHeld, 0);
}

// The click box is the cursor sprite's: 5 pixels left of and above the mouse.
TEST_F(FrameLoop, TheClickPointIsTheCursorSpritesTopLeftCorner)
{
    // At scale 1.0 the sun's left edge is the screen centre less half its size, both as integer
    // divisions.
    const std::int32_t sunLeft = ScreenWidth / 2 - sun.size / 2;
    ScriptedInput press;
    press.leftButton = true;

    // Box [mouseX - 5, mouseX + 6) ends exactly at the sun's left edge: no sun.
    stepFrame(mouseMove(sunLeft - 6 - ScreenWidth / 2, 0));
    ASSERT_EQ(viewState.mouseX, sunLeft - 6);
    stepFrame(press);
    stepFrame(ScriptedInput{});
    // Only the sun is ruled out, since the planet might lie under the click box.
    EXPECT_NE(viewState.selection, SunSelected);

    // One pixel to the right the boxes share a column.
    stepFrame(mouseMove(1, 0));
    // The mouse is now at sunLeft - 5, so the box covers sunLeft - 10 to sunLeft and includes the
    // sun's first column.
    stepFrame(press);
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.selection, SunSelected);
}

// ---- Positions and drawing -------------------------------------------------------

struct PositionCase {
    std::int32_t screenWidth;
    std::int32_t screenHeight;
    double zoomScale;
    // Half the side before zooming; the function under test applies the scale.
    std::int32_t halfSide;
    SpritePosition expected;
};

void PrintTo(const PositionCase& c, std::ostream* out)
{
    *out << c.screenWidth << " x " << c.screenHeight << " at " << c.zoomScale << " half side " << c.halfSide;
}

class CentredPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(CentredPosition, IsTheScreenCentreLessTheScaledHalfRoundedHalfToEven)
{
    const PositionCase& c = GetParam();
    viewState.screenWidth = c.screenWidth;
    viewState.screenHeight = c.screenHeight;
    viewState.zoomScale = c.zoomScale;
    const SpritePosition at = centredSpritePosition(c.halfSide);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
    // There is no TearDown here, so the state is reset by hand to keep these screen sizes and
    // scales from later tests.
    viewState = ViewState{};
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CentredPosition,
    ::testing::Values(PositionCase{1920, 1080, 1.0, 540, {420, 0}},   // the glow on a full-HD screen
                      PositionCase{1920, 1080, 0.5, 540, {690, 270}},
                      PositionCase{1920, 1080, 3.0, 540, {-660, -1080}},
                      PositionCase{1023, 767, 1.0, 383, {128, 0}},   // halves of odd sizes truncate
                      PositionCase{10, 12, 0.5, 5, {2, 4}},          // 2.5 and 3.5 round to even
                      PositionCase{10, 14, 0.5, 3, {4, 6}}));        // 3.5 -> 4, 5.5 -> 6

TEST_F(FrameLoop, TheCursorCrossIsDrawnCentredOnTheMouse)
{
    // At scale 1.0 the glow spans columns 50 to 349, so the cross at columns 35 to 45 lies clear
    // of it and its white pixels are not confused with the glow.
    const std::int32_t targetX = 40;
    const std::int32_t targetY = 30;
    stepFrame(mouseMove(targetX - ScreenWidth / 2, targetY - ScreenHeight / 2));
    ASSERT_EQ(viewState.mouseX, targetX);
    ASSERT_EQ(viewState.mouseY, targetY);

    const FrameImage frame = lastFrame();
    ASSERT_EQ(frame.width, ScreenWidth);
    for (std::int32_t d = -5; d <= 5; ++d) {
        EXPECT_EQ(frame.at(targetX + d, targetY), FrameWhite) << "row pixel " << d;
        EXPECT_EQ(frame.at(targetX, targetY + d), FrameWhite) << "column pixel " << d;
    }
    std::int32_t whiteOffCross = 0;
    for (std::int32_t dy = -5; dy <= 5; ++dy)
        for (std::int32_t dx = -5; dx <= 5; ++dx)
            if (dx != 0 && dy != 0 && frame.at(targetX + dx, targetY + dy) == FrameWhite) ++whiteOffCross;
    // Of the 100 pixels off the cross, two may be white, which leaves room for bright pixels of
    // the picture behind it.
    EXPECT_LE(whiteOffCross, 2) << "the cursor's transparent pixels must not be white";
}

TEST_F(FrameLoop, TheMouseStaysOnTheScreen)
{
    // The motion overshoots on both axes: 200 - 5000 stops at 0 and 150 + 5000 at 299, the last
    // row.
    stepFrame(mouseMove(-5000, 5000));
    EXPECT_EQ(viewState.mouseX, 0);
    EXPECT_EQ(viewState.mouseY, ScreenHeight - 1);
}

TEST_F(FrameLoop, EveryFramePresentsOnce)
{
    // Only the difference counts, so the test does not depend on frames presented earlier.
    const std::int64_t before = presentedFrameCount();
    stepFrames(5, ScriptedInput{});
    EXPECT_EQ(presentedFrameCount() - before, 5);
}

TEST_F(FrameLoop, TheSunTurnsByItsStepEveryFrame)
{
    const double before = spriteRotation(SunSprite);
    stepFrames(4, ScriptedInput{});
    // The tolerance absorbs rounding from adding the step four times.
    EXPECT_NEAR(spriteRotation(SunSprite) - before, 4.0 * sun.rotationStep, 1e-9);
}

TEST_F(FrameLoop, TheShimmerPhaseAlternates)
{
    EXPECT_EQ(viewState.shimmerPhase, 0);
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.shimmerPhase, 1);
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.shimmerPhase, 0);
}

// ---- Ending ------------------------------------------------------------------------

TEST_F(FrameLoop, RunsOnWithoutEscapeOrCloseRequest)
{
    // Both keys act on the view, yet neither may end the loop.
    const FrameOutcome outcome = stepFrames(3, keysHeld({ScanMinus, ScanO}));
    EXPECT_FALSE(outcome.ended);
}

TEST_F(FrameLoop, EscapeEndsWithExitCodeZero)
{
    const FrameOutcome outcome = stepFrame(keysHeld({ScanEscape}));
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(FrameLoop, ACloseRequestEndsWithExitCodeZero)
{
    queueCloseRequest();
    const FrameOutcome outcome = stepFrame(ScriptedInput{});
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(FrameLoop, ACloseRequestIsTakenBeforeEscapeIsLookedAt)
{
    queueCloseRequest();
    const FrameOutcome outcome = stepFrame(keysHeld({ScanEscape}));
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    // Had Escape ended the frame first, the request would still be queued.
    EXPECT_EQ(takeWindowEvent(), WindowEvent::None);
}

TEST_F(FrameLoop, OneWindowEventIsTakenPerFrame)
{
    queueCloseRequest();
    queueCloseRequest();
    // An ended outcome is only reported, so the test can go on stepping: two requests end two
    // frames, and the third finds the queue empty.
    EXPECT_TRUE(stepFrame(ScriptedInput{}).ended);
    EXPECT_TRUE(stepFrame(ScriptedInput{}).ended);
    EXPECT_FALSE(stepFrame(ScriptedInput{}).ended);
}

TEST_F(FrameLoop, AnUnreadableKeyboardActsOnNoKey)
{
    ScriptedInput background = keysHeld({ScanEscape, ScanMinus, ScanO});
    // Without the foreground the keyboard cannot be read, so held keys count for nothing, Escape
    // included.
    background.foreground = false;
    const FrameOutcome outcome = stepFrames(3, background);
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(viewState.zoomScale, 1.0);
    EXPECT_EQ(viewState.orbitRingsShown, 0);

    // Back in the foreground, the same scenario obeys Escape again, so the loop had not stopped
    // listening for good.
    EXPECT_TRUE(stepFrame(keysHeld({ScanEscape})).ended);
}

TEST(FrameLoopExit, RunFrameLoopEndsTheProcessWithTheFramesExitCode)
{
    // The statement runs in a child process, since runFrameLoop ends the process it runs in. The
    // scenario therefore starts inside it, and exit code 3 keeps a failed start from passing as
    // the expected 0.
    EXPECT_EXIT(
        {
            HeadlessSetup setup = headlessDesktop(ScreenWidth, ScreenHeight);
            setup.fontsAvailable = false;
            if (!startHeadlessScenario(setup, Seed, {"1"})) std::exit(3);
            scriptInput(keysHeld({ScanEscape}));
            runFrameLoop();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
