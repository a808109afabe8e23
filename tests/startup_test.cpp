/*
 * Checks start-up from the command-line argument to the first frames: number parsing, table sizes,
 * failing services, sprites without memory, a lost display, the mouse position and the cursor
 * sprite. Most tests describe a headless machine in a HeadlessSetup, start the program on it with
 * a fixed seed and then read the global state it built. startUpHeadless gives the exit code for
 * cases that are meant to fail, while startHeadlessScenario is used where start-up must succeed.
 * The StartUp fixture ends the scenario after each of its tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/startup.h"
#include "app/view_state.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/internal/event_queue.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

// The planet sizes and the number of frames expected further down hold for this seed; another one
// can change them.
constexpr std::uint64_t Seed = 20240611;

// ---- Number rule and planet count -------------------------------------------

struct PlanetCountCase {
    const char* argument;  // null: no argument at all
    std::int32_t planets;
};

// GoogleTest calls PrintTo to show a parameter in its messages. The null case is handled apart
// because streaming a null char pointer is undefined.
void PrintTo(const PlanetCountCase& c, std::ostream* out)
{
    if (c.argument == nullptr) *out << "no argument";
    else *out << '"' << c.argument << '"';
}

class PlanetCountFromArgument : public ::testing::TestWithParam<PlanetCountCase> {};

TEST_P(PlanetCountFromArgument, GivesTheCountOrFifteen)
{
    const PlanetCountCase& c = GetParam();
    // The function returns the last index, so one is added to get the count.
    EXPECT_EQ(lastPlanetIndexFromArgument(c.argument) + 1, c.planets);
}

// Counts from 1 to 20 are taken; anything else gives 15. The value is cut to 32 bits before that
// check: 4294967297 is 2^32 + 1 and becomes 1, not an out-of-range count. $14 is hexadecimal 20
// and %11 is binary 3.
INSTANTIATE_TEST_SUITE_P(Arguments, PlanetCountFromArgument,
                         ::testing::Values(PlanetCountCase{nullptr, 15}, PlanetCountCase{"", 15},
                                           PlanetCountCase{"0", 15}, PlanetCountCase{"-3", 15},
                                           PlanetCountCase{"21", 15}, PlanetCountCase{"x7", 15},
                                           PlanetCountCase{"+-5", 15}, PlanetCountCase{"-", 15},
                                           PlanetCountCase{"1", 1}, PlanetCountCase{"20", 20},
                                           PlanetCountCase{" 7", 7}, PlanetCountCase{"7abc", 7},
                                           PlanetCountCase{"7 12", 7}, PlanetCountCase{"\t7", 7},
                                           PlanetCountCase{"+7", 7}, PlanetCountCase{"$14", 20},
                                           PlanetCountCase{"%11", 3}, PlanetCountCase{"4294967297", 1},
                                           PlanetCountCase{"18446744073709551617", 1},
                                           PlanetCountCase{"$10000000000000003", 3}));

// A text and the signed 64-bit value it must give.
struct NumberCase {
    const char* text;
    std::int64_t value;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class NumberRule : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberRule, ReadsTheValue)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
}

// Reading stops at the first character that is no digit of the base, and without digits the value
// is 0: %102 reads binary 10 and gives 2. Digits accumulate modulo 2^64 and the sign is applied to
// the wrapped result, so 18446744073709551615 gives -1 and its negative gives 1.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberRule,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"abc", 0}, NumberCase{"  \t 42", 42},
                      NumberCase{"\n5", 0},   // only blanks and tabs are skipped
                      NumberCase{"- 5", 0},   // nothing is skipped after the sign
                      NumberCase{"--5", 0}, NumberCase{"-42", -42}, NumberCase{"+42", 42},
                      NumberCase{"$fF", 255}, NumberCase{"-$ff", -255}, NumberCase{"$", 0},
                      NumberCase{"$1g", 1}, NumberCase{"%102", 2}, NumberCase{"%", 0},
                      NumberCase{"12$4", 12},
                      NumberCase{"9223372036854775808", INT64_MIN},  // 2^63 wraps to the lowest value
                      NumberCase{"18446744073709551615", -1}, NumberCase{"-18446744073709551615", 1},
                      NumberCase{"$FFFFFFFFFFFFFFFF1", -15}));  // 17 hex digits shift the top one out

TEST(NumberRule, AMegabyteOfDigitsWrapsWithoutFault)
{
    // 10^n is a multiple of 2^64 once n >= 64, so n nines wrap to -1.
    const std::string nines(1 << 20, '9');
    EXPECT_EQ(parseNumber(nines), -1);
    EXPECT_EQ(parseNumber("-" + nines), 1);
    EXPECT_EQ(lastPlanetIndexFromArgument(("-" + nines).c_str()) + 1, 1);

    // A million leading zeros must not count against the number; only the final 7 gives a value.
    const std::string zerosThenSeven = std::string(1 << 20, '0') + "7";
    EXPECT_EQ(lastPlanetIndexFromArgument(zerosThenSeven.c_str()) + 1, 7);
}

// ---- Start-up on a headless machine -----------------------------------------

class StartUp : public ::testing::Test {
protected:
    // Runs after failed starts as well, so a half-built world or screen does not reach the next
    // test.
    void TearDown() override { endScenario(); }
};

struct TableSizeCase {
    std::int32_t screenWidth;
    std::int32_t lastStar;
};

void PrintTo(const TableSizeCase& c, std::ostream* out) { *out << "width " << c.screenWidth; }

// StartUp already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
class StarTableSize : public StartUp, public ::testing::WithParamInterface<TableSizeCase> {};

TEST_P(StarTableSize, HasOneStarPerFiveColumnsPlusOne)
{
    const TableSizeCase& c = GetParam();
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(c.screenWidth, 600), Seed, {"1"}));
    // The last index is the width divided by 5, rounded down: 1023 and 1024 both give 204, and
    // 1025 gives 205.
    EXPECT_EQ(lastStarIndex, c.lastStar);
    EXPECT_EQ(backgroundStars.size(), static_cast<std::size_t>(c.lastStar) + 1);
}

INSTANTIATE_TEST_SUITE_P(Widths, StarTableSize,
                         ::testing::Values(TableSizeCase{1024, 204}, TableSizeCase{1920, 384},
                                           TableSizeCase{1023, 204}, TableSizeCase{1025, 205}));

TEST_F(StartUp, SizesThePlanetTableAndTakesTheDesktopIntoTheViewState)
{
    HeadlessSetup setup = headlessDesktop(800, 600);
    // Depth and refresh rate are set here to values the test can recognise again in the view
    // state.
    setup.desktop.depth = 24;
    setup.desktop.refreshRate = 75;
    ASSERT_TRUE(startHeadlessScenario(setup, Seed, {"3"}));

    EXPECT_EQ(lastPlanetIndex, 2);
    EXPECT_EQ(planets.size(), 3u);
    EXPECT_EQ(viewState.screenWidth, 800);
    EXPECT_EQ(viewState.screenHeight, 600);
    EXPECT_EQ(viewState.desktopDepth, 24);
    EXPECT_EQ(viewState.desktopRefreshRate, 75);
    EXPECT_EQ(viewState.zoomScale, 1.0);
    EXPECT_EQ(viewState.orbitRingsShown, 0);
    EXPECT_EQ(viewState.selection, NoSelection);
}

TEST_F(StartUp, NoArgumentGivesFifteenPlanets)
{
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed));
    EXPECT_EQ(planets.size(), 15u);
}

// Which services refuse to start. Each one alone must stop start-up, and so must all three
// together.
struct ServiceFailureCase {
    const char* name;
    bool keyboardFails;
    bool screenFails;
    bool mouseFails;
};

void PrintTo(const ServiceFailureCase& c, std::ostream* out) { *out << c.name << " fails"; }

class ServiceFailure : public StartUp, public ::testing::WithParamInterface<ServiceFailureCase> {};

TEST_P(ServiceFailure, ReturnsOneWithNothingShownOrBuilt)
{
    const ServiceFailureCase& c = GetParam();
    HeadlessSetup setup = headlessDesktop(640, 480);
    setup.keyboardFails = c.keyboardFails;
    setup.screenFails = c.screenFails;
    setup.mouseFails = c.mouseFails;

    // Exit code 1 has to come before any visible work: no frame, screen, cursor sprite, font or
    // sun may exist afterwards.
    EXPECT_EQ(startUpHeadless(setup, Seed, {"2"}), 1);
    EXPECT_EQ(presentedFrameCount(), 0);
    EXPECT_STREQ(rendererName(), "");  // no screen was opened
    EXPECT_FALSE(spriteExists(CursorSprite));
    EXPECT_FALSE(fontLoaded(StatusFont));
    EXPECT_EQ(viewState.fontsLoaded, 0);
    EXPECT_EQ(sun.size, 0);  // no world generated
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceFailure,
                         ::testing::Values(ServiceFailureCase{"keyboard", true, false, false},
                                           ServiceFailureCase{"screen", false, true, false},
                                           ServiceFailureCase{"mouse", false, false, true},
                                           ServiceFailureCase{"all", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Start-up broken half way: no memory for a sprite, or the display gone --

// 640 x 480 with two planets presents six frames: the empty bar, then after
// the stars, the haze (240 x 240), planet 0 (144 x 144 with this seed), planet
// 1 (an empty orbit) and the sun (280 x 280), the largest sprite.
constexpr std::int32_t BrokenWidth = 640;
constexpr std::int32_t BrokenHeight = 480;
constexpr std::int64_t StartUpPresents = 6;
// 57600 and 78400 pixels. One less than either refuses just that sprite and lets the smaller ones
// through, so the test controls where start-up breaks.
constexpr std::int64_t HazePixels = 240 * 240;
constexpr std::int64_t SunPixels = 280 * 280;

// One place where start-up breaks. A 0 in maxSpritePixels sets no limit, and a 0 in
// screenLostAfterPresents means the display stays.
struct BrokenSetUpCase {
    const char* name;
    std::int64_t maxSpritePixels;
    std::int64_t screenLostAfterPresents;
    std::int64_t presents;  // frames shown before start-up gave up
    SpriteSlot lastBuilt;   // the last sprite that was made
    SpriteSlot notBuilt;    // the one that would have come next
};

void PrintTo(const BrokenSetUpCase& c, std::ostream* out) { *out << c.name; }

class BrokenSetUp : public StartUp, public ::testing::WithParamInterface<BrokenSetUpCase> {};

TEST_P(BrokenSetUp, EndsWithOneAtTheNextStep)
{
    const BrokenSetUpCase& c = GetParam();
    HeadlessSetup setup = headlessDesktop(BrokenWidth, BrokenHeight);
    setup.maxSpritePixels = c.maxSpritePixels;
    setup.screenLostAfterPresents = c.screenLostAfterPresents;

    EXPECT_EQ(startUpHeadless(setup, Seed, {"2"}), 1);
    EXPECT_EQ(presentedFrameCount(), c.presents);
    // A lastBuilt of -1 means that no sprite was made before the failure, so there is nothing to
    // look for.
    if (c.lastBuilt >= 0) {
        EXPECT_TRUE(spriteExists(c.lastBuilt));
    }
    EXPECT_FALSE(spriteExists(c.notBuilt));
}

// The cursor needs 11 x 11 = 121 pixels, one more than the 120 allowed, and only the empty bar has
// been shown by then. A haze or sun that does not fit still has its frame presented, so those
// cases count 3 and 6 frames. In the last case every sprite exists, yet losing the display at the
// final frame still makes start-up return 1.
INSTANTIATE_TEST_SUITE_P(
    Steps, BrokenSetUp,
    ::testing::Values(BrokenSetUpCase{"no_memory_for_the_cursor", 120, 0, 1, -1, CursorSprite},
                      BrokenSetUpCase{"no_memory_for_the_haze", HazePixels - 1, 0, 3, CursorSprite, HazeSprite},
                      BrokenSetUpCase{"no_memory_for_the_sun", SunPixels - 1, 0, StartUpPresents, 0, SunSprite},
                      BrokenSetUpCase{"display_lost_with_the_haze", 0, 3, 3, HazeSprite, 0},
                      BrokenSetUpCase{"display_lost_with_the_first_planet", 0, 4, 4, 0, 1},
                      BrokenSetUpCase{"display_lost_with_the_sun", 0, StartUpPresents, StartUpPresents, SunGlowSprite, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartUp, SpritesThatFitAndADisplayThatStaysGiveAWholeStart)
{
    HeadlessSetup setup = headlessDesktop(BrokenWidth, BrokenHeight);
    // Both limits are just wide enough: the sun fills the pixel limit exactly, and the display
    // would go one frame after the six that start-up presents.
    setup.maxSpritePixels = SunPixels;
    setup.screenLostAfterPresents = StartUpPresents + 1;
    EXPECT_EQ(startUpHeadless(setup, Seed, {"2"}), 0);
    EXPECT_EQ(presentedFrameCount(), StartUpPresents);
    EXPECT_TRUE(spriteExists(SunGlowSprite));
}

TEST_F(StartUp, TheFrameLoopEndsWithOneInTheFrameThatLostTheDisplay)
{
    constexpr std::int64_t LostInFrame = 4;
    HeadlessSetup setup = headlessDesktop(BrokenWidth, BrokenHeight);
    // The display lasts for start-up's six frames and four more, ten in all.
    setup.screenLostAfterPresents = StartUpPresents + LostInFrame;
    ASSERT_EQ(startUpHeadless(setup, Seed, {"2"}), 0);
    // 100 is only an upper bound. With no keys held, the lost display is what ends the loop, in
    // the fourth frame.
    const FrameOutcome outcome = stepFrames(100, keysHeld({}));
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(presentedFrameCount(), StartUpPresents + LostInFrame);
}

// A screen size and its centre, with halves rounded down: 1023 / 2 = 511 and 641 / 2 = 320.
struct CentreCase {
    std::int32_t width;
    std::int32_t height;
    std::int32_t mouseX;
    std::int32_t mouseY;
};

void PrintTo(const CentreCase& c, std::ostream* out) { *out << c.width << " x " << c.height; }

class MouseStart : public StartUp, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(MouseStart, IsTheIntegerCentreOfTheScreen)
{
    const CentreCase& c = GetParam();
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(c.width, c.height), Seed, {"1"}));
    // One frame without input has to run first, because the mouse position is checked in the view
    // state after a frame.
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.mouseX, c.mouseX);
    EXPECT_EQ(viewState.mouseY, c.mouseY);
}

INSTANTIATE_TEST_SUITE_P(Screens, MouseStart,
                         ::testing::Values(CentreCase{1024, 768, 512, 384}, CentreCase{1023, 767, 511, 383},
                                           CentreCase{641, 481, 320, 240}));

// The user moves the mouse while each loading-bar frame is shown.
void moveMouseDuringLoading(const FrameImage&, void*) { postSyntheticEvent(SyntheticEvent::MouseMotion, 7, -3); }

TEST_F(StartUp, MouseMovedWhileLoadingStillStartsAtTheCentre)
{
    resetProgramState();
    selectHeadlessBackend(headlessDesktop(1024, 768));
    seedRandom(Seed);
    // The observer has to be in place before startUp, since the loading-bar frames are presented
    // inside that call. The scenario helper leaves no gap for this, so the steps are done by hand.
    setPresentObserver(moveMouseDuringLoading, nullptr);
    // As in main, the first entry is the program name and the second the planet count.
    const char* argv[] = {"tivorra", "1"};
    ASSERT_EQ(startUp(2, argv), 0);
    // Removed before the next frame, which would otherwise post another mouse movement and spoil
    // the check.
    setPresentObserver(nullptr, nullptr);

    // Each loading frame posted a movement of (7, -3). If any of them were still applied here, the
    // position would be off the centre.
    stepFrame(ScriptedInput{});
    EXPECT_EQ(viewState.mouseX, 512);
    EXPECT_EQ(viewState.mouseY, 384);
}

TEST_F(StartUp, CursorSpriteIsAnOpaqueWhiteCrossOnTransparentBlack)
{
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"1"}));
    const SpriteImage* cursor = spriteImage(CursorSprite);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(cursor->width, 11);
    ASSERT_EQ(cursor->height, 11);
    for (std::int32_t y = 0; y < 11; ++y) {
        for (std::int32_t x = 0; x < 11; ++x) {
            // Of the columns and rows 0 to 10, number 5 is the middle, so both bars are one pixel
            // thick and cross in the centre.
            const Color expected = (x == 5 || y == 5) ? 0xFFFFFFFFu : 0x00000000u;
            EXPECT_EQ(cursor->at(x, y), expected) << "pixel (" << x << ", " << y << ")";
        }
    }
    const DisplayedSize shown = spriteDisplaySize(CursorSprite);
    EXPECT_EQ(shown.width, 11);
    EXPECT_EQ(shown.height, 11);
}

TEST_F(StartUp, FontsLoadedOnlyWhenTheFontsExist)
{
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"1"}));
    EXPECT_EQ(viewState.fontsLoaded, 1);
    EXPECT_TRUE(fontLoaded(StatusFont));
    EXPECT_TRUE(fontLoaded(InfoTitleFont));

    // Missing fonts are no start-up failure: the program starts and records 0. This second start
    // follows the first directly, so it must also clear the fonts loaded before.
    HeadlessSetup noFonts = headlessDesktop(640, 480);
    noFonts.fontsAvailable = false;
    ASSERT_TRUE(startHeadlessScenario(noFonts, Seed, {"1"}));
    EXPECT_EQ(viewState.fontsLoaded, 0);
    EXPECT_FALSE(fontLoaded(InfoTitleFont));
}

TEST_F(StartUp, SameSeedGivesTheSameWorld)
{
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"4"}));
    // Copies are needed because the second start builds its world in the same globals.
    const std::vector<Planet> first = planets;
    const Sun firstSun = sun;
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(640, 480), Seed, {"4"}));
    // The sizes must agree before the loop indexes both tables.
    ASSERT_EQ(planets.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(planets[i].kind, first[i].kind) << i;
        EXPECT_EQ(planets[i].orbitRadius, first[i].orbitRadius) << i;
        EXPECT_EQ(planets[i].name, first[i].name) << i;
    }
    EXPECT_EQ(sun.size, firstSun.size);
    EXPECT_EQ(sun.name, firstSun.name);
}

TEST(EndProgram, EndsTheProcessWithTheExitCode)
{
    // endProgram ends the process, so EXPECT_EXIT runs it in a child process and checks the exit
    // code there.
    EXPECT_EXIT(endProgram(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(endProgram(1), ::testing::ExitedWithCode(1), "");
}

}  // namespace
