// The program in a screensaver daemon's window, headless: the window id from
// the environment, the frames drawn into the window's size without texts or
// cursor, input left alone, and the ways the daemon ends it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "app/screensaver.h"
#include "app/view_state.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

constexpr std::uint64_t Seed = 20261218;

// ---- The window id in XSCREENSAVER_WINDOW -----------------------------------

struct WindowIdCase {
    const char* text;
    std::uint32_t windowId;  // 0: not a window id, the program starts as usual
};

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the type's namespace.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const WindowIdCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class WindowIdText : public ::testing::TestWithParam<WindowIdCase> {};

TEST_P(WindowIdText, IsReadStrictly)
{
    const WindowIdCase& c = GetParam();
    // A value that none of the cases expects, so a refused text has to set the result to 0 and not
    // merely leave it alone.
    std::uint32_t windowId = 12345;
    EXPECT_EQ(parseWindowId(c.text, windowId), c.windowId != 0);
    EXPECT_EQ(windowId, c.windowId);
}

// 536870911 (0x1FFFFFFF) is the largest id accepted here and 536870912 the first one refused.
// 18446744073709551621 and 0x10000000000000005 are both 2^64 + 5: a parser that let 64 bits wrap
// would read them as a valid 5.
INSTANTIATE_TEST_SUITE_P(
    Texts, WindowIdText,
    ::testing::Values(WindowIdCase{"0x400008", 0x400008u}, WindowIdCase{"0X2A", 42}, WindowIdCase{"0x1fFFffFF", 0x1FFFFFFFu},
                      WindowIdCase{"4194312", 4194312u}, WindowIdCase{"007", 7}, WindowIdCase{"0x0000001", 1},
                      WindowIdCase{"536870911", 0x1FFFFFFFu},
                      // Nothing else: no blanks, signs, other bases, zero, or ids X never gives.
                      WindowIdCase{"", 0}, WindowIdCase{"0x", 0}, WindowIdCase{"0", 0}, WindowIdCase{"0x0", 0},
                      WindowIdCase{" 0x400008", 0}, WindowIdCase{"0x400008 ", 0}, WindowIdCase{"+5", 0},
                      WindowIdCase{"-5", 0}, WindowIdCase{"0x-5", 0}, WindowIdCase{"0x20000000", 0},
                      WindowIdCase{"536870912", 0}, WindowIdCase{"18446744073709551621", 0},
                      WindowIdCase{"0x10000000000000005", 0}, WindowIdCase{"12a", 0}, WindowIdCase{"0xg1", 0},
                      WindowIdCase{"$400008", 0}, WindowIdCase{"x400008", 0}, WindowIdCase{"garbage", 0}));

TEST(HostWindowFromEnvironment, OnlyAWellFormedVariableNamesAWindow)
{
    unsetenv(HostWindowVariable);
    EXPECT_EQ(hostWindowFromEnvironment(), 0u);
    setenv(HostWindowVariable, "0x600008", 1);
    EXPECT_EQ(hostWindowFromEnvironment(), 0x600008u);
    setenv(HostWindowVariable, "window", 1);
    EXPECT_EQ(hostWindowFromEnvironment(), 0u);
    // The environment belongs to the whole process; left set, the variable could turn a later
    // normal start into a hosted one.
    unsetenv(HostWindowVariable);
}

// The argument comes back as text, without being judged: $14 passes as it stands, and --planet,
// which is not the switch, counts as a plain first argument.
TEST(HostedPlanetCountArgument, TakesTheFirstArgumentOrTheOneAfterThePlanetsSwitch)
{
    const char* bare[] = {"tivorra", "7"};
    const char* switched[] = {"tivorra", "--planets", "$14"};
    const char* switchAlone[] = {"tivorra", "--planets"};
    const char* other[] = {"tivorra", "--planet", "7"};
    EXPECT_EQ(hostedPlanetCountArgument(1, bare), nullptr);
    EXPECT_STREQ(hostedPlanetCountArgument(2, bare), "7");
    EXPECT_STREQ(hostedPlanetCountArgument(3, switched), "$14");
    EXPECT_EQ(hostedPlanetCountArgument(2, switchAlone), nullptr);
    EXPECT_STREQ(hostedPlanetCountArgument(3, other), "--planet");
}

TEST(HostedStartZoomScale, FitsSmallWindowsAndLeavesFullScreensAtOne)
{
    // The scale is height / 1080, held between MinZoomScale and 1: 240 gives 0.222, 150 would give
    // 0.139 and is raised to the minimum, 2160 would give 2 and is cut to 1.
    EXPECT_DOUBLE_EQ(hostedStartZoomScale(240), 240.0 / 1080.0);
    EXPECT_DOUBLE_EQ(hostedStartZoomScale(540), 0.5);
    EXPECT_DOUBLE_EQ(hostedStartZoomScale(150), MinZoomScale);
    EXPECT_DOUBLE_EQ(hostedStartZoomScale(1080), 1.0);
    EXPECT_DOUBLE_EQ(hostedStartZoomScale(2160), 1.0);
}

// ---- Runs in a host window ---------------------------------------------------

constexpr const char* HostWindowId = "0x400008";

// A 1920 x 1080 desktop whose daemon gives a window of `width` x `height`.
HeadlessSetup hostedSetup(std::int32_t width, std::int32_t height)
{
    HeadlessSetup setup = headlessDesktop(1920, 1080);
    setup.hostWindow = DesktopMode{width, height, 24, 0};
    return setup;
}

// The variable has to be set before a scenario starts. TearDown also runs after a failed ASSERT,
// so neither a running scenario nor the variable leaks into the next test.
class HostedRunTest : public ::testing::Test {
protected:
    void SetUp() override { setenv(HostWindowVariable, HostWindowId, 1); }
    void TearDown() override
    {
        endScenario();
        unsetenv(HostWindowVariable);
    }
};

// Every input a user could give at once: zoom, rings, a click on the sun, Escape.
ScriptedInput everything()
{
    ScriptedInput input = keysHeld({ScanMinus, ScanO, ScanEscape});
    input.leftButton = true;
    input.wheel = 5.0;
    input.moveX = 3;
    return input;
}

TEST_F(HostedRunTest, DrawsAtTheWindowsSizeZoomedToFitAndIgnoresAllInput)
{
    ASSERT_TRUE(startHeadlessScenario(hostedSetup(320, 240), Seed, {"8"}));
    EXPECT_TRUE(drawingInHostWindow());
    EXPECT_EQ(viewState.screenWidth, 320);
    EXPECT_EQ(viewState.screenHeight, 240);
    EXPECT_EQ(viewState.desktopDepth, 24);
    EXPECT_EQ(viewState.desktopRefreshRate, 60);  // the desktop's, pacing the frames
    EXPECT_EQ(lastPlanetIndex, 7);
    EXPECT_EQ(lastStarIndex, 64);

    // Read after start-up, so texts rendered while loading do not count.
    const std::int64_t textsBefore = textRenderCount();
    for (std::int32_t frame = 0; frame < 30; ++frame) {
        const FrameOutcome outcome = stepFrame(everything());
        ASSERT_FALSE(outcome.ended) << "frame " << frame;
        // Input of the frame before is released now: O and the button would act.
        ASSERT_FALSE(stepFrame(ScriptedInput{}).ended) << "frame " << frame;
    }
    // Still the start value: the held minus key and the wheel would have moved it.
    EXPECT_DOUBLE_EQ(viewState.zoomScale, 240.0 / 1080.0);
    EXPECT_EQ(viewState.orbitRingsShown, 0);
    EXPECT_EQ(viewState.selection, NoSelection);
    EXPECT_EQ(textRenderCount(), textsBefore) << "status texts rendered";
    const FrameImage frame = lastFrame();
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
}

// The same world and frame as a normal start on a screen of that size without
// fonts, less the cursor: pixel for pixel.
TEST_F(HostedRunTest, FrameIsTheNormalFrameWithoutTextsAndCursor)
{
    constexpr std::int32_t Frames = 12;
    HeadlessSetup normal = headlessDesktop(1920, 1080);
    normal.fontsAvailable = false;  // no texts, so only the cursor differs
    unsetenv(HostWindowVariable);
    ASSERT_TRUE(startHeadlessScenario(normal, Seed, {"6"}));
    ASSERT_FALSE(drawingInHostWindow());
    stepFrames(Frames, ScriptedInput{});
    const FrameImage expected = lastFrame();
    endScenario();

    setenv(HostWindowVariable, HostWindowId, 1);
    // At a height of 1080 the hosted start zoom is 1, the same as in a normal start, so the two
    // views match. A smaller window would start zoomed out and could not be compared.
    ASSERT_TRUE(startHeadlessScenario(hostedSetup(1920, 1080), Seed, {"6"}));
    stepFrames(Frames, ScriptedInput{});
    const FrameImage hosted = lastFrame();
    ASSERT_EQ(hosted.width, expected.width);
    ASSERT_EQ(hosted.height, expected.height);

    // The mouse has not moved, so the cursor is still centred on the middle of the screen.
    const std::int32_t cursorLeft = 1920 / 2 - CursorHalfSize;
    const std::int32_t cursorTop = 1080 / 2 - CursorHalfSize;
    std::int32_t differing = 0;
    std::int32_t differingOutsideCursor = 0;
    for (std::int32_t y = 0; y < hosted.height; ++y)
        for (std::int32_t x = 0; x < hosted.width; ++x) {
            if (hosted.at(x, y) == expected.at(x, y)) continue;
            ++differing;
            const bool inCursor = x >= cursorLeft && x < cursorLeft + CursorSide && y >= cursorTop && y < cursorTop + CursorSide;
            if (!inCursor) ++differingOutsideCursor;
        }
    EXPECT_EQ(differingOutsideCursor, 0);
    // Guards the check above, which would prove nothing if the reference frame had no cursor
    // either.
    EXPECT_GT(differing, 0) << "the normal frame's cursor should be missing";
}

TEST_F(HostedRunTest, ThePlanetsSwitchOfTheSettingsDialogGivesTheCount)
{
    ASSERT_TRUE(startHeadlessScenario(hostedSetup(320, 240), Seed, {"--planets", "12"}));
    EXPECT_EQ(lastPlanetIndex, 11);
    endScenario();
    // A normal start keeps its one rule: a first argument that is no number gives 15.
    unsetenv(HostWindowVariable);
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"--planets", "12"}));
    EXPECT_EQ(lastPlanetIndex, 14);
}

TEST_F(HostedRunTest, StopSignalsEndTheFrameLoopWithZero)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_TRUE(startHeadlessScenario(hostedSetup(320, 240), Seed, {"1"}));
        // Each pass starts afresh; this frame shows that the stop of the pass before has not
        // carried over.
        ASSERT_FALSE(stepFrame(ScriptedInput{}).ended);
        // raise returns once the signal's handler has run. By default these signals end the
        // process, so reaching the next line already shows that they are caught; the loop then
        // ends at the following frame.
        std::raise(signal);
        const FrameOutcome outcome = stepFrame(ScriptedInput{});
        EXPECT_TRUE(outcome.ended) << "signal " << signal;
        EXPECT_EQ(outcome.exitCode, 0) << "signal " << signal;
        endScenario();
    }
}

TEST_F(HostedRunTest, TheWindowsEndEndsTheLoopWithZeroAndALostDisplayWithOne)
{
    HeadlessSetup setup = hostedSetup(320, 240);
    ASSERT_TRUE(startHeadlessScenario(setup, Seed, {"1"}));
    // The first start only measures: no frame has been stepped yet, so the count is what start-up
    // presents. The next start has the same seed and arguments and presents as many, so the window
    // goes at the third frame: two go on, the third ends the loop.
    setup.hostWindowGoneAfterPresents = presentedFrameCount() + 3;
    endScenario();

    ASSERT_TRUE(startHeadlessScenario(setup, Seed, {"1"}));
    EXPECT_FALSE(stepFrame(ScriptedInput{}).ended);
    EXPECT_FALSE(stepFrame(ScriptedInput{}).ended);
    const FrameOutcome gone = stepFrame(ScriptedInput{});
    EXPECT_TRUE(gone.ended);
    EXPECT_EQ(gone.exitCode, 0);
    endScenario();

    // Both ends now fall on the same present, which shows that the lost display takes precedence.
    // Five frames are more than the three needed.
    setup.screenLostAfterPresents = setup.hostWindowGoneAfterPresents;
    ASSERT_TRUE(startHeadlessScenario(setup, Seed, {"1"}));
    const FrameOutcome lost = stepFrames(5, ScriptedInput{});
    EXPECT_TRUE(lost.ended);
    EXPECT_EQ(lost.exitCode, 1) << "a lost display is a failure, even in a host window";
}

TEST_F(HostedRunTest, AStopDuringStartUpIsAStopNotAFailure)
{
    HeadlessSetup setup = hostedSetup(320, 240);
    setup.hostWindowGoneAfterPresents = 2;  // during the loading bar
    // Start-up returns 1 for a stop as well as for a failure; only hostAskedToStop tells them
    // apart.
    EXPECT_EQ(startUpHeadless(setup, Seed, {"5"}), 1);
    EXPECT_TRUE(hostAskedToStop()) << "main ends with 0 then";
}

TEST_F(HostedRunTest, AWindowThatIsNotThereFailsTheStart)
{
    // A 0 x 0 window plays the missing one. The result is the same 1 as for a stop during
    // start-up, but nobody asked for a stop, so it counts as a failure.
    EXPECT_EQ(startUpHeadless(hostedSetup(0, 0), Seed, {"5"}), 1);
    EXPECT_FALSE(hostAskedToStop());
}

// The counterpart of the hosted tests: the minus and Escape keys that a host window ignores act
// here, each within a single frame. It does not use the fixture, so it clears the variable and
// ends the scenario itself.
TEST(NormalRun, KeepsTextsCursorAndInput)
{
    unsetenv(HostWindowVariable);
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"3"}));
    EXPECT_FALSE(drawingInHostWindow());
    const std::int64_t textsBefore = textRenderCount();
    stepFrame(keysHeld({ScanMinus}));
    EXPECT_GT(textRenderCount(), textsBefore);
    EXPECT_DOUBLE_EQ(viewState.zoomScale, 1.0 - KeyZoomStep);
    const FrameOutcome escape = stepFrame(keysHeld({ScanEscape}));
    EXPECT_TRUE(escape.ended);
    endScenario();
}

}  // namespace
