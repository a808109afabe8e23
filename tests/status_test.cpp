/*
 * Checks the status lines and the info panel first as strings, then as pixels of a presented
 * frame. Both fixtures fill the global sun, planets and viewState, which the tested functions
 * read, and put them back afterwards. The frame tests need no stored pictures: they draw the
 * expected text straight through the drawing service and compare rows of pixels. Time comes from a
 * scripted clock, so each drawn frame moves the frame-rate counters by a known amount.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "app/view_state.h"
#include "platform/clock.h"
#include "platform/drawing.h"
#include "platform/fonts.h"
#include "scene/status.h"
#include "tests/support/scene_fixture.h"
#include "world/world.h"

namespace {

// Both greys have the same byte in all three channels, so the channel order of Color cannot affect
// a comparison.
constexpr Color PanelFill = 0x333333u;
constexpr Color PanelOutline = 0x777777u;

// ---- Texts ----------------------------------------------------------------------

class StatusTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // viewState is global; resetting it here and in TearDown keeps one test's zoom, flags or
        // selection out of the next.
        viewState = ViewState{};
        // The tables must reach slot 19, which the title test reads for the letter t.
        allocateWorldTables(19, 0);
        sun.name = "Tivor";
        sun.size = 238;
        for (std::size_t i = 0; i < planets.size(); ++i) {
            planets[i].name = "Ondra";
            planets[i].kindLabel = "gas giant";
            planets[i].radius = 17;
        }
    }
    void TearDown() override
    {
        resetWorld();
        viewState = ViewState{};
    }
};

TEST_F(StatusTextTest, DisplayLineShowsTheModeAndTheLastSecondsFrames)
{
    viewState.screenWidth = 1920;
    viewState.screenHeight = 1080;
    viewState.desktopDepth = 32;
    viewState.framesPerSecond = 60;
    EXPECT_EQ(displayLine(), "display: 1920x1080@32@60");
    viewState.screenWidth = 800;
    viewState.screenHeight = 600;
    viewState.desktopDepth = 24;
    viewState.framesPerSecond = 0;
    EXPECT_EQ(displayLine(), "display: 800x600@24@0");
}

TEST_F(StatusTextTest, ScaleLineShowsTheZoomWithFourDecimals)
{
    // The fifth case subtracts 0.03 three times, as repeated zoom steps would, to show that
    // accumulated rounding error stays out of the four decimals.
    const struct {
        double zoomScale;
        const char* text;
    } cases[] = {
        {1.0, "scale: x1.0000"},
        {0.2, "scale: x0.2000"},
        {3.0, "scale: x3.0000"},
        {1.09, "scale: x1.0900"},
        {1.0 - 0.03 - 0.03 - 0.03, "scale: x0.9100"},
        {0.99995, "scale: x0.9999"},  // the float just below 0.99995 rounds down
    };
    for (const auto& c : cases) {
        viewState.zoomScale = c.zoomScale;
        EXPECT_EQ(scaleLine(), c.text) << c.zoomScale;
    }
}

TEST_F(StatusTextTest, OrbitsLineFollowsTheRingFlag)
{
    viewState.orbitRingsShown = 0;
    EXPECT_EQ(orbitsLine(), "orbits (o): off");
    viewState.orbitRingsShown = 1;
    EXPECT_EQ(orbitsLine(), "orbits (o): on");
}

TEST_F(StatusTextTest, PlanetTitleNamesTheSunAndTheSlotLetter)
{
    // The letter is 'a' plus the index: 0 gives a, 9 gives j and 19 gives t.
    const struct {
        std::int32_t index;
        const char* title;
    } cases[] = {{0, "Ondra (Tivor a)"}, {1, "Ondra (Tivor b)"}, {9, "Ondra (Tivor j)"}, {19, "Ondra (Tivor t)"}};
    for (const auto& c : cases) EXPECT_EQ(panelLinesFor(c.index).title, c.title) << c.index;
}

TEST_F(StatusTextTest, PanelLinesOfAPlanet)
{
    planets[4].name = "Kelu";
    planets[4].kindLabel = "ice planet";
    planets[4].radius = 9;
    // The velocity shown is the angular step times 10000 with two decimals: 0.0084 gives 84.00,
    // and 0.0084 / 1.4 = 0.006 gives 60.00.
    planets[4].angularStep = 0.0084f;
    planets[5].angularStep = static_cast<float>(0.0084f / 1.4f);
    const PanelLines lines = panelLinesFor(4);
    EXPECT_EQ(lines.title, "Kelu (Tivor e)");
    EXPECT_EQ(lines.kind, "ice planet");
    EXPECT_EQ(lines.radius, "radius: 9");
    EXPECT_EQ(lines.velocity, "velocity: 84.00");
    EXPECT_EQ(panelLinesFor(5).velocity, "velocity: 60.00");
}

TEST_F(StatusTextTest, PanelLinesOfTheSun)
{
    // SunSelected takes the place of a planet index. The sun has no slot letter, and its velocity
    // is a plain 0 without decimals.
    const PanelLines lines = panelLinesFor(SunSelected);
    EXPECT_EQ(lines.title, "Tivor");
    EXPECT_EQ(lines.kind, "star");
    EXPECT_EQ(lines.radius, "radius: 238");
    EXPECT_EQ(lines.velocity, "velocity: 0");
}

// ---- Frames ---------------------------------------------------------------------

constexpr std::int32_t ScreenWidth = 640;
constexpr std::int32_t ScreenHeight = 480;
// With a height of 480 the panel covers rows 380 to 479.
constexpr std::int32_t PanelTop = ScreenHeight - 100;

class StatusFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so no test draws
        // without a screen or fonts.
        ASSERT_TRUE(openSceneScreen(ScreenWidth, ScreenHeight));
        ASSERT_TRUE(loadSceneFonts());
        // The last rate update starts at 0, so at this time the first frame closes a window at
        // once unless a test sets lastRateUpdateMs itself.
        setScriptedClock(5'000'000, 0);
        allocateWorldTables(2, 0);
        sun.name = "Tivor";
        sun.size = 238;
        planets[1].name = "Ondra";
        planets[1].kindLabel = "gas giant";
        planets[1].radius = 17;
        planets[1].angularStep = 0.0084f;
    }
    void TearDown() override { resetScene(); }

    // Draws and presents one frame. Each call also counts as a frame for the frame rate, so an
    // extra call changes the counters. The checks inside are EXPECT_TRUE because the ASSERT macros
    // cannot be used in a function that returns a value.
    static FrameImage drawFrame()
    {
        clearSceneScreen();
        EXPECT_TRUE(beginDrawingOnScreen());
        drawStatusAndInfo();
        endDrawing();
        return presentSceneFrame();
    }

    // The frame that shows only `text` in the status font at (x, y), drawn
    // straight through the drawing service.
    static FrameImage referenceText(std::int32_t x, std::int32_t y, const std::string& text)
    {
        // This wipes the screen, so a test compares against the image it got from drawFrame
        // earlier. The frame counters stay as they are, because drawStatusAndInfo is not called.
        clearSceneScreen();
        EXPECT_TRUE(beginDrawingOnScreen());
        setDrawMode(DrawTransparentText);
        setFrontColor(0xFFFFFFu);
        setDrawingFont(StatusFont);
        drawText(x, y, text);
        endDrawing();
        return presentSceneFrame();
    }

    // Rows top..top+19 of the two frames are identical.
    static bool sameRows(const FrameImage& a, const FrameImage& b, std::int32_t top)
    {
        // Twenty rows is the distance between status lines, so one call covers one line across the
        // full width, including the background beside the text.
        for (std::int32_t y = top; y < top + 20; ++y)
            for (std::int32_t x = 0; x < a.width; ++x)
                if (rgbOf(a.at(x, y)) != rgbOf(b.at(x, y))) return false;
        return true;
    }
};

// The right and bottom edges are exclusive. A false result means the whole rectangle has the
// colour rgb; a true result needs just one differing pixel.
bool anyPixelOtherThan(const FrameImage& frame, std::int32_t left, std::int32_t top, std::int32_t right,
                       std::int32_t bottom, Color rgb)
{
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < right; ++x)
            if (rgbOf(frame.at(x, y)) != rgb) return true;
    return false;
}

TEST_F(StatusFrameTest, StatusLinesAreTheThreeTextsAtTheirPlaces)
{
    viewState.zoomScale = 1.09;
    viewState.orbitRingsShown = 1;
    viewState.lastRateUpdateMs = 5'000'000;  // no roll-over in this frame
    viewState.framesPerSecond = 57;
    const FrameImage frame = drawFrame();
    EXPECT_TRUE(sameRows(frame, referenceText(4, 0, "display: 640x480@32@57"), 0));
    EXPECT_TRUE(sameRows(frame, referenceText(4, 20, "scale: x1.0900"), 20));
    EXPECT_TRUE(sameRows(frame, referenceText(4, 40, "orbits (o): on"), 40));
    // Nothing selected: no panel, nothing else on the screen.
    EXPECT_FALSE(anyPixelOtherThan(frame, 0, 60, ScreenWidth, ScreenHeight, 0));
}

TEST_F(StatusFrameTest, PanelIsAGreyBoxOfAtLeast200WithItsOutline)
{
    // At 96 dpi even "velocity: 0" is wider than 88 pixels in the title font;
    // at 72 dpi the sun's short lines all fit, and the minimum width applies.
    resetScene();
    ASSERT_TRUE(openSceneScreen(ScreenWidth, ScreenHeight, 72));
    ASSERT_TRUE(loadSceneFonts());
    allocateWorldTables(0, 0);
    sun.name = "Ra";
    sun.size = 238;
    viewState.selection = SunSelected;
    const PanelLines lines = panelLinesFor(SunSelected);
    std::int32_t widest = 0;
    for (const std::string& line : {lines.title, lines.kind, lines.radius, lines.velocity})
        widest = std::max(widest, measureTextWidth(InfoTitleFont, line));
    // The panel is 112 pixels wider than its widest line, so 88 is the largest text width that
    // still gives 200.
    ASSERT_LE(widest, 88);  // short texts: the minimum width applies

    const FrameImage frame = drawFrame();
    constexpr std::int32_t width = 200;
    // Columns 0 and 199 are outline, and column 200 is already background, which pins the width to
    // exactly 200.
    for (std::int32_t y = PanelTop; y < ScreenHeight; ++y) {
        EXPECT_EQ(rgbOf(frame.at(0, y)), PanelOutline) << y;
        EXPECT_EQ(rgbOf(frame.at(width - 1, y)), PanelOutline) << y;
        EXPECT_EQ(rgbOf(frame.at(width, y)), 0u) << y;
    }
    for (std::int32_t x = 0; x < width; ++x) {
        EXPECT_EQ(rgbOf(frame.at(x, PanelTop)), PanelOutline) << x;
        EXPECT_EQ(rgbOf(frame.at(x, ScreenHeight - 1)), PanelOutline) << x;
        EXPECT_EQ(rgbOf(frame.at(x, PanelTop - 1)), 0u) << x;
    }
    // The part the info picture covers later holds only the fill.
    EXPECT_FALSE(anyPixelOtherThan(frame, 1, PanelTop + 1, 106, ScreenHeight - 1, PanelFill));
}

TEST_F(StatusFrameTest, PanelTextsSitInTheirRowsAndTheFourthRowStaysEmpty)
{
    viewState.selection = 1;
    const FrameImage frame = drawFrame();
    // As an exclusive edge, 199 keeps the outline column of a 200 pixel panel out of the searched
    // area.
    const std::int32_t right = 199;
    // title (InfoTitleFont) from H - 100, kind from H - 80, radius from H - 40,
    // velocity from H - 20; the row from H - 60 is empty.
    EXPECT_TRUE(anyPixelOtherThan(frame, 106, PanelTop + 1, right, PanelTop + 20, PanelFill));
    // The searched rows stop short of the row's borders, so a glyph edge from a neighbouring row
    // cannot satisfy the check.
    EXPECT_TRUE(anyPixelOtherThan(frame, 106, PanelTop + 22, right, PanelTop + 38, PanelFill));
    EXPECT_FALSE(anyPixelOtherThan(frame, 106, PanelTop + 40, right, PanelTop + 60, PanelFill));
    EXPECT_TRUE(anyPixelOtherThan(frame, 106, PanelTop + 60, right, PanelTop + 78, PanelFill));
    EXPECT_TRUE(anyPixelOtherThan(frame, 106, PanelTop + 80, right, ScreenHeight - 1, PanelFill));
    // Nothing left of the text column.
    EXPECT_FALSE(anyPixelOtherThan(frame, 1, PanelTop + 1, 106, ScreenHeight - 1, PanelFill));
}

TEST_F(StatusFrameTest, PanelWidthFollowsTheWidestLineInTheTitleFont)
{
    // A long kind label, drawn in the status font but measured in the title font.
    planets[1].kindLabel = "extraordinarily long planet kind label";
    viewState.selection = 1;
    // The fourth row is measured nowhere here: the 112 is what the panel adds to its widest line,
    // and the assertion below makes sure that the minimum width is not what gets tested.
    const std::int32_t width = measureTextWidth(InfoTitleFont, planets[1].kindLabel) + 112;
    ASSERT_GT(width, 200);
    FrameImage frame = drawFrame();
    // Row PanelTop + 50 lies in the empty fourth row, so no glyph can cover the probed pixels.
    EXPECT_EQ(rgbOf(frame.at(width - 1, PanelTop + 50)), PanelOutline);
    EXPECT_EQ(rgbOf(frame.at(width, PanelTop + 50)), 0u);
    EXPECT_EQ(rgbOf(frame.at(width - 2, PanelTop + 50)), PanelFill);

    // A long sun name: the title decides.
    sun.name = "Magnificentissimaveritas Lux";
    viewState.selection = SunSelected;
    const std::int32_t sunWidth = measureTextWidth(InfoTitleFont, sun.name) + 112;
    ASSERT_GT(sunWidth, 200);
    frame = drawFrame();
    EXPECT_EQ(rgbOf(frame.at(sunWidth - 1, PanelTop + 50)), PanelOutline);
    EXPECT_EQ(rgbOf(frame.at(sunWidth, PanelTop + 50)), 0u);
}

TEST_F(StatusFrameTest, FrameRateShowsZeroThenOneThenThePreviousWindowsCount)
{
    constexpr std::int32_t MsPerFrame = 16;
    std::int32_t nowMs = 5'000'000;
    std::int32_t frameNumber = 0;
    // Sets the clock before drawing and moves it on afterwards, so frame n is drawn at 5'000'000 +
    // 16 * (n - 1) ms.
    auto nextFrame = [&] {
        setScriptedClock(nowMs, 0);
        ++frameNumber;
        const FrameImage frame = drawFrame();
        nowMs += MsPerFrame;
        return frame;
    };
    // The text is made before the counters are updated, so frame 1 still shows 0 although it
    // closes a window and leaves the rate at 1. The two arguments may be evaluated in either
    // order, since each clears the screen and returns its own image.
    EXPECT_TRUE(sameRows(nextFrame(), referenceText(4, 0, "display: 640x480@32@0"), 0));
    EXPECT_EQ(viewState.framesPerSecond, 1);
    EXPECT_EQ(viewState.lastRateUpdateMs, 5'000'000);
    // Frames 2 .. 64: the first window closes in frame 64, 1008 ms after frame 1.
    while (frameNumber < 63) {
        EXPECT_TRUE(sameRows(nextFrame(), referenceText(4, 0, "display: 640x480@32@1"), 0)) << frameNumber;
        EXPECT_EQ(viewState.framesCounted, frameNumber - 1);
    }
    // Frame 63 came 992 ms after frame 1, too early to close the window. Frame 64 comes at 63 * 16
    // = 1008 ms and counts itself, giving 63, which appears on screen one frame later.
    nextFrame();
    EXPECT_EQ(viewState.framesPerSecond, 63);
    EXPECT_EQ(viewState.framesCounted, 0);
    EXPECT_EQ(viewState.lastRateUpdateMs, 5'001'008);
    EXPECT_TRUE(sameRows(nextFrame(), referenceText(4, 0, "display: 640x480@32@63"), 0));
}

TEST_F(StatusFrameTest, RollOverUsesTheWrappedDifferenceOfTheClock)
{
    constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    // From Max - 499 it takes 499 ms to reach Max, one more to wrap to Min and 500 more to Min +
    // 500, which makes 1000. The last case gives -1000, which must compare as a negative number;
    // taken as unsigned it would be a huge interval and roll over.
    const struct {
        const char* what;
        std::int32_t lastMs, nowMs;
        bool rollsOver;
    } cases[] = {
        {"999 ms", 1'000, 1'999, false},
        {"1000 ms", 1'000, 2'000, true},
        {"wrapped, 1000 ms", Max - 499, Min + 500, true},
        {"wrapped, 999 ms", Max - 499, Min + 499, false},
        {"clock behind the last update", 2'000, 1'000, false},
    };
    for (const auto& c : cases) {
        viewState.lastRateUpdateMs = c.lastMs;
        viewState.framesCounted = 41;
        viewState.framesPerSecond = 7;
        setScriptedClock(c.nowMs, 0);
        drawFrame();
        // The frame being drawn is counted before the window closes, so 41 becomes 42 in both
        // outcomes.
        EXPECT_EQ(viewState.framesPerSecond, c.rollsOver ? 42 : 7) << c.what;
        EXPECT_EQ(viewState.framesCounted, c.rollsOver ? 0 : 42) << c.what;
        EXPECT_EQ(viewState.lastRateUpdateMs, c.rollsOver ? c.nowMs : c.lastMs) << c.what;
    }
}

TEST_F(StatusFrameTest, WithoutFontsNothingIsDrawnOrCounted)
{
    // Only the flag is cleared. The clock is far past the last update, so counters that remain 0
    // show that the update is skipped along with the drawing.
    viewState.fontsLoaded = 0;
    viewState.selection = SunSelected;
    const FrameImage frame = drawFrame();
    EXPECT_FALSE(anyPixelOtherThan(frame, 0, 0, ScreenWidth, ScreenHeight, 0));
    EXPECT_EQ(viewState.framesCounted, 0);
    EXPECT_EQ(viewState.framesPerSecond, 0);
    EXPECT_EQ(viewState.lastRateUpdateMs, 0);
}

TEST_F(StatusFrameTest, UnchangedTextsRenderNoGlyphs)
{
    viewState.selection = 1;
    // Otherwise the first frame would set the rate to 1, and the second would have a new display
    // text to render.
    viewState.lastRateUpdateMs = 5'000'000;  // the frame rate stays 0
    const FrameImage first = drawFrame();
    const std::int64_t rendersAfterFirst = textRenderCount();
    const FrameImage second = drawFrame();
    EXPECT_EQ(textRenderCount(), rendersAfterFirst);
    EXPECT_EQ(first.pixels, second.pixels);
    viewState.orbitRingsShown = 1;
    drawFrame();
    EXPECT_EQ(textRenderCount(), rendersAfterFirst + 1);  // only "orbits (o): on"
}

}  // namespace
