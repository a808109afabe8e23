/*
 * Checks how planets are culled, sized, moved and drawn, first through the single functions and
 * then through whole frames rendered by the headless backend. The frame tests fill the global
 * planet table and view state, run updateAndDrawPlanets between clearing and presenting the
 * screen, and then inspect both the pixels and the stored angle and square position. Each such run
 * also advances the angles by one step, so expected angles depend on how many frames were drawn.
 * The screen must be opened before planets are placed, and every fixture resets the shared state
 * so that tests do not affect one another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iomanip>
#include <limits>
#include <vector>

#include "app/view_state.h"
#include "platform/sprites.h"
#include "scene/motion.h"
#include "tests/support/scene_fixture.h"
#include "world/world.h"

namespace {

// 2π to double precision, used to undo and predict the wrap of the angle.
constexpr double FullTurn = 6.283185307179586476925286766559;

// ---- Culling -----------------------------------------------------------------

struct CullCase {
    const char* what;
    std::int32_t x, y, w, h;
    bool onScreen;
};

class CullingTest : public ::testing::TestWithParam<CullCase> {
protected:
    // Culling needs only the screen size from the view state, so no screen is opened here.
    void SetUp() override
    {
        viewState.screenWidth = 640;
        viewState.screenHeight = 480;
    }
    void TearDown() override { viewState = ViewState{}; }
};

// Each edge is compared with its own axis alone: left and right with 0..width, top and bottom with
// 0..height, limits included. One edge in range is enough, so a square above the screen counts as
// on screen when its left edge is between 0 and the width, although nothing of it is visible.
TEST_P(CullingTest, FalseOnlyWhenAllFourEdgesAreOutsideTheirRanges)
{
    const CullCase& c = GetParam();
    EXPECT_EQ(isOnScreen(c.x, c.y, c.w, c.h), c.onScreen) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Squares, CullingTest,
    ::testing::Values(
        CullCase{"inside", 100, 100, 20, 20, true},
        CullCase{"only the left edge inside", 630, -50, 20, 20, true},
        CullCase{"only the right edge inside", -10, -50, 20, 20, true},
        CullCase{"only the top edge inside", -50, 470, 20, 20, true},
        CullCase{"only the bottom edge inside", -50, -10, 20, 20, true},
        CullCase{"off the top-left corner", -50, -50, 20, 20, false},
        CullCase{"off the top-right corner", 650, -50, 20, 20, false},
        CullCase{"off the bottom-right corner", 650, 490, 20, 20, false},
        CullCase{"off the bottom-left corner", -50, 490, 20, 20, false},
        CullCase{"left edge exactly on the width", 640, -50, 20, 20, true},
        CullCase{"left edge one past the width", 641, -50, 20, 20, false},
        CullCase{"right edge exactly on 0", -20, -50, 20, 20, true},
        CullCase{"right edge one short of 0", -21, -50, 20, 20, false},
        CullCase{"top edge exactly on the height", -50, 480, 20, 20, true},
        CullCase{"top edge one past the height", -50, 481, 20, 20, false},
        CullCase{"bottom edge exactly on 0", -50, -20, 20, 20, true},
        CullCase{"bottom edge one short of 0", -50, -21, 20, 20, false},
        CullCase{"wholly left, vertically inside", -100, 200, 20, 20, true},
        CullCase{"wholly above, horizontally inside", 300, -100, 20, 20, true},
        // Edge coordinates, not overlap: a square enclosing the screen has none inside.
        CullCase{"enclosing the whole screen", -10, -10, 700, 600, false}));

// ---- Displayed side ----------------------------------------------------------

struct SideCase {
    std::int32_t radius;
    double zoomScale;
    std::int32_t side;
};

// A scale of 0.25 is exact in binary, so these products are true ties. 2.5 -> 2 rules out rounding
// halves up, and 3.5 -> 4 rules out truncation.
TEST(PlanetDisplayedSide, RoundsTwiceTheScaledRadiusToNearestTiesToEven)
{
    const SideCase cases[] = {
        {5, 0.2, 2},     // smallest planet at the smallest scale
        {50, 3.0, 300},  // largest planet at the largest scale
        {5, 0.25, 2},    // 2.5 -> 2
        {7, 0.25, 4},    // 3.5 -> 4
        {3, 0.25, 2},    // 1.5 -> 2
        {20, 1.0, 40},
    };
    for (const SideCase& c : cases)
        EXPECT_EQ(planetDisplayedSide(c.radius, c.zoomScale), c.side) << c.radius << " at " << c.zoomScale;
}

// ---- Orbit angle -------------------------------------------------------------

using AngleAdvance = float (*)(float angle, float step);

// The comparison case for the long run: the sum is taken in double and rounded to float, but never
// wrapped.
float unboundedAdvance(float angle, float step)
{
    return static_cast<float>(static_cast<double>(angle) + step);
}

// Largest gap, over `frames` frames from angle 0, between the per-frame change
// of the angle (unwrapped across a full turn) and the step.
double worstStepError(AngleAdvance advance, float step, std::int64_t frames)
{
    float angle = 0.0f;
    double worst = 0.0;
    for (std::int64_t frame = 0; frame < frames; ++frame) {
        const float next = advance(angle, step);
        double change = static_cast<double>(next) - angle;
        // A negative change means the angle wrapped. From 6.28 with step 0.0084 the next angle is
        // about 0.0052; the change of -6.2748 plus a full turn gives back 0.0084.
        if (change < 0.0) change += FullTurn;
        worst = std::max(worst, std::abs(change - step));
        angle = next;
    }
    return worst;
}

// Over a hundred hours at 60 frames per second.
constexpr std::int64_t LongRunFrames = 25'000'000;
// Half a float ulp just below 2π: the rounding of an angle kept within one turn.
const double AngleRoundingTolerance = 0.5 * std::ldexp(1.0, -21) + 1e-12;

TEST(OrbitAngle, KeepsMovingByItsStepForHundredsOfHours)
{
    const float innermostStep = 0.0084f;
    // 1.4 to the 19th is about 598, so this step is only about 0.000014, the harder case for float
    // precision.
    const float outermostStep = static_cast<float>(0.0084 / std::pow(1.4, 19));
    for (const float step : {innermostStep, outermostStep}) {
        EXPECT_LE(worstStepError(advanceOrbitAngle, step, LongRunFrames), AngleRoundingTolerance) << step;
        // A float accumulated without bound loses the step in its rounding.
        EXPECT_GT(worstStepError(unboundedAdvance, step, LongRunFrames), 0.5 * step) << step;
    }
}

TEST(OrbitAngle, FirstTurnIsThePlainFloatSumAndTheAngleStaysWithinOneTurn)
{
    const float step = 0.0084f;
    float bounded = 0.0f;
    float plain = 0.0f;
    // Stops just before the step that would reach a full turn, so no wrap takes place inside the
    // loop and exact float equality can be required.
    while (static_cast<double>(plain) + step < FullTurn) {
        bounded = advanceOrbitAngle(bounded, step);
        plain = unboundedAdvance(plain, step);
        ASSERT_EQ(bounded, plain);
    }
    // The first wrapping step. The angle was below a full turn before it, so what remains after
    // the wrap is less than one step.
    const float wrapped = advanceOrbitAngle(bounded, step);
    EXPECT_GE(wrapped, 0.0f);
    EXPECT_LT(wrapped, step);
    EXPECT_NEAR(static_cast<double>(wrapped), static_cast<double>(bounded) + step - FullTurn, AngleRoundingTolerance);
}

// ---- Frames ------------------------------------------------------------------

constexpr std::int32_t ScreenWidth = 640;
constexpr std::int32_t ScreenHeight = 480;
// 8 x radius + 8 for radius 7: large enough for exact bilinear sampling.
constexpr std::int32_t PlanetRadius = 7;
// 8 x 7 + 8 = 64 pixels.
constexpr std::int32_t PlanetSpriteSide = 8 * PlanetRadius + 8;

class MotionFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openSceneScreen(ScreenWidth, ScreenHeight));
        // Slots 0 to 3, four planets at most.
        useSlots(3);
    }

    // Slots 0..lastIndex, all empty until placed.
    static void useSlots(std::int32_t lastIndex)
    {
        allocateWorldTables(lastIndex, 0);
        // Slots a test does not fill must stay out of the frame, so all start as empty orbits.
        for (Planet& planet : planets) planet.kind = EmptyOrbit;
    }
    void TearDown() override { resetScene(); }

    // A still planet of radius 7 at `angle` with a solid sprite of `color`.
    void placePlanet(std::int32_t index, std::int32_t orbitRadius, float angle, Color color)
    {
        Planet& planet = planets[static_cast<std::size_t>(index)];
        planet.kind = RockPlanet;
        planet.orbitRadius = orbitRadius;
        planet.radius = PlanetRadius;
        // With no step the planet is drawn exactly at the given angle, and repeated frames are
        // identical. Tests of movement set their own step afterwards.
        planet.angularStep = 0.0f;
        planet.angle = angle;
        planet.color = color & 0xFFFFFFu;
        // The sprite is stored under the planet's own index. Its size is fixed, so a test that
        // changes the radius later changes only the displayed square, not the sprite.
        fillSprite(index, PlanetSpriteSide, PlanetSpriteSide, color);
    }

    // Clearing first keeps pixels of the previous frame out of the counts. Every call moves the
    // planets once.
    FrameImage drawFrame()
    {
        clearSceneScreen();
        updateAndDrawPlanets();
        return presentSceneFrame();
    }
};

struct PixelBox {
    // Bounds start inverted, left and top at the maximum and right and bottom at -1, so the first
    // pixel found sets all four. Right and bottom are exclusive.
    std::int32_t count = 0;
    double sumX = 0.0, sumY = 0.0;
    std::int32_t left = std::numeric_limits<std::int32_t>::max(), top = left, right = -1, bottom = -1;
    // Half is added because a pixel's centre lies 0.5 past its coordinate: columns 10 to 23
    // average 16.5, giving 17, the middle between 10 and 24. With no pixels this is 0 / 0, so
    // check count first.
    double centreX() const { return sumX / count + 0.5; }
    double centreY() const { return sumY / count + 0.5; }
};

// Compares the colour exactly and ignores alpha. Pixels blended with the background are not
// counted.
PixelBox pixelsOfColor(const FrameImage& frame, Color rgb)
{
    PixelBox box;
    for (std::int32_t y = 0; y < frame.height; ++y)
        for (std::int32_t x = 0; x < frame.width; ++x)
            if (rgbOf(frame.at(x, y)) == rgb) {
                ++box.count;
                box.sumX += x;
                box.sumY += y;
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

TEST_F(MotionFrameTest, EachPlanetShowsCentredOnItsOrbitPoint)
{
    struct Placement {
        std::int32_t orbitRadius;
        float angle;
        Color color;
        double zoomScale;
    };
    const Placement placements[] = {
        {100, 0.0f, 0xFF0000FFu, 1.0},
        {150, 1.3f, 0xFF00FF00u, 1.0},
        {180, 3.9f, 0xFFFF0000u, 1.0},
        {120, 5.1f, 0xFF00FFFFu, 1.0},
    };
    // The headless renderer snaps a quad to whole pixels (left edge and width
    // truncated), which moves the drawn centre by up to 1.5 pixels.
    constexpr double CentreTolerance = 1.5;
    // Planets are placed anew for each scale. The displayed sides for radius 7 are 14, 17 (from
    // 16.8) and 8 (from 8.4).
    for (const double zoomScale : {1.0, 1.2, 0.6}) {
        viewState.zoomScale = zoomScale;
        for (std::int32_t i = 0; i < 4; ++i)
            placePlanet(i, placements[i].orbitRadius, placements[i].angle, placements[i].color);
        const FrameImage frame = drawFrame();
        const std::int32_t side = planetDisplayedSide(PlanetRadius, zoomScale);
        for (std::int32_t i = 0; i < 4; ++i) {
            const Placement& p = placements[i];
            // The orbit is scaled about the screen centre: at zoom 1.2 the first planet, with
            // orbit 100 and angle 0, belongs at x = 320 + 120 = 440.
            const double orbitX = ScreenWidth / 2.0 + p.orbitRadius * std::cos(p.angle) * zoomScale;
            const double orbitY = ScreenHeight / 2.0 + p.orbitRadius * std::sin(p.angle) * zoomScale;
            const PixelBox box = pixelsOfColor(frame, p.color & 0xFFFFFFu);
            // Must stop the test here, since the centres below divide by the count.
            ASSERT_GT(box.count, 0) << "planet " << i << " at zoom " << zoomScale;
            EXPECT_NEAR(box.centreX(), orbitX, CentreTolerance) << "planet " << i << " at zoom " << zoomScale;
            EXPECT_NEAR(box.centreY(), orbitY, CentreTolerance) << "planet " << i << " at zoom " << zoomScale;
            EXPECT_NEAR(box.right - box.left, side, 1) << "planet " << i << " at zoom " << zoomScale;
            EXPECT_NEAR(box.bottom - box.top, side, 1) << "planet " << i << " at zoom " << zoomScale;
        }
    }
}

TEST_F(MotionFrameTest, SquareUsesTheExactHalfOfAnOddScreen)
{
    // The fixture has already opened a 640 x 480 screen; it is released before one of odd size is
    // opened.
    resetScene();
    ASSERT_TRUE(openSceneScreen(641, 481));
    useSlots(0);
    placePlanet(0, 100, 0.0f, 0xFFFFFFFFu);
    planets[0].radius = 10;
    updateAndDrawPlanets();
    // Halving 641 as an integer would give 320 and a position of 410. Halves are exact in float,
    // so equality is a fair check.
    EXPECT_EQ(planets[0].screenX, 410.5f);  // 100 + 320.5 - 10
    EXPECT_EQ(planets[0].screenY, 230.5f);  // 0 + 240.5 - 10
}

TEST_F(MotionFrameTest, SquareComesFromTheAdvancedAngleThroughFloatOffsets)
{
    resetScene();
    ASSERT_TRUE(openSceneScreen(641, 481));
    useSlots(0);
    placePlanet(0, 180, 0.0f, 0xFFFFFFFFu);
    planets[0].radius = 10;
    planets[0].angularStep = 0.056f;
    viewState.zoomScale = 1.5;
    updateAndDrawPlanets();
    // The square below must come from this new angle. From the old angle 0 it would be at 270 +
    // 320.5 - 15 = 575.5 and 0 + 240.5 - 15 = 225.5.
    EXPECT_EQ(planets[0].angle, 0.056f);
    // 270 cos(0.056) = 269.57675060 -> float 269.57675171; + 320.5 - 15.
    // Without the float offset the sum would round to 575.07672119.
    EXPECT_EQ(planets[0].screenX, 575.0767822265625f) << std::setprecision(17) << planets[0].screenX;
    // 270 sin(0.056) = 15.11209899 -> float 15.11209869; + 240.5 - 15.
    EXPECT_EQ(planets[0].screenY, 240.61209106445312f) << std::setprecision(17) << planets[0].screenY;
}

TEST_F(MotionFrameTest, SelectedPlanetsHighlightCoversExactlyItsSquare)
{
    placePlanet(1, 150, 0.7f, 0xFF00FF00u);
    fillSprite(HighlightSprite, PlanetSpriteSide, PlanetSpriteSide, 0xFFFFFFFFu);
    for (const double zoomScale : {1.0, 2.3}) {
        viewState.zoomScale = zoomScale;
        // The planet stands still, so the two frames can differ only by the highlight.
        viewState.selection = NoSelection;
        const FrameImage plain = drawFrame();
        viewState.selection = 1;
        const FrameImage highlighted = drawFrame();
        std::int32_t covered = 0;
        for (std::size_t p = 0; p < plain.pixels.size(); ++p) {
            const bool planetPixel = rgbOf(plain.pixels[p]) != 0;
            // The opaque white highlight must turn each planet pixel white and leave the rest
            // black. One that is too small leaves green pixels and one that is too large whitens
            // background, so either fails.
            ASSERT_EQ(rgbOf(highlighted.pixels[p]), planetPixel ? 0xFFFFFFu : 0u) << "pixel " << p;
            covered += planetPixel ? 1 : 0;
        }
        // Without this the comparison would also pass if no planet had been drawn.
        EXPECT_GT(covered, 0);
    }
}

TEST_F(MotionFrameTest, EmptyOrbitNeverMovesOrShows)
{
    placePlanet(0, 100, 0.0f, 0xFF0000FFu);
    placePlanet(1, 140, 2.0f, 0xFF00FF00u);
    placePlanet(2, 180, 4.0f, 0xFFFF0000u);
    // Changed after placing, so the slot still has a sprite, an angle and a step. Only its kind
    // can keep it still and hidden.
    planets[1].kind = EmptyOrbit;
    planets[1].angularStep = 0.01f;
    for (std::int32_t frameIndex = 0; frameIndex < 3; ++frameIndex) {
        const FrameImage frame = drawFrame();
        EXPECT_EQ(pixelsOfColor(frame, 0x00FF00u).count, 0);
        EXPECT_GT(pixelsOfColor(frame, 0x0000FFu).count, 0);
        EXPECT_GT(pixelsOfColor(frame, 0xFF0000u).count, 0);
    }
    EXPECT_EQ(planets[1].angle, 2.0f);
    // The square position is not computed for an empty orbit, so it remains 0.
    EXPECT_EQ(planets[1].screenX, 0.0f);
    EXPECT_EQ(planets[1].screenY, 0.0f);
}

TEST_F(MotionFrameTest, CulledPlanetStillAdvancesAndShowsNoHighlight)
{
    // Radius 50 at zoom 3 on a 200 x 150 screen: the 300-pixel square encloses
    // the screen, so none of its edges is inside and it is culled.
    resetScene();
    ASSERT_TRUE(openSceneScreen(200, 150));
    useSlots(0);
    // With orbit radius 0 the planet sits at the screen centre at any angle, so its movement does
    // not affect the culling.
    placePlanet(0, 0, 0.0f, 0xFF00FF00u);
    planets[0].radius = 50;
    planets[0].angularStep = 0.02f;
    fillSprite(HighlightSprite, PlanetSpriteSide, PlanetSpriteSide, 0xFFFFFFFFu);
    viewState.selection = 0;
    viewState.zoomScale = 3.0;

    const FrameImage frame = drawFrame();
    for (const Color pixel : frame.pixels) ASSERT_EQ(rgbOf(pixel), 0u);
    // The angle and position are updated before the culling decision, so a hidden planet keeps its
    // place in its orbit.
    EXPECT_EQ(planets[0].angle, 0.02f);
    EXPECT_EQ(planets[0].screenX, -50.0f);  // 100 - 150
    EXPECT_EQ(planets[0].screenY, -75.0f);  // 75 - 150

    // At zoom 1 the same square (100 wide) has edges inside and is drawn.
    viewState.zoomScale = 1.0;
    const FrameImage shown = drawFrame();
    // The square now runs from 50 to 150 across and 25 to 125 down. White is counted because the
    // highlight covers the green planet.
    EXPECT_GT(pixelsOfColor(shown, 0xFFFFFFu).count, 0);
    // Two frames were drawn, so two steps of 0.02 were taken.
    EXPECT_EQ(planets[0].angle, 0.04f);
}

TEST_F(MotionFrameTest, PlanetOffACornerIsSkippedButKeepsMoving)
{
    // Orbit 600 at 225 degrees lies beyond the top-left corner of 640 x 480.
    placePlanet(0, 600, 3.927f, 0xFF00FF00u);
    planets[0].angularStep = 0.001f;
    const FrameImage frame = drawFrame();
    EXPECT_EQ(pixelsOfColor(frame, 0x00FF00u).count, 0);
    // The same arithmetic as the program's: the sum is made in double and then rounded to float,
    // so the comparison can be exact.
    EXPECT_EQ(planets[0].angle, static_cast<float>(3.927f + static_cast<double>(0.001f)));
    // 14 is the displayed side at zoom 1, so this is the right edge. The square starts near x =
    // 320 - 424 - 7 = -111 and y = 240 - 424 - 7 = -191, which leaves all four edges negative.
    EXPECT_LT(planets[0].screenX + 14, 0.0f);
    EXPECT_LT(planets[0].screenY + 14, 0.0f);
}

}  // namespace
