#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/view_state.h"
#include "platform/drawing.h"
#include "platform/sprites.h"
#include "scene/motion.h"
#include "scene/selection.h"
#include "tests/support/scene_fixture.h"
#include "world/world.h"

namespace {

constexpr std::int32_t ScreenWidth = 640;
constexpr std::int32_t ScreenHeight = 480;
constexpr std::int32_t CursorSide = 11;
constexpr Color SunImage = 0xFF00C0FFu;
// A 3 x 3 stand-in left in the highlight and picture slots: still there after
// a click means nothing was rebuilt.
constexpr std::int32_t MarkerSide = 3;

// Screen 640 x 480, five empty slots, a sun of size 202 at zoom 1 (its box is
// [219, 421) x [139, 341)).
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override { setUpScene(true); }
    void TearDown() override { resetScene(); }

    static void setUpScene(bool withCursorSprite)
    {
        ASSERT_TRUE(openSceneScreen(ScreenWidth, ScreenHeight));
        allocateWorldTables(4, 0);
        for (Planet& planet : planets) planet.kind = EmptyOrbit;
        if (withCursorSprite) fillSprite(CursorSprite, CursorSide, CursorSide, OpaqueWhite);
        placeSun(202);
    }

    // A planet whose square of the previous frame has its top-left at
    // (screenX, screenY), with a solid sprite of 8 x radius + 8 pixels.
    static void placePlanet(std::int32_t index, std::int32_t radius, float screenX, float screenY, Color color)
    {
        Planet& planet = planets[static_cast<std::size_t>(index)];
        planet.kind = DesertPlanet;
        planet.radius = static_cast<std::int16_t>(radius);
        planet.screenX = screenX;
        planet.screenY = screenY;
        fillSprite(index, 8 * radius + 8, 8 * radius + 8, color);
    }

    // The sun sprite, at the displayed side the frame loop keeps for the zoom.
    static void placeSun(std::int32_t size)
    {
        sun.size = size;
        fillSprite(SunSprite, size, size, SunImage);
        resizeSunForZoom();
    }
    static void resizeSunForZoom()
    {
        const std::int32_t side = nearestInteger(sun.size * viewState.zoomScale);
        setSpriteDisplaySize(SunSprite, side, side);
    }

    static void leaveMarkers()
    {
        fillSprite(HighlightSprite, MarkerSide, MarkerSide, OpaqueWhite);
        fillSprite(InfoPictureSprite, MarkerSide, MarkerSide, OpaqueWhite);
    }
    static bool highlightKept() { return spriteImage(HighlightSprite)->width == MarkerSide; }
    static bool pictureKept() { return spriteImage(InfoPictureSprite)->width == MarkerSide; }
};

// ---- Hit test -------------------------------------------------------------------
// Runs with the cursor sprite (the platform's overlap test) and without it
// (the plain box test on the cursor's 11 x 11 box): both must agree.

class HitTest : public SelectionTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { setUpScene(GetParam()); }
};

struct EdgeCase {
    const char* what;
    std::int32_t x, y;
    bool hit;
};

TEST_P(HitTest, CursorBoxTouchingAPlanetsBoxIsNoHit)
{
    // screenX 40.5 and screenY 60.5 round to 40 and 60 (ties to even); radius
    // 10 at zoom 1 gives Z = 20: the box is [40, 60) x [60, 80).
    placePlanet(0, 10, 40.5f, 60.5f, 0xFF0000FFu);
    const EdgeCase cases[] = {
        {"right edge on the left edge", 29, 65, false},
        {"one pixel over the left edge", 30, 65, true},
        {"left edge on the right edge", 60, 65, false},
        {"one pixel inside the right edge", 59, 65, true},
        {"bottom edge on the top edge", 45, 49, false},
        {"one pixel over the top edge", 45, 50, true},
        {"top edge on the bottom edge", 45, 80, false},
        {"one pixel inside the bottom edge", 45, 79, true},
        {"touching a corner only", 29, 49, false},
    };
    for (const EdgeCase& c : cases) {
        viewState.selection = NoSelection;
        selectAt(c.x, c.y);
        EXPECT_EQ(viewState.selection, c.hit ? 0 : NoSelection) << c.what;
    }
}

TEST_P(HitTest, CursorBoxTouchingTheSunsBoxIsNoHit)
{
    // Zoom 1.5: sunLeft = 320 - 151.5 -> 320 - 152 = 168 (ties to even), side 303.
    viewState.zoomScale = 1.5;
    resizeSunForZoom();
    const EdgeCase cases[] = {
        {"right edge on the sun's left edge", 157, 240, false},
        {"one pixel over it", 158, 240, true},
        {"left edge on the sun's right edge", 168 + 303, 240, false},
        {"one pixel inside it", 168 + 302, 240, true},
        {"bottom edge on the sun's top edge", 320, 88 - 11, false},  // sunTop = 240 - 151.5 -> 88
        {"one pixel over it", 320, 88 - 10, true},
    };
    for (const EdgeCase& c : cases) {
        viewState.selection = NoSelection;
        selectAt(c.x, c.y);
        EXPECT_EQ(viewState.selection, c.hit ? SunSelected : NoSelection) << c.what;
    }
}

TEST_P(HitTest, LowestIndexWinsAndLaterPlanetsAreNotResized)
{
    placePlanet(1, 10, 100.0f, 100.0f, 0xFF0000FFu);
    placePlanet(2, 10, 110.0f, 110.0f, 0xFF00FF00u);
    placePlanet(3, 10, 105.0f, 105.0f, 0xFFFF0000u);
    viewState.zoomScale = 0.8;  // Z = 16
    selectAt(110, 110);
    EXPECT_EQ(viewState.selection, 1);
    EXPECT_EQ(spriteDisplaySize(1).width, 16);
    EXPECT_EQ(spriteDisplaySize(2).width, 88);  // untouched: its pixel size
    EXPECT_EQ(spriteDisplaySize(3).width, 88);
}

TEST_P(HitTest, OnAnOddScreenTheSunsBoxStartsAtTheTruncatedHalf)
{
    // 641 x 481: sunLeft = 320 - 101 = 219 and sunTop = 240 - 101 = 139; the
    // exact halves would give 219.5 -> 220 and 139.5 -> 140.
    resetScene();
    ASSERT_TRUE(openSceneScreen(641, 481));
    allocateWorldTables(0, 0);
    planets[0].kind = EmptyOrbit;
    if (GetParam()) fillSprite(CursorSprite, CursorSide, CursorSide, OpaqueWhite);
    placeSun(202);
    const EdgeCase cases[] = {
        {"one pixel over the left edge", 219 - 10, 300, true},
        {"touching the left edge", 219 - 11, 300, false},
        {"one pixel over the top edge", 300, 139 - 10, true},
        {"touching the top edge", 300, 139 - 11, false},
    };
    for (const EdgeCase& c : cases) {
        viewState.selection = NoSelection;
        selectAt(c.x, c.y);
        EXPECT_EQ(viewState.selection, c.hit ? SunSelected : NoSelection) << c.what;
    }
}

TEST_P(HitTest, TheSunWinsOverAnyPlanet)
{
    placePlanet(0, 20, 300.0f, 220.0f, 0xFF0000FFu);  // in front of the sun
    selectAt(310, 230);
    EXPECT_EQ(viewState.selection, SunSelected);
}

TEST_P(HitTest, ClickAfterAZoomTestsLastFramesSquaresWithTheNewSize)
{
    // Drawn last frame at zoom 1 with its square at (40, 60), 20 wide; the
    // zoom has just become 2: the box is now 40 wide at the same corner.
    placePlanet(0, 10, 40.0f, 60.0f, 0xFF0000FFu);
    viewState.zoomScale = 2.0;
    resizeSunForZoom();
    selectAt(75, 90);
    EXPECT_EQ(viewState.selection, 0);
    EXPECT_EQ(spriteDisplaySize(0).width, 40);
    EXPECT_EQ(spriteDisplaySize(0).height, 40);
}

TEST_P(HitTest, EmptyOrbitsAreNeverHit)
{
    placePlanet(0, 10, 40.0f, 60.0f, 0xFF0000FFu);
    planets[0].kind = EmptyOrbit;
    selectAt(45, 65);
    EXPECT_EQ(viewState.selection, NoSelection);
}

INSTANTIATE_TEST_SUITE_P(CursorSprite, HitTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Present" : "Absent"; });

// ---- Selection changes ---------------------------------------------------------

// One row of the state table: starting selection, click point, resulting
// selection and whether the highlight and picture were rebuilt.
struct Transition {
    const char* what;
    std::int32_t from;
    std::int32_t clickX, clickY;
    std::int32_t to;
    bool rebuilt;
};

TEST_F(SelectionTest, StateTable)
{
    placePlanet(0, 10, 40.0f, 60.0f, 0xFF0000FFu);
    placePlanet(1, 12, 500.0f, 400.0f, 0xFF00FF00u);
    const Transition table[] = {
        {"nothing -> empty space", NoSelection, 5, 5, NoSelection, false},
        {"planet -> empty space", 0, 5, 5, NoSelection, false},
        {"sun -> empty space", SunSelected, 5, 5, NoSelection, false},
        {"planet -> same planet", 0, 45, 65, 0, false},
        {"sun -> sun", SunSelected, 300, 200, SunSelected, false},
        {"nothing -> planet", NoSelection, 45, 65, 0, true},
        {"other planet -> planet", 1, 45, 65, 0, true},
        {"sun -> planet", SunSelected, 505, 405, 1, true},
        {"nothing -> sun", NoSelection, 300, 200, SunSelected, true},
        {"planet -> sun", 0, 300, 200, SunSelected, true},
    };
    for (const Transition& row : table) {
        leaveMarkers();
        viewState.selection = row.from;
        selectAt(row.clickX, row.clickY);
        EXPECT_EQ(viewState.selection, row.to) << row.what;
        EXPECT_EQ(highlightKept(), !row.rebuilt) << row.what;
        EXPECT_EQ(pictureKept(), !row.rebuilt) << row.what;
    }
}

TEST_F(SelectionTest, ClickingTheSelectedSunAgainKeepsThePictureOfTheFirstSelection)
{
    selectAt(300, 200);
    ASSERT_EQ(viewState.selection, SunSelected);
    fillSprite(SunSprite, sun.size, sun.size, 0xFF123456u);  // the sun shimmered since
    resizeSunForZoom();
    selectAt(300, 200);
    EXPECT_EQ(viewState.selection, SunSelected);
    EXPECT_EQ(spriteImage(InfoPictureSprite)->at(101, 101), SunImage);
}

TEST_F(SelectionTest, EmptySpaceClearsButLeavesTheSpritesInTheirSlots)
{
    placePlanet(0, 10, 40.0f, 60.0f, 0xFF0000FFu);
    selectAt(45, 65);
    ASSERT_EQ(viewState.selection, 0);
    selectAt(5, 5);
    EXPECT_EQ(viewState.selection, NoSelection);
    EXPECT_EQ(spriteImage(HighlightSprite)->width, 44);
    EXPECT_EQ(spriteImage(InfoPictureSprite)->width, 88);
}

// ---- Highlight ------------------------------------------------------------------

// Alpha of the highlight at distance `d` right of its centre, on its middle row.
std::uint32_t highlightAlphaRightOfCentre(std::int32_t d)
{
    const SpriteImage& image = *spriteImage(HighlightSprite);
    return alphaOf(image.at(image.width / 2 + d, image.height / 2));
}

// Alpha the ring's gradient gives at distance d for gradient radius g.
double ringAlpha(double d, double g)
{
    const double position = std::min(d / g, 1.0);
    return position <= 0.9 ? 255.0 * position / 0.9 : 255.0 * (1.0 - position) / 0.1;
}

struct PlanetHighlightCase {
    std::int32_t radius;
    std::int32_t side;  // 4 x radius + 4
};

TEST_F(SelectionTest, PlanetHighlightIsARingCutOffAtFourPixelsShortOfItsGradient)
{
    const PlanetHighlightCase cases[] = {{50, 204}, {24, 100}, {20, 84}, {5, 24}};
    for (const PlanetHighlightCase& c : cases) {
        viewState.selection = NoSelection;
        placePlanet(0, c.radius, 40.0f, 60.0f, 0xFF0000FFu);
        selectAt(41, 61);
        ASSERT_EQ(viewState.selection, 0) << c.radius;
        const SpriteImage& image = *spriteImage(HighlightSprite);
        ASSERT_EQ(image.width, c.side) << c.radius;
        ASSERT_EQ(image.height, c.side) << c.radius;
        EXPECT_EQ(spriteDisplaySize(HighlightSprite).width, c.side) << c.radius;

        const std::int32_t g = c.side / 2;
        const std::int32_t d = g - 4;
        EXPECT_EQ(highlightAlphaRightOfCentre(0), 0u) << c.radius;
        for (std::int32_t distance = 1; distance <= d; ++distance)
            EXPECT_NEAR(highlightAlphaRightOfCentre(distance), ringAlpha(distance, g), 1.0)
                << "radius " << c.radius << " distance " << distance;
        // The hard edge: nothing beyond the disc, although the gradient is not yet 0 there.
        EXPECT_GT(highlightAlphaRightOfCentre(d), 0u) << c.radius;
        for (std::int32_t distance = d + 1; distance < g; ++distance)
            EXPECT_EQ(highlightAlphaRightOfCentre(distance), 0u) << c.radius;
        EXPECT_EQ(image.at(0, 0), TransparentBlack) << c.radius;
    }
    // Radius 24: G = 50, so 0.9 G is the pixel 45 from the centre: opaque white.
    placePlanet(0, 24, 40.0f, 60.0f, 0xFF0000FFu);
    viewState.selection = NoSelection;
    selectAt(41, 61);
    EXPECT_EQ(spriteImage(HighlightSprite)->at(50 + 45, 50), OpaqueWhite);
}

struct SunHighlightCase {
    std::int32_t size;
    double zoomScale;
    std::int32_t displayedSide;  // nearest(size x zoom)
};

TEST_F(SelectionTest, SunHighlightFadesOutAtItsEdgeAndMatchesTheSunsDisplayedSide)
{
    const SunHighlightCase cases[] = {{202, 1.0, 202}, {282, 1.0, 282}, {282, 0.2, 56}, {202, 1.5, 303}, {250, 3.0, 750}};
    for (const SunHighlightCase& c : cases) {
        viewState.selection = NoSelection;
        viewState.zoomScale = c.zoomScale;
        placeSun(c.size);
        selectAt(ScreenWidth / 2, ScreenHeight / 2);
        ASSERT_EQ(viewState.selection, SunSelected) << c.size;
        const SpriteImage& image = *spriteImage(HighlightSprite);
        ASSERT_EQ(image.width, 2 * c.size) << c.size;
        ASSERT_EQ(image.height, 2 * c.size) << c.size;
        EXPECT_EQ(spriteDisplaySize(HighlightSprite).width, c.displayedSide) << c.size;
        EXPECT_EQ(spriteDisplaySize(HighlightSprite).height, c.displayedSide) << c.size;

        const std::int32_t g = c.size - 4;
        EXPECT_EQ(highlightAlphaRightOfCentre(0), 0u) << c.size;
        for (std::int32_t distance = 1; distance < c.size; ++distance)
            EXPECT_NEAR(highlightAlphaRightOfCentre(distance), ringAlpha(distance, g), 1.0)
                << "size " << c.size << " distance " << distance;
        EXPECT_EQ(highlightAlphaRightOfCentre(g), 0u) << c.size;
    }
}

// ---- Info picture ---------------------------------------------------------------

TEST_F(SelectionTest, InfoPictureIsAStillCopyAtTheBodysPixelSizeShown100By100)
{
    placePlanet(2, 10, 40.0f, 60.0f, 0xFF0000FFu);
    ASSERT_TRUE(beginDrawingOnSprite(2));  // a pattern, so the copy is checked pixel by pixel
    setDrawMode(DrawAllChannels);
    setFrontColor(0x80FFFF00u);
    drawBox(10, 20, 30, 5);
    endDrawing();
    const SpriteImage original = *spriteImage(2);

    selectAt(45, 65);
    ASSERT_EQ(viewState.selection, 2);
    const SpriteImage& picture = *spriteImage(InfoPictureSprite);
    EXPECT_EQ(picture.width, 88);
    EXPECT_EQ(picture.height, 88);
    EXPECT_EQ(picture.pixels, original.pixels);
    EXPECT_EQ(spriteDisplaySize(InfoPictureSprite).width, 100);
    EXPECT_EQ(spriteDisplaySize(InfoPictureSprite).height, 100);

    fillSprite(2, 88, 88, 0xFFFFFFFFu);
    EXPECT_EQ(spriteImage(InfoPictureSprite)->pixels, original.pixels);

    selectAt(300, 200);
    ASSERT_EQ(viewState.selection, SunSelected);
    EXPECT_EQ(spriteImage(InfoPictureSprite)->width, 202);
    EXPECT_EQ(spriteImage(InfoPictureSprite)->at(0, 0), SunImage);
    EXPECT_EQ(spriteDisplaySize(InfoPictureSprite).width, 100);
}

}  // namespace
