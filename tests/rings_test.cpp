#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/view_state.h"
#include "platform/drawing.h"
#include "scene/rings.h"
#include "tests/support/scene_fixture.h"
#include "world/world.h"

namespace {

struct RingPlanet {
    PlanetType kind;
    std::int32_t orbitRadius;
    Color color;
};

// Four rings that never share pixels; slot 2 is an empty orbit (its colour is
// set only to prove it is never drawn).
const RingPlanet Rings[] = {
    {RockPlanet, 60, 0x0000FFu},
    {GasGiant, 100, 0x00FF00u},
    {EmptyOrbit, 140, 0xFF00FFu},
    {IcePlanet, 180, 0xFF0000u},
};
constexpr std::int32_t RingCount = 4;

class RingsTest : public ::testing::Test {
protected:
    void SetUp() override { open(640, 480); }
    void TearDown() override { resetScene(); }

    void open(std::int32_t width, std::int32_t height)
    {
        resetScene();
        ASSERT_TRUE(openSceneScreen(width, height));
        allocateWorldTables(RingCount - 1, 0);
        for (std::int32_t i = 0; i < RingCount; ++i) {
            Planet& planet = planets[static_cast<std::size_t>(i)];
            planet.kind = Rings[i].kind;
            planet.orbitRadius = Rings[i].orbitRadius;
            planet.color = Rings[i].color;
        }
    }

    static FrameImage drawFrame()
    {
        clearSceneScreen();
        EXPECT_TRUE(beginDrawingOnScreen());
        drawOrbitRings();
        endDrawing();
        return presentSceneFrame();
    }
};

// Every lit pixel of `frame`, with its colour.
struct LitPixel {
    std::int32_t x, y;
    Color rgb;
};
std::vector<LitPixel> litPixels(const FrameImage& frame)
{
    std::vector<LitPixel> lit;
    for (std::int32_t y = 0; y < frame.height; ++y)
        for (std::int32_t x = 0; x < frame.width; ++x)
            if (rgbOf(frame.at(x, y)) != 0) lit.push_back({x, y, rgbOf(frame.at(x, y))});
    return lit;
}

// Checks that the frame holds exactly the rings `expected` (colour, radius)
// around (centreX, centreY): each lit pixel lies on the ring of its colour,
// and each ring has those of its four axis points that are on the screen.
struct ExpectedRing {
    Color rgb;
    std::int32_t radius;
};
void expectExactlyRings(const FrameImage& frame, std::int32_t centreX, std::int32_t centreY,
                        const std::vector<ExpectedRing>& expected)
{
    for (const LitPixel& pixel : litPixels(frame)) {
        const ExpectedRing* ring = nullptr;
        for (const ExpectedRing& candidate : expected)
            if (candidate.rgb == pixel.rgb) ring = &candidate;
        ASSERT_NE(ring, nullptr) << "stray colour " << std::hex << pixel.rgb << " at " << std::dec << pixel.x << ","
                                 << pixel.y;
        const double distance = std::hypot(pixel.x - centreX, pixel.y - centreY);
        ASSERT_NEAR(distance, ring->radius, 1.0) << "pixel " << pixel.x << "," << pixel.y;
    }
    for (const ExpectedRing& ring : expected) {
        const std::int32_t axisPoints[4][2] = {{centreX + ring.radius, centreY},
                                               {centreX - ring.radius, centreY},
                                               {centreX, centreY + ring.radius},
                                               {centreX, centreY - ring.radius}};
        for (const auto& point : axisPoints) {
            if (point[0] < 0 || point[0] >= frame.width || point[1] < 0 || point[1] >= frame.height) continue;
            EXPECT_EQ(rgbOf(frame.at(point[0], point[1])), ring.rgb) << ring.radius << " at " << point[0] << "," << point[1];
        }
    }
}

TEST_F(RingsTest, AllRingsShownDrawsEveryPlanetsOrbitInItsColour)
{
    viewState.orbitRingsShown = 1;
    viewState.selection = 1;  // no effect while all rings are shown
    expectExactlyRings(drawFrame(), 320, 240, {{0x0000FFu, 60}, {0x00FF00u, 100}, {0xFF0000u, 180}});
}

TEST_F(RingsTest, RingRadiusFollowsTheZoomRoundedToNearestTiesToEven)
{
    viewState.orbitRingsShown = 1;
    viewState.zoomScale = 1.25;  // 75, 125, 225
    expectExactlyRings(drawFrame(), 320, 240, {{0x0000FFu, 75}, {0x00FF00u, 125}, {0xFF0000u, 225}});
    planets[0].orbitRadius = 50;   // 62.5 -> 62
    planets[1].orbitRadius = 102;  // 127.5 -> 128
    expectExactlyRings(drawFrame(), 320, 240, {{0x0000FFu, 62}, {0x00FF00u, 128}, {0xFF0000u, 225}});
}

TEST_F(RingsTest, RingsHiddenShowOnlyTheSelectedPlanetsRing)
{
    for (const std::int32_t selected : {0, 1, 3}) {
        viewState.selection = selected;
        expectExactlyRings(drawFrame(), 320, 240, {{Rings[selected].color, Rings[selected].orbitRadius}});
    }
}

TEST_F(RingsTest, RingsHiddenWithTheSunOrNothingSelectedDrawNoRing)
{
    for (const std::int32_t selection : {NoSelection, SunSelected}) {
        viewState.selection = selection;
        EXPECT_TRUE(litPixels(drawFrame()).empty()) << selection;
    }
}

TEST_F(RingsTest, OddScreenTruncatesTheRingCentre)
{
    open(641, 481);
    viewState.orbitRingsShown = 1;
    const FrameImage frame = drawFrame();
    expectExactlyRings(frame, 320, 240, {{0x0000FFu, 60}, {0x00FF00u, 100}, {0xFF0000u, 180}});
    // A symmetric outline has its pixel centroid exactly on the centre.
    double sumX = 0.0, sumY = 0.0;
    const std::vector<LitPixel> lit = litPixels(frame);
    for (const LitPixel& pixel : lit) {
        sumX += pixel.x;
        sumY += pixel.y;
    }
    EXPECT_DOUBLE_EQ(sumX / lit.size(), 320.0);
    EXPECT_DOUBLE_EQ(sumY / lit.size(), 240.0);
}

TEST_F(RingsTest, RingTallerThanTheScreenDrawsItsVisibleArcs)
{
    // At zoom 3 orbit 100 is a 300-pixel ring: wider than the half height of
    // 240, narrower than the half width of 320, so it leaves through the top
    // and bottom edges and shows as a left and a right arc.
    viewState.selection = 1;
    viewState.zoomScale = 3.0;
    const FrameImage frame = drawFrame();
    expectExactlyRings(frame, 320, 240, {{0x00FF00u, 300}});
    const std::vector<LitPixel> lit = litPixels(frame);
    constexpr double radius = 300.0;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const double halfChord = std::sqrt(radius * radius - (y - 240.0) * (y - 240.0));
        double nearestLeft = 1e9, nearestRight = 1e9;
        for (const LitPixel& pixel : lit) {
            if (pixel.y != y) continue;
            nearestLeft = std::min(nearestLeft, std::abs(pixel.x - (320.0 - halfChord)));
            nearestRight = std::min(nearestRight, std::abs(pixel.x - (320.0 + halfChord)));
        }
        EXPECT_LE(nearestLeft, 1.0) << "row " << y;
        EXPECT_LE(nearestRight, 1.0) << "row " << y;
    }
    EXPECT_EQ(rgbOf(frame.at(20, 240)), 0x00FF00u);
    EXPECT_EQ(rgbOf(frame.at(620, 240)), 0x00FF00u);
}

TEST_F(RingsTest, RingFarLargerThanTheScreenLeavesItUntouched)
{
    // Orbit 20000 at zoom 3: a 60000-pixel ring around the centre of a small
    // screen passes nowhere near it.
    open(200, 150);
    planets[3].orbitRadius = 20000;
    viewState.selection = 3;
    viewState.zoomScale = 3.0;
    EXPECT_TRUE(litPixels(drawFrame()).empty());
    // A ring wider than the screen but short of its half diagonal (125) shows
    // only across the four corners.
    planets[3].orbitRadius = 120;
    viewState.zoomScale = 1.0;
    const FrameImage corners = drawFrame();
    expectExactlyRings(corners, 100, 75, {{0xFF0000u, 120}});
    std::int32_t quadrantsLit[2][2] = {};
    for (const LitPixel& pixel : litPixels(corners)) quadrantsLit[pixel.x < 100][pixel.y < 75] = 1;
    EXPECT_EQ(quadrantsLit[0][0] + quadrantsLit[0][1] + quadrantsLit[1][0] + quadrantsLit[1][1], 4);
}

}  // namespace
