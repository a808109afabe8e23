/*
 * Exercises box, circle, point, span and flood-fill drawing, with the channel, gradient and filter
 * modes, by running short passes and comparing the resulting pixels with written-out masks,
 * computed numbers or a separately coded ring. A sprite test creates a sprite, begins a pass on
 * it, sets mode and colour, draws, ends the pass and reads the stored image; a screen test ends
 * the pass, presents and reads the frame back. The mode has to be set after a pass begins, because
 * beginning resets it along with the filter and gradient, while the front colour carries over. The
 * open pass and the front colour are shared state, so the fixtures close the pass after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/drawing.h"
#include "platform/internal/sprite_store.h"
#include "platform/display.h"
#include "platform/sprites.h"
#include "tests/support/scenario.h"

namespace {

constexpr SpriteSlot Canvas = 0;
// Second slot, for tests that need two sprites alive at once, such as an unclipped drawing to
// compare with a clipped one.
constexpr SpriteSlot WideCanvas = 1;
// Colours are packed with alpha in the top byte, then blue, green, and red in the lowest byte.
constexpr Color Ink = 0xFF0000FFu;  // opaque red

using PixelSet = std::set<std::pair<std::int32_t, std::int32_t>>;

// The pass is closed before the sprites are released, so no pass is left open on a sprite that is
// gone. Most tests have already ended their pass, so endDrawing also gets called with none open.
struct Drawing : ::testing::Test {
    void TearDown() override
    {
        endDrawing();
        releaseSprites();
    }
};

// Starts a pass on a fresh width x height sprite with every pixel `fill`.
void beginOnFreshSprite(SpriteSlot slot, std::int32_t width, std::int32_t height, Color fill = TransparentBlack)
{
    ASSERT_TRUE(createSprite(slot, width, height));
    ASSERT_TRUE(beginDrawingOnSprite(slot));
    // The fill must write alpha too. In default mode the box would keep the alpha already in the
    // sprite, and a fill such as 0x80102030 would lose its 0x80.
    setDrawMode(DrawAllChannels);
    setFrontColor(fill);
    drawBox(0, 0, width, height);
    setDrawMode(DrawDefault);
}

// Compares whole 32-bit values, so a pixel with the right red, green and blue but another alpha is
// not counted. The slot must hold a sprite, since the image pointer is dereferenced directly.
PixelSet pixelsOfColor(SpriteSlot slot, Color color)
{
    PixelSet found;
    const SpriteImage& image = *spriteImage(slot);
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (image.at(x, y) == color) found.insert({x, y});
        }
    }
    return found;
}

// Rows of the image, '#' where the pixel is `color`, '.' elsewhere.
std::vector<std::string> maskOf(SpriteSlot slot, Color color)
{
    const SpriteImage& image = *spriteImage(slot);
    std::vector<std::string> rows(image.height, std::string(image.width, '.'));
    // The pairs are (x, y) while the strings are indexed by row first, hence the swap.
    for (const auto& [x, y] : pixelsOfColor(slot, color)) rows[y][x] = '#';
    return rows;
}

// The classic incremental midpoint circle, as an independent reference.
PixelSet referenceRing(std::int32_t centreX, std::int32_t centreY, std::int32_t radius)
{
    PixelSet ring;
    std::int64_t x = 0;
    std::int64_t y = radius;
    std::int64_t decision = 1 - radius;
    while (x <= y) {
        const std::int64_t offsets[8][2] = {{x, y}, {-x, y}, {x, -y}, {-x, -y}, {y, x}, {-y, x}, {y, -x}, {-y, -x}};
        for (const auto& offset : offsets) {
            // Mirrored points coincide when x is 0 or equals y; the set keeps one of each, so its
            // size is the true pixel count.
            ring.insert({static_cast<std::int32_t>(centreX + offset[0]), static_cast<std::int32_t>(centreY + offset[1])});
        }
        // The sign tells whether the next point may stay on this row. Both updates use x and y as
        // they were before this step, so they must come before the changes to y and x.
        if (decision < 0) {
            decision += 2 * x + 3;
        } else {
            decision += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
    return ring;
}

// Cuts a pixel set to a target whose valid columns are 0 to width - 1 and rows 0 to height - 1.
PixelSet clipped(const PixelSet& pixels, std::int32_t width, std::int32_t height)
{
    PixelSet inside;
    for (const auto& pixel : pixels) {
        if (pixel.first >= 0 && pixel.second >= 0 && pixel.first < width && pixel.second < height) inside.insert(pixel);
    }
    return inside;
}

// ---- channel rules ----

struct ChannelRuleCase {
    const char* name;
    std::uint32_t mode;
    Color expected;
};

// Pixel 0x80102030 drawn over with 0x40AABBCC.
const ChannelRuleCase ChannelRuleCases[] = {
    {"default writes colour keeps alpha", DrawDefault, 0x80AABBCCu},
    {"all channels", DrawAllChannels, 0x40AABBCCu},
    {"alpha only", DrawAlphaOnly, 0x40102030u},
    {"all channels wins over alpha only", DrawAllChannels | DrawAlphaOnly, 0x40AABBCCu},
    {"outline flag leaves the rule alone", DrawOutline, 0x80AABBCCu},
};

struct ChannelRule : Drawing, ::testing::WithParamInterface<ChannelRuleCase> {};

// Gives each of the four primitives its own pixel of a 4 x 1 sprite, so one comparison shows
// whether they agree on the channel rule. A primitive with a rule of its own would make one
// element differ.
TEST_P(ChannelRule, PlotBoxCircleAndSpanWriteTheSameChannels)
{
    const ChannelRuleCase& rule = GetParam();
    constexpr Color Pixel = 0x80102030u;
    constexpr Color Colour = 0x40AABBCCu;
    beginOnFreshSprite(Canvas, 4, 1, Pixel);
    setDrawMode(rule.mode);
    setFrontColor(Colour);
    plot(0, 0);
    drawBox(1, 0, 1, 1);
    // Radius 0 covers only the centre, which keeps the circle out of its neighbours' pixels.
    drawCircle(2, 0, 0);
    // A span takes its colours from the array and not from the front colour, so the same value is
    // passed in both ways.
    plotSpan(3, 0, &Colour, 1);
    endDrawing();
    EXPECT_EQ(spriteImage(Canvas)->pixels, std::vector<Color>(4, rule.expected));
}

INSTANTIATE_TEST_SUITE_P(Modes, ChannelRule, ::testing::ValuesIn(ChannelRuleCases),
                         [](const ::testing::TestParamInfo<ChannelRuleCase>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "all
                             // channels" becomes all_channels. Case names must stay unique after
                             // this replacement, or the suite cannot register them.
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

TEST_F(Drawing, PlotSpanWritesGivenColoursWithTheChannelRuleAndClips)
{
    beginOnFreshSprite(Canvas, 3, 2, 0x7F000000u);
    const Color colours[] = {0x01000001u, 0x02000002u, 0x03000003u, 0x04000004u, 0x05000005u};
    // Element i lands in column -2 + i, so elements 2, 3 and 4 reach columns 0, 1 and 2. Clipping
    // has to skip source colours as well as pixels: restarting at element 0 would put 0x01000001
    // in column 0.
    plotSpan(-2, 1, colours, 5);  // only the last three land
    plotSpan(0, 2, colours, 5);   // below the sprite
    plotSpan(0, -1, colours, 5);  // above it
    plotSpan(3, 0, colours, 5);   // right of it
    // Covers columns -5 to -1, stopping just short of the sprite.
    plotSpan(-5, 0, colours, 5);  // left of it
    endDrawing();
    // The low three bytes come from the span and the 0x7F alpha from the fill, as default mode
    // demands.
    const std::vector<Color> expected = {0x7F000000u, 0x7F000000u, 0x7F000000u,
                                         0x7F000003u, 0x7F000004u, 0x7F000005u};
    EXPECT_EQ(spriteImage(Canvas)->pixels, expected);
}

// ---- boxes ----

struct BoxCase {
    const char* name;
    bool outline;
    std::int32_t left, top, width, height;
    std::vector<std::string> mask;  // on a 6 x 5 sprite
};

// An outline is clipped as pixels and not redrawn along the sprite's edge. The box at (-1, -1) of
// size 4 x 4 covers columns and rows -1 to 2, so only its right side in column 2 and its bottom in
// row 2 show. The box at (3, 2) of size 9 x 9 shows only its left side and top for the same
// reason.
const BoxCase BoxCases[] = {
    {"filled", false, 1, 1, 3, 2, {"......", ".###..", ".###..", "......", "......"}},
    {"outline", true, 1, 0, 4, 4, {".####.", ".#..#.", ".#..#.", ".####.", "......"}},
    {"outline one wide", true, 2, 1, 1, 3, {"......", "..#...", "..#...", "..#...", "......"}},
    {"outline one high", true, 0, 2, 5, 1, {"......", "......", "#####.", "......", "......"}},
    {"outline two high", true, 0, 2, 3, 2, {"......", "......", "###...", "###...", "......"}},
    {"outline single pixel", true, 5, 4, 1, 1, {"......", "......", "......", "......", ".....#"}},
    {"filled one wide", false, 0, 0, 1, 5, {"#.....", "#.....", "#.....", "#.....", "#....."}},
    {"filled zero width", false, 1, 1, 0, 3, {"......", "......", "......", "......", "......"}},
    {"outline negative height", true, 1, 1, 3, -2, {"......", "......", "......", "......", "......"}},
    {"filled past every edge", false, -3, -3, 12, 12, {"######", "######", "######", "######", "######"}},
    {"outline past left and top", true, -1, -1, 4, 4, {"..#...", "..#...", "###...", "......", "......"}},
    {"outline past right and bottom", true, 3, 2, 9, 9, {"......", "......", "...###", "...#..", "...#.."}},
};

struct Box : Drawing, ::testing::WithParamInterface<BoxCase> {};

TEST_P(Box, ExactPixelSet)
{
    const BoxCase& box = GetParam();
    beginOnFreshSprite(Canvas, 6, 5);
    // All channels are needed because the sprite starts with alpha 0. In default mode the box
    // would leave 0x000000FF, which does not equal Ink, and the mask would come out empty.
    setDrawMode(DrawAllChannels | (box.outline ? DrawOutline : 0u));
    setFrontColor(Ink);
    drawBox(box.left, box.top, box.width, box.height);
    endDrawing();
    EXPECT_EQ(maskOf(Canvas, Ink), box.mask);
}

// Runs the same shapes as the exact-set test but counts visits. This matters at corners and in
// thin outlines: a one-wide outline has its left and right sides in the same column and must not
// draw it twice.
TEST_P(Box, EachPixelOnce)
{
    const BoxCase& box = GetParam();
    beginOnFreshSprite(Canvas, 6, 5, 0x00000000u);
    setDrawMode(DrawFilter | (box.outline ? DrawOutline : 0u));
    // Adds one per visit, so a pixel visited twice reads 2.
    setPixelFilter([](std::int32_t, std::int32_t, Color, Color target) { return target + 1; });
    drawBox(box.left, box.top, box.width, box.height);
    endDrawing();
    // Matching on 1 alone rejects both faults: a missed pixel still holds 0 and a repeated one
    // holds 2, and neither becomes '#'.
    EXPECT_EQ(maskOf(Canvas, 1), box.mask);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Box, ::testing::ValuesIn(BoxCases),
                         [](const ::testing::TestParamInfo<BoxCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

TEST_F(Drawing, ProgressBarOutlineCoversItsFirstAndLastColumns)
{
    constexpr std::int32_t CentreX = 450;
    beginOnFreshSprite(Canvas, 900, 60);
    setDrawMode(DrawAllChannels | DrawOutline);
    setFrontColor(Ink);
    // Columns run from 50 to 849 and rows from 10 to 49, so the last column is CentreX + 399 and
    // CentreX + 400 is already outside.
    drawBox(CentreX - 400, 10, 800, 40);
    endDrawing();
    const SpriteImage& image = *spriteImage(Canvas);
    EXPECT_EQ(image.at(CentreX - 400, 30), Ink);
    EXPECT_EQ(image.at(CentreX + 399, 30), Ink);
    EXPECT_EQ(image.at(CentreX + 400, 30), TransparentBlack);
    EXPECT_EQ(image.at(CentreX - 401, 30), TransparentBlack);
    EXPECT_EQ(image.at(CentreX, 10), Ink);
    EXPECT_EQ(image.at(CentreX, 49), Ink);
    EXPECT_EQ(image.at(CentreX, 50), TransparentBlack);
    EXPECT_EQ(image.at(CentreX, 30), TransparentBlack);
    // Top and bottom have 800 pixels each; the two sides add 40 - 2 = 38 each because the corners
    // belong to the rows. The total is 1676.
    EXPECT_EQ(pixelsOfColor(Canvas, Ink).size(), 2u * 800u + 2u * 38u);
}

// ---- filled circles ----

TEST_F(Drawing, FilledCircleOfRadiusTwo)
{
    beginOnFreshSprite(Canvas, 7, 7);
    setDrawMode(DrawAllChannels);
    setFrontColor(Ink);
    // A pixel belongs to the disc when dx * dx + dy * dy is at most 4. One row from the centre
    // that allows dx up to 1, two rows away only dx = 0, which gives row widths 1, 3, 5, 3, 1.
    drawCircle(3, 3, 2);
    endDrawing();
    const std::vector<std::string> expected = {
        ".......", "...#...", "..###..", ".#####.", "..###..", "...#...", ".......",
    };
    EXPECT_EQ(maskOf(Canvas, Ink), expected);
}

// Radius 0 still has a pixel, because the centre is at distance 0; a negative radius has none, in
// both filled and outline mode. The three circles use different centres, so a wrongly drawn one
// would add its own pixel to the set.
TEST_F(Drawing, FilledCircleOfRadiusZeroIsTheCentreAndNegativeIsNothing)
{
    beginOnFreshSprite(Canvas, 3, 3);
    setDrawMode(DrawAllChannels);
    setFrontColor(Ink);
    drawCircle(1, 1, 0);
    drawCircle(0, 0, -1);
    setDrawMode(DrawAllChannels | DrawOutline);
    drawCircle(2, 2, -3);
    endDrawing();
    EXPECT_EQ(pixelsOfColor(Canvas, Ink), (PixelSet{{1, 1}}));
}

// Compares a vector of visits and not a set, so a repeated pixel or a changed order fails as well
// as a wrong shape. The order is top row first and left to right within a row, which filters that
// read neighbouring pixels can observe.
TEST_F(Drawing, FilledCircleIsEveryPixelWithinTheRadiusOnceRowByRow)
{
    // Static because the filter lambda captures nothing and could not reach an ordinary local. It
    // therefore keeps its contents between radii and is cleared before each one.
    static std::vector<std::pair<std::int32_t, std::int32_t>> visits;
    for (const std::int32_t radius : {1, 3, 7, 20, 141}) {
        // Leaves two empty pixels on each side of the disc. For radius 1 the side is 7, the centre
        // 3 and the disc spans 2 to 4, so nothing is clipped.
        const std::int32_t side = 2 * radius + 5;
        const std::int32_t centre = radius + 2;
        beginOnFreshSprite(Canvas, side, side);
        visits.clear();
        setDrawMode(DrawFilter);
        setPixelFilter([](std::int32_t x, std::int32_t y, Color, Color target) {
            visits.push_back({x, y});
            // Returning the target leaves the sprite as it was; only the recorded visits matter.
            return target;
        });
        drawCircle(centre, centre, radius);
        endDrawing();

        std::vector<std::pair<std::int32_t, std::int32_t>> expected;
        for (std::int32_t y = 0; y < side; ++y) {
            for (std::int32_t x = 0; x < side; ++x) {
                const std::int32_t dx = x - centre;
                const std::int32_t dy = y - centre;
                if (dx * dx + dy * dy <= radius * radius) expected.push_back({x, y});
            }
        }
        EXPECT_EQ(visits, expected) << "radius " << radius;
    }
}

// ---- circle outlines ----

TEST_F(Drawing, OutlineIsTheMidpointRingForEveryRadius)
{
    for (std::int32_t radius = 0; radius <= 300; ++radius) {
        const std::int32_t side = 2 * radius + 3;
        beginOnFreshSprite(Canvas, side, side);
        setDrawMode(DrawAllChannels | DrawOutline);
        setFrontColor(Ink);
        drawCircle(radius + 1, radius + 1, radius);
        endDrawing();
        ASSERT_EQ(pixelsOfColor(Canvas, Ink), referenceRing(radius + 1, radius + 1, radius)) << "radius " << radius;
    }
}

// Points shared by mirrored octants, at x = 0 and x = y, are where an outline would most easily
// draw twice. Plain colours hide that, so the filter changes the pixel on each visit.
TEST_F(Drawing, OutlineVisitsEachPixelOnce)
{
    for (std::int32_t radius = 0; radius <= 140; ++radius) {
        const std::int32_t side = 2 * radius + 3;
        beginOnFreshSprite(Canvas, side, side);
        setDrawMode(DrawFilter | DrawOutline);
        // Flips the colour: a pixel visited twice would end up unchanged.
        setPixelFilter([](std::int32_t, std::int32_t, Color, Color target) { return target ^ 0xFFFFFFFFu; });
        drawCircle(radius + 1, radius + 1, radius);
        endDrawing();
        // The sprite starts at 0, so one flip gives 0xFFFFFFFF and two give 0 again, which drops
        // the pixel out of the compared set.
        ASSERT_EQ(pixelsOfColor(Canvas, OpaqueWhite), referenceRing(radius + 1, radius + 1, radius))
            << "radius " << radius;
    }
}

// Shows that the outline has no gap a four-connected fill could pass through. A black ring is
// drawn on an opaque surface, the fill clears alpha from the corner, and then the inside must
// still be opaque and the outside transparent.
TEST_F(Drawing, OutlineRingStopsAFloodFillFromOutside)
{
    constexpr Color Surface = 0xFF3080C0u;
    for (std::int32_t radius = 1; radius <= 140; ++radius) {
        const std::int32_t side = 2 * radius + 8;
        const std::int32_t centre = side / 2;
        beginOnFreshSprite(Canvas, side, side, Surface);
        // Black with default channels turns the ring into 0xFF000000: the colour is replaced and
        // the surface's opaque alpha stays. The same front colour then serves the alpha-only fill
        // as alpha 0.
        setFrontColor(0);
        setDrawMode(DrawOutline);
        drawCircle(centre, centre, radius);
        setDrawMode(DrawAlphaOnly);
        floodFill(0, 0, 0);
        endDrawing();
        const SpriteImage& image = *spriteImage(Canvas);
        const PixelSet ring = referenceRing(centre, centre, radius);
        for (std::int32_t y = 0; y < side; ++y) {
            for (std::int32_t x = 0; x < side; ++x) {
                const std::int32_t dx = x - centre;
                const std::int32_t dy = y - centre;
                // Strictly inside the ring's smallest distance from the centre.
                if (dx * dx + dy * dy < (radius - 1) * (radius - 1) && !ring.count({x, y})) {
                    ASSERT_EQ(image.at(x, y), Surface) << "radius " << radius << " leaked at " << x << "," << y;
                }
                if (dx * dx + dy * dy > (radius + 1) * (radius + 1)) {
                    // The fill removes only alpha, so the surface colour 0x3080C0 remains beneath
                    // it.
                    ASSERT_EQ(image.at(x, y), Surface & 0x00FFFFFFu) << "radius " << radius << " at " << x << "," << y;
                }
            }
        }
        // Ring pixels keep alpha 0xFF, which shows that the fill stops at the boundary without
        // writing on it.
        for (const auto& [x, y] : ring) ASSERT_EQ(image.at(x, y), 0xFF000000u);
    }
}

struct LargeRingCase {
    const char* name;
    std::int32_t centreX, centreY, radius;
};

// A 64 x 48 target crossed by rings far larger than it, from every side.
const LargeRingCase LargeRingCases[] = {
    {"crosses the top edge", 30, 5000, 4990},
    {"crosses the bottom edge", 30, -5000, 5040},
    {"crosses the left edge", 3000, 20, 2990},
    {"crosses the right edge", -3000, 20, 3050},
    {"through two corners", -20000, -20000, 28300},
    {"centred on the target", 32, 24, 30},
    {"passes beside the target", 32, 24000, 23000},
    {"encloses the target", 32, 24, 20000},
    {"int32 sized", 0, 1073741823, 1073741820},
};

struct LargeRing : Drawing, ::testing::WithParamInterface<LargeRingCase> {};

// Checks the visible part of a ring whose full length may be far beyond the target. The flipping
// filter also makes a pixel visited twice disappear from the result.
TEST_P(LargeRing, OnlyTheVisibleArcIsDrawnExactly)
{
    const LargeRingCase& ring = GetParam();
    constexpr std::int32_t Width = 64;
    constexpr std::int32_t Height = 48;
    beginOnFreshSprite(Canvas, Width, Height);
    setDrawMode(DrawFilter | DrawOutline);
    setPixelFilter([](std::int32_t, std::int32_t, Color, Color target) { return target ^ 0xFFFFFFFFu; });
    drawCircle(ring.centreX, ring.centreY, ring.radius);
    endDrawing();

    // The reference walks the whole ring only for the radii a test can afford.
    if (ring.radius <= 30000) {
        EXPECT_EQ(pixelsOfColor(Canvas, OpaqueWhite),
                  clipped(referenceRing(ring.centreX, ring.centreY, ring.radius), Width, Height));
    } else {
        // Near the top of the ring x stays small, so the ring row is the radius
        // (to within one row) across the whole target.
        const PixelSet drawn = pixelsOfColor(Canvas, OpaqueWhite);
        // The ring's top row is 1073741823 - 1073741820 = 3, and over 64 columns its curve is far
        // less than one pixel. One pixel per column is therefore expected, 64 in all.
        EXPECT_EQ(drawn.size(), static_cast<std::size_t>(Width));
        for (const auto& [x, y] : drawn) EXPECT_LE(y, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, LargeRing, ::testing::ValuesIn(LargeRingCases),
                         [](const ::testing::TestParamInfo<LargeRingCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// ---- clipping ----

struct Primitive {
    const char* name;
    void (*draw)(std::int32_t originX, std::int32_t originY);
};

const Primitive Primitives[] = {
    {"filled box", [](std::int32_t x, std::int32_t y) { drawBox(x - 5, y - 3, 11, 7); }},
    {"outline box",
     [](std::int32_t x, std::int32_t y) {
         setDrawMode(DrawAllChannels | DrawOutline);
         drawBox(x - 5, y - 3, 11, 7);
     }},
    {"filled circle", [](std::int32_t x, std::int32_t y) { drawCircle(x, y, 6); }},
    {"outline circle",
     [](std::int32_t x, std::int32_t y) {
         setDrawMode(DrawAllChannels | DrawOutline);
         drawCircle(x, y, 6);
     }},
    {"plot",
     [](std::int32_t x, std::int32_t y) {
         for (std::int32_t dy = -2; dy <= 2; ++dy) {
             for (std::int32_t dx = -3; dx <= 3; ++dx) plot(x + dx, y + dy);
         }
     }},
    {"span",
     [](std::int32_t x, std::int32_t y) {
         const Color row[9] = {Ink, Ink, Ink, Ink, Ink, Ink, Ink, Ink, Ink};
         for (std::int32_t dy = -2; dy <= 2; ++dy) plotSpan(x - 4, y + dy, row, 9);
     }},
};

struct Clipping : Drawing, ::testing::WithParamInterface<Primitive> {};

// Drawn on a small sprite, a primitive crossing an edge gives the same pixels as
// the same primitive drawn on a large sprite around it, cut to the small one.
TEST_P(Clipping, AtEveryEdgeMatchesTheUnclippedShapeCut)
{
    constexpr std::int32_t Width = 10;
    constexpr std::int32_t Height = 8;
    // Must exceed how far a shape reaches past the small sprite. The largest reach is the circle's
    // 6 pixels from origins between -2 and 11, so on the wide sprite columns 12 to 37 of 50 are
    // used and nothing is clipped there.
    constexpr std::int32_t Margin = 20;
    // Origins lie on, near and beyond each edge, with some at corners. Even those outside leave
    // something visible: the plotted block at (11, 3) covers columns 8 to 14, of which 8 and 9
    // remain.
    const struct {
        std::int32_t x, y;
    } origins[] = {{0, 4}, {-2, 4}, {9, 3}, {11, 3}, {5, 0}, {5, -2}, {4, 7}, {4, 9}, {-1, -1}, {10, 8}, {5, 4}};
    for (const auto& origin : origins) {
        beginOnFreshSprite(WideCanvas, Width + 2 * Margin, Height + 2 * Margin);
        // Repeated in each pass, because beginning one resets the mode and an outline entry may
        // have changed it.
        setDrawMode(DrawAllChannels);
        setFrontColor(Ink);
        GetParam().draw(origin.x + Margin, origin.y + Margin);
        endDrawing();
        beginOnFreshSprite(Canvas, Width, Height);
        setDrawMode(DrawAllChannels);
        setFrontColor(Ink);
        GetParam().draw(origin.x, origin.y);
        endDrawing();

        PixelSet expected;
        // Moves the wide drawing back by the margin, which gives both sets the same coordinates
        // before the cut.
        for (const auto& [x, y] : pixelsOfColor(WideCanvas, Ink)) expected.insert({x - Margin, y - Margin});
        EXPECT_EQ(pixelsOfColor(Canvas, Ink), clipped(expected, Width, Height))
            << "origin " << origin.x << "," << origin.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Primitives, Clipping, ::testing::ValuesIn(Primitives),
                         [](const ::testing::TestParamInfo<Primitive>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// One start lies beyond each side. A fill must not clamp its start to the nearest pixel: the
// sprite is white with no boundary anywhere, so a single clamped start would turn all 16 pixels to
// Ink.
TEST_F(Drawing, FloodFillStartOutsideTheSpriteDoesNothing)
{
    beginOnFreshSprite(Canvas, 4, 4, OpaqueWhite);
    setDrawMode(DrawAllChannels);
    setFrontColor(Ink);
    floodFill(-1, 0, 0);
    floodFill(0, 4, 0);
    floodFill(4, 0, 0);
    floodFill(0, -1, 0);
    endDrawing();
    EXPECT_TRUE(pixelsOfColor(Canvas, Ink).empty());
}

// ---- flood fill ----

// Planet-style sprite: opaque texture, black ring, margin made transparent.
TEST_F(Drawing, FloodFillClearsTheMarginUpToTheRingAndIgnoresAlpha)
{
    constexpr std::int32_t Side = 11;
    beginOnFreshSprite(Canvas, Side, Side, 0xFF808080u);
    // Boundary pixels with any alpha still stop the fill: alpha plays no part.
    setDrawMode(DrawAllChannels | DrawOutline);
    // Black with alpha 0x10, while the boundary passed to the fill is 0xFF000000. The two match
    // only when alpha is ignored.
    setFrontColor(0x10000000u);
    drawCircle(5, 5, 3);
    // A margin pixel that is nearly transparent but not black is filled.
    setFrontColor(0x01808080u);
    plot(0, 10);
    setDrawMode(DrawAlphaOnly);
    setFrontColor(0);
    floodFill(0, 0, 0xFF000000u);
    endDrawing();

    const std::vector<std::string> opaqueGrey = {
        "...........", "...........", "...........", "....###....", "...#####...", "...#####...",
        "...#####...", "....###....", "...........", "...........", "...........",
    };
    const std::vector<std::string> transparentGrey = {
        "###########", "###########", "####...####", "###.....###", "##.......##", "##.......##",
        "##.......##", "###.....###", "####...####", "###########", "###########",
    };
    // The disc inside the ring has 3 + 5 + 5 + 5 + 3 = 21 pixels, the ring 16 and the margin 84,
    // which together make the 121 of the sprite. No pixel is left unexplained.
    EXPECT_EQ(maskOf(Canvas, 0xFF808080u), opaqueGrey);
    EXPECT_EQ(maskOf(Canvas, 0x00808080u), transparentGrey);
    // The ring still has alpha 0x10, so the fill did not write to the pixels that stopped it.
    EXPECT_EQ(pixelsOfColor(Canvas, 0x10000000u), referenceRing(5, 5, 3));
}

TEST_F(Drawing, FloodFillLeavesAPureBlackMarginPixelOpaque)
{
    beginOnFreshSprite(Canvas, 5, 3, 0xFF406080u);
    setFrontColor(0);
    plot(2, 1);  // a texture pixel that happens to be pure black
    setDrawMode(DrawAlphaOnly);
    floodFill(0, 0, 0);
    endDrawing();
    const SpriteImage& image = *spriteImage(Canvas);
    EXPECT_EQ(image.at(2, 1), 0xFF000000u);
    // The sprite has 15 pixels. The fill goes around the black one and clears the other 14.
    EXPECT_EQ(pixelsOfColor(Canvas, 0x00406080u).size(), 14u);
}

// The start pixel is tested against the boundary like its neighbours. If it were not, the fill
// would spread from (0, 0) and clear the other 15 pixels as well.
TEST_F(Drawing, FloodFillFromABoundaryPixelFillsNothing)
{
    beginOnFreshSprite(Canvas, 4, 4, 0xFF406080u);
    setFrontColor(0);
    plot(0, 0);
    setDrawMode(DrawAlphaOnly);
    floodFill(0, 0, 0);
    endDrawing();
    EXPECT_EQ(pixelsOfColor(Canvas, 0xFF406080u).size(), 15u);
    EXPECT_EQ(spriteImage(Canvas)->at(0, 0), 0xFF000000u);
}

// Only (1, 0), (2, 0) and (2, 1) can be reached by steps sideways, up or down. A fill that also
// stepped diagonally would slip from (1, 0) to (0, 1) between two black pixels.
TEST_F(Drawing, FloodFillIsFourConnected)
{
    beginOnFreshSprite(Canvas, 3, 3, OpaqueWhite);
    setDrawMode(DrawAllChannels);
    setFrontColor(0xFF000000u);
    // A diagonal black line: 4-connected fill from the top right cannot cross it.
    plot(0, 0);
    plot(1, 1);
    plot(2, 2);
    setFrontColor(Ink);
    floodFill(2, 0, 0);
    endDrawing();
    const std::vector<std::string> expected = {".##", "..#", "..."};
    EXPECT_EQ(maskOf(Canvas, Ink), expected);
}

// Default mode with a colour whose red, green, blue equal the boundary's: the
// filled pixels look like boundary pixels, yet the whole area is still filled.
TEST_F(Drawing, FloodFillWritingTheBoundaryColourStillCoversTheArea)
{
    // The fill leaves 0x80000000: black from the front colour and alpha 0x80 from the sprite. All
    // 24 pixels must have it, so progress cannot depend on a filled pixel looking different from
    // the boundary.
    beginOnFreshSprite(Canvas, 6, 4, 0x80FFFFFFu);
    setFrontColor(0xFF000000u);
    setDrawMode(DrawDefault);
    floodFill(3, 2, 0x00000000u);
    endDrawing();
    EXPECT_EQ(pixelsOfColor(Canvas, 0x80000000u).size(), 24u);
}

TEST_F(Drawing, FloodFillCoversALargeWindingAreaWithoutRecursion)
{
    // Full-width walls with alternating gaps make one serpentine corridor.
    constexpr std::int32_t Side = 540;
    beginOnFreshSprite(Canvas, Side, Side, OpaqueWhite);
    setDrawMode(DrawAllChannels);
    setFrontColor(0xFF000000u);
    std::int32_t wallPixels = 0;
    for (std::int32_t y = 1; y < Side; y += 2) {
        // Gaps alternate between the ends: row 1 opens at column 539, row 3 at column 0, row 5 at
        // 539 again. The fill must cross the full width before it can go down to the next open
        // row.
        const std::int32_t gap = (y / 2) % 2 == 0 ? Side - 1 : 0;
        drawBox(0, y, Side, 1);
        // The gap is painted white over the wall just drawn, and black is restored afterwards
        // because the next wall uses the same front colour.
        setFrontColor(OpaqueWhite);
        plot(gap, y);
        setFrontColor(0xFF000000u);
        wallPixels += Side - 1;
    }
    setDrawMode(DrawAlphaOnly);
    setFrontColor(0);
    floodFill(0, 0, 0);
    endDrawing();
    // There are 270 walls of 539 black pixels, 145530 in all, so 291600 - 145530 = 146070 pixels
    // must have lost their alpha.
    EXPECT_EQ(pixelsOfColor(Canvas, 0x00FFFFFFu).size(), static_cast<std::size_t>(Side * Side - wallPixels));
    EXPECT_TRUE(pixelsOfColor(Canvas, OpaqueWhite).empty());
}

// ---- gradient ----

struct GradientCase {
    const char* name;
    std::int32_t radius;
    std::vector<GradientStop> stops;
    std::int32_t dx, dy;  // pixel offset from the centre
    Color expected;
};

constexpr Color YellowGlow = 0x4400FFFFu;  // (255, 255, 0) with alpha 68
const std::vector<GradientStop> GlowStops = {{0.0, YellowGlow}, {1.0, 0u}};
// Clear at the centre, white at nine tenths of the radius and clear again at the edge, so the
// cases test both a rising and a falling segment.
const std::vector<GradientStop> HighlightStops = {{0.0, 0u}, {0.9, 0xFFFFFFFFu}, {1.0, 0u}};

// Positions outside the stops take the nearest stop's colour. At offset 1 of radius 10 the
// position is 0.1, before the first stop at 0.5, so 0x11223344 is used unmixed. Between stops,
// alpha is interpolated like the other channels, and each channel drops its fraction. A radius of
// zero or less counts as position one, so no division by it may decide the result.
const GradientCase GradientCases[] = {
    {"glow centre is the first stop", 135, GlowStops, 0, 0, YellowGlow},
    {"glow at the radius is transparent", 135, GlowStops, 135, 0, 0u},
    // d = sqrt(18) of 5: position 0.8485, red 38.63 -> 38, alpha 10.30 -> 10.
    {"glow just inside the radius", 5, GlowStops, 3, 3, 0x0A002626u},
    {"glow beyond the radius", 135, GlowStops, -120, 120, 0u},
    // d = 5 of 10: each channel halfway, fraction dropped (127.5 -> 127, 34).
    {"glow halfway", 10, GlowStops, 3, 4, 0x22007F7Fu},
    {"highlight centre", 10, HighlightStops, 0, 0, 0u},
    {"highlight peak", 10, HighlightStops, 0, -9, 0xFFFFFFFFu},
    // d = 5 of 10: 0.5 / 0.9 of the way to white, 141.67 -> 141.
    {"highlight rising", 10, HighlightStops, -3, 4, 0x8D8D8D8Du},
    // d = sqrt(346) of 20: position 0.93005, 0.30054 of the way down, 178.36 -> 178.
    {"highlight falling", 20, HighlightStops, 11, -15, 0xB2B2B2B2u},
    {"highlight at the radius", 20, HighlightStops, 12, 16, 0u},
    {"zero radius is position one", 0, GlowStops, 0, 0, 0u},
    {"negative radius is position one", -4, HighlightStops, 1, 1, 0u},
    {"before the first stop", 10, {{0.5, 0x11223344u}, {1.0, 0u}}, 1, 0, 0x11223344u},
    {"after the last stop", 10, {{0.0, 0u}, {0.5, 0x11223344u}}, 8, 0, 0x11223344u},
    {"single stop everywhere", 10, {{0.3, 0xA0B0C0D0u}}, 2, 2, 0xA0B0C0D0u},
};

struct Gradient : Drawing, ::testing::WithParamInterface<GradientCase> {};

TEST_P(Gradient, ColourAtOnePixel)
{
    const GradientCase& gradient = GetParam();
    constexpr std::int32_t Side = 300;
    constexpr std::int32_t Centre = 150;
    // A background that differs from each expected colour, so a pixel that was never drawn fails
    // even where the expected result is 0.
    beginOnFreshSprite(Canvas, Side, Side, 0x5A5A5A5Au);
    setDrawMode(DrawAllChannels | DrawGradient);
    // Takes a pointer and a count. The stops belong to the table at namespace scope and so outlive
    // the pass.
    setCircularGradient(Centre, Centre, gradient.radius, gradient.stops.data(),
                        static_cast<std::int32_t>(gradient.stops.size()));
    plot(Centre + gradient.dx, Centre + gradient.dy);
    endDrawing();
    EXPECT_EQ(spriteImage(Canvas)->at(Centre + gradient.dx, Centre + gradient.dy), gradient.expected);
}

INSTANTIATE_TEST_SUITE_P(Stops, Gradient, ::testing::ValuesIn(GradientCases),
                         [](const ::testing::TestParamInfo<GradientCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// Covers the whole box where the table above checks single pixels. Column 0 is exactly 135 from
// the centre and must already be clear in the middle row, while the last column, 269, is only 134
// away.
TEST_F(Drawing, GlowBoxIsTransparentAtAndBeyondTheRadiusAndFallsOffInside)
{
    constexpr std::int32_t Side = 270;
    constexpr std::int32_t Centre = 135;
    beginOnFreshSprite(Canvas, Side, Side, 0x5A5A5A5Au);
    setDrawMode(DrawAllChannels | DrawGradient);
    setCircularGradient(Centre, Centre, Centre, GlowStops.data(), 2);
    drawBox(0, 0, Side, Side);
    endDrawing();
    const SpriteImage& image = *spriteImage(Canvas);
    EXPECT_EQ(image.at(Centre, Centre), YellowGlow);
    for (std::int32_t y = 0; y < Side; ++y) {
        for (std::int32_t x = 0; x < Side; ++x) {
            const std::int32_t dx = x - Centre;
            const std::int32_t dy = y - Centre;
            const Color pixel = image.at(x, y);
            if (dx * dx + dy * dy >= Centre * Centre) {
                ASSERT_EQ(pixel, 0u) << x << "," << y;
            } else {
                // Both stops have blue 0 and equal red and green, so interpolation has to preserve
                // those relations. Alpha runs from 68 down to 0 and cannot exceed 68.
                ASSERT_EQ(blueOf(pixel), 0u);
                ASSERT_EQ(redOf(pixel), greenOf(pixel));
                ASSERT_LE(alphaOf(pixel), 68u);
            }
        }
    }
}

// The gradient supplies 0x10203040, but the channel rule still applies and the sprite's 0x7F alpha
// stays. A disc of radius 1 has five pixels: the centre and its four direct neighbours.
TEST_F(Drawing, GradientInDefaultModeKeepsTheAlpha)
{
    beginOnFreshSprite(Canvas, 3, 3, 0x7F000000u);
    setDrawMode(DrawGradient);
    const GradientStop stops[] = {{0.0, 0x10203040u}};
    setCircularGradient(1, 1, 5, stops, 1);
    drawCircle(1, 1, 1);
    endDrawing();
    EXPECT_EQ(pixelsOfColor(Canvas, 0x7F203040u).size(), 5u);
}

TEST_F(Drawing, APassStartsWithoutTheGradientOfTheLastOne)
{
    beginOnFreshSprite(Canvas, 1, 1, 0x5A5A5A5Au);
    const GradientStop stops[] = {{0.0, 0x10203040u}};
    setCircularGradient(0, 0, 5, stops, 1);
    endDrawing();
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    setDrawMode(DrawAllChannels | DrawGradient);
    // Gradient mode with no gradient set writes 0 over the 0x5A5A5A5A background. Stops left over
    // from the first pass would give 0x10203040 instead.
    plot(0, 0);
    endDrawing();
    EXPECT_EQ(spriteImage(Canvas)->at(0, 0), TransparentBlack);
}

// ---- filter ----

struct FilterCall {
    std::int32_t x, y;
    Color source, target;
};
// At namespace scope because the filter is a plain function with no way to receive context. It has
// to be cleared before a test that counts calls.
std::vector<FilterCall> filterCalls;

// The call is recorded before the result is computed, so the first call returns 0x01020304, the
// second twice that and the third three times that. Each stored pixel thus tells which call wrote
// it.
Color recordingFilter(std::int32_t x, std::int32_t y, Color source, Color target)
{
    filterCalls.push_back({x, y, source, target});
    return 0x01020304u * static_cast<Color>(filterCalls.size());
}

TEST_F(Drawing, FilterSeesPositionSourceAndTargetAndReplacesAllChannels)
{
    ASSERT_TRUE(createSprite(Canvas, 3, 2));
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    setDrawMode(DrawAllChannels);
    const Color start[] = {0xA0000001u, 0xA0000002u, 0xA0000003u};
    plotSpan(0, 1, start, 3);
    filterCalls.clear();
    setDrawMode(DrawFilter);  // the default channel rule does not limit a filter
    setFrontColor(0x55667788u);
    setPixelFilter(recordingFilter);
    drawBox(1, 1, 2, 1);
    plot(0, 1);
    endDrawing();

    // Stops the test if the count is wrong, because the loop below indexes three entries.
    ASSERT_EQ(filterCalls.size(), 3u);
    const FilterCall expected[] = {{1, 1, 0x55667788u, 0xA0000002u},
                                   {2, 1, 0x55667788u, 0xA0000003u},
                                   {0, 1, 0x55667788u, 0xA0000001u}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(filterCalls[i].x, expected[i].x);
        EXPECT_EQ(filterCalls[i].y, expected[i].y);
        EXPECT_EQ(filterCalls[i].source, expected[i].source);
        EXPECT_EQ(filterCalls[i].target, expected[i].target);
    }
    // The sprite is three wide, so index 3 is (0, 1). It was plotted after the box and has the
    // third result, 3 * 0x01020304 = 0x0306090C.
    EXPECT_EQ(spriteImage(Canvas)->pixels[3], 0x0306090Cu);
    EXPECT_EQ(spriteImage(Canvas)->pixels[4], 0x01020304u);
    EXPECT_EQ(spriteImage(Canvas)->pixels[5], 0x02040608u);
}

// Requires that readPoint works inside a filter and sees writes already made in this pass. Column
// 1 reads the new column 0, column 2 reads the new column 1, and so on; reading from a saved copy
// would give zeros from column 2 onwards.
TEST_F(Drawing, FilterReadsPixelsAlreadyRewrittenInTheSamePass)
{
    ASSERT_TRUE(createSprite(Canvas, 5, 1));
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    setDrawMode(DrawAllChannels);
    setFrontColor(0xFF0000AAu);
    plot(0, 0);
    setDrawMode(DrawFilter);
    // Every pixel takes its left neighbour's colour: in place, left to right,
    // the first colour runs along the whole row.
    setPixelFilter([](std::int32_t x, std::int32_t y, Color, Color target) {
        return x > 0 ? readPoint(x - 1, y) : target;
    });
    drawBox(0, 0, 5, 1);
    endDrawing();
    EXPECT_EQ(spriteImage(Canvas)->pixels, std::vector<Color>(5, 0xFF0000AAu));
}

// ---- reading and passes ----

TEST_F(Drawing, ReadPointGivesAllChannelsInsideAndZeroOutside)
{
    beginOnFreshSprite(Canvas, 2, 2, 0x80FF7F01u);
    EXPECT_EQ(readPoint(1, 1), 0x80FF7F01u);
    const struct {
        // The last point holds the extreme int32 values, where offset arithmetic done before the
        // range check could overflow.
        std::int32_t x, y;
    } outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MIN, INT32_MAX}};
    for (const auto& point : outside) EXPECT_EQ(readPoint(point.x, point.y), 0u) << point.x << "," << point.y;
    endDrawing();
    // Reading needs an open pass. The sprite still holds 0x80FF7F01, but with no pass open the
    // answer is 0.
    EXPECT_EQ(readPoint(1, 1), 0u);
}

// A failed begin leaves no pass open, so the target width is 0 and later drawing is ignored.
// Creating a sprite does not open one either.
TEST_F(Drawing, NoPassOnAnEmptySlotAndNothingDrawnOutsideAPass)
{
    EXPECT_FALSE(beginDrawingOnSprite(42));
    EXPECT_EQ(drawingTargetWidth(), 0);
    ASSERT_TRUE(createSprite(Canvas, 2, 2));
    setFrontColor(Ink);
    plot(0, 0);
    drawBox(0, 0, 2, 2);
    drawCircle(1, 1, 1);
    EXPECT_EQ(spriteImage(Canvas)->pixels, std::vector<Color>(4, TransparentBlack));
}

// The first pass leaves a filter, a mode and a colour behind without drawing, and the second shows
// which of them survive. Only the front colour does.
TEST_F(Drawing, APassStartsInDefaultModeWithoutFilterAndKeepsTheFrontColour)
{
    ASSERT_TRUE(createSprite(Canvas, 2, 1));
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    EXPECT_EQ(drawingTargetWidth(), 2);
    EXPECT_EQ(drawingTargetHeight(), 1);
    setDrawMode(DrawFilter | DrawAllChannels);
    setPixelFilter([](std::int32_t, std::int32_t, Color, Color) { return 0x12345678u; });
    setFrontColor(0x40A0B0C0u);
    endDrawing();
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    EXPECT_EQ(drawMode(), static_cast<std::uint32_t>(DrawDefault));
    EXPECT_EQ(frontColor(), 0x40A0B0C0u);
    plot(0, 0);
    setDrawMode(DrawFilter);  // filter mode without a filter leaves pixels alone
    plot(1, 0);
    endDrawing();
    // The first pixel takes the kept front colour but retains its alpha of 0; a surviving filter
    // would have made it 0x12345678. The second pixel is untouched.
    const std::vector<Color> expected = {0x00A0B0C0u, 0u};
    EXPECT_EQ(spriteImage(Canvas)->pixels, expected);
}

// The revision counts passes that changed something and not individual draws. Three draws raise it
// by one, and only when the pass ends.
TEST_F(Drawing, EndingAPassMarksTheSpriteChangedOnceAndOnlyIfPixelsChanged)
{
    ASSERT_TRUE(createSprite(Canvas, 4, 4));
    const Sprite* sprite = findSprite(Canvas);
    std::uint64_t revision = sprite->revision;

    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    setFrontColor(Ink);
    drawBox(0, 0, 4, 4);
    plot(1, 1);
    drawCircle(2, 2, 1);
    EXPECT_EQ(sprite->revision, revision);
    endDrawing();
    EXPECT_EQ(sprite->revision, revision + 1);
    revision = sprite->revision;

    // Same colour again, drawing outside, and a read: nothing changes.
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    setFrontColor(Ink);
    drawBox(0, 0, 4, 4);
    plot(9, 9);
    readPoint(0, 0);
    endDrawing();
    EXPECT_EQ(sprite->revision, revision);
}

TEST_F(Drawing, StartingAPassEndsTheOpenOne)
{
    ASSERT_TRUE(createSprite(Canvas, 2, 2));
    ASSERT_TRUE(createSprite(WideCanvas, 3, 3));
    const std::uint64_t revision = findSprite(Canvas)->revision;
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    setFrontColor(Ink);
    plot(0, 0);
    ASSERT_TRUE(beginDrawingOnSprite(WideCanvas));
    // The first pass is closed by the second begin itself, so its change is counted before any
    // explicit endDrawing.
    EXPECT_EQ(findSprite(Canvas)->revision, revision + 1);
    EXPECT_EQ(drawingTargetWidth(), 3);
    EXPECT_EQ(drawMode(), static_cast<std::uint32_t>(DrawDefault));
    plot(1, 1);
    endDrawing();
    EXPECT_EQ(spriteImage(Canvas)->at(1, 1), TransparentBlack);
    // The second sprite gets the front colour set during the first pass. The mode is back to
    // default, so its alpha stays 0.
    EXPECT_EQ(spriteImage(WideCanvas)->at(1, 1), Ink & 0x00FFFFFFu);
}

// An open pass refers to the slot and not to the image it had at the start. Drawing must therefore
// look up the current image and its size, or it would write to the replaced 2 x 2 one.
TEST_F(Drawing, ReplacingTheTargetSpriteMidPassDrawsOnTheNewImage)
{
    ASSERT_TRUE(createSprite(Canvas, 2, 2));
    ASSERT_TRUE(beginDrawingOnSprite(Canvas));
    ASSERT_TRUE(createSprite(Canvas, 5, 1));
    EXPECT_EQ(drawingTargetWidth(), 5);
    setDrawMode(DrawAllChannels);
    setFrontColor(Ink);
    drawBox(0, 0, 9, 9);
    endDrawing();
    EXPECT_EQ(spriteImage(Canvas)->pixels, std::vector<Color>(5, Ink));
}

// ---- the screen ----

struct ScreenDrawing : ::testing::Test {
    static constexpr std::int32_t Width = 1920;
    static constexpr std::int32_t Height = 1080;
    void SetUp() override
    {
        ASSERT_TRUE(openHeadlessScreen(Width, Height));
        clearScreen(0xFF000000u);
        ASSERT_TRUE(beginDrawingOnScreen());
    }
    void TearDown() override
    {
        endDrawing();
        endScenario();
    }
    // Ends the pass before presenting and then reads back what was shown. After this call nothing
    // more can be drawn until another pass begins.
    static FrameImage presented()
    {
        endDrawing();
        presentScreen();
        FrameImage frame;
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed read is
        // reported and the frame is returned as it is.
        EXPECT_TRUE(readPresentedFrame(frame));
        return frame;
    }
};

// The same search for a presented frame. Frame pixels come back opaque, so callers look for
// colours with alpha 0xFF even when they drew with alpha 0.
PixelSet pixelsOfColor(const FrameImage& frame, Color color)
{
    PixelSet found;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        for (std::int32_t x = 0; x < frame.width; ++x) {
            if (frame.at(x, y) == color) found.insert({x, y});
        }
    }
    return found;
}

TEST_F(ScreenDrawing, RingFarLargerThanTheScreenShowsExactlyItsVisibleArc)
{
    EXPECT_EQ(drawingTargetWidth(), Width);
    EXPECT_EQ(drawingTargetHeight(), Height);
    setDrawMode(DrawOutline);
    setFrontColor(0x004080FFu);  // a planet colour: alpha 0 still shows opaque
    // The farthest screen corner is about 1101 pixels from the centre, so a ring of radius 20000
    // is nowhere visible. The ring of radius 1000 reaches beyond all four edges but not the
    // corners, leaving four separate arcs.
    drawCircle(Width / 2, Height / 2, 20000);
    setFrontColor(0x0000FF00u);
    drawCircle(Width / 2, Height / 2, 1000);
    const FrameImage frame = presented();
    EXPECT_TRUE(pixelsOfColor(frame, 0xFF4080FFu).empty());
    EXPECT_EQ(pixelsOfColor(frame, 0xFF00FF00u), clipped(referenceRing(Width / 2, Height / 2, 1000), Width, Height));
}

TEST_F(ScreenDrawing, RingCrossingTheScreenMatchesTheReference)
{
    setDrawMode(DrawOutline);
    setFrontColor(0x00FFFFFFu);
    // The ring reaches column -15000 + 15900 = 900 at row 540 and bends back to about column 891
    // at the top edge, so the visible part is a long, nearly vertical arc.
    drawCircle(-15000, 540, 15900);
    const FrameImage frame = presented();
    EXPECT_EQ(pixelsOfColor(frame, OpaqueWhite), clipped(referenceRing(-15000, 540, 15900), Width, Height));
}

// Orbit rings are drawn again every frame; one frame's ring must never show
// another's pixels, whatever of centre, radius, colour or screen size changed.
TEST_F(ScreenDrawing, RingsDrawnFrameAfterFrameShowOnlyTheirOwnPixels)
{
    struct FrameRing {
        std::int32_t screenWidth, screenHeight, centreX, centreY, radius;
        Color colour;
    };
    // After an exact repeat, each frame changes one thing: radius, centre x, centre y, colour,
    // then screen size. The last returns to the first ring, which catches pixels kept from an
    // earlier use of the same values.
    const FrameRing frames[] = {
        {Width, Height, 960, 540, 700, 0x00FFFFFFu},  // crosses the top and bottom edges
        {Width, Height, 960, 540, 700, 0x00FFFFFFu},  {Width, Height, 960, 540, 701, 0x00FFFFFFu},
        {Width, Height, 961, 540, 701, 0x00FFFFFFu},  {Width, Height, 961, 539, 701, 0x00FFFFFFu},
        {Width, Height, 961, 539, 701, 0x000000FFu},  {1280, 720, 961, 539, 701, 0x000000FFu},
        {Width, Height, 960, 540, 700, 0x00FFFFFFu},
    };
    // SetUp has already begun a pass; it is closed here because each frame begins its own.
    endDrawing();
    std::int32_t screenWidth = Width;
    for (const FrameRing& ring : frames) {
        // Only the width is compared, so a new screen size in the table must also have a new width
        // to take effect.
        if (ring.screenWidth != screenWidth) {
            endScenario();
            ASSERT_TRUE(openHeadlessScreen(ring.screenWidth, ring.screenHeight));
            screenWidth = ring.screenWidth;
        }
        clearScreen(0xFF000000u);
        ASSERT_TRUE(beginDrawingOnScreen());
        setDrawMode(DrawOutline);
        setFrontColor(ring.colour);
        drawCircle(ring.centreX, ring.centreY, ring.radius);
        const FrameImage frame = presented();
        const PixelSet expected = clipped(referenceRing(ring.centreX, ring.centreY, ring.radius), ring.screenWidth,
                                          ring.screenHeight);
        ASSERT_EQ(pixelsOfColor(frame, ring.colour | 0xFF000000u), expected)
            << "ring at (" << ring.centreX << ", " << ring.centreY << ") radius " << ring.radius << " on "
            << ring.screenWidth << "x" << ring.screenHeight;
        const Color ringColour = ring.colour | 0xFF000000u;
        // The set comparison looks for this ring's colour only. This count finds anything else
        // that is neither ring nor background, such as remains of a ring in the previous colour.
        EXPECT_EQ(std::count_if(frame.pixels.begin(), frame.pixels.end(),
                                [ringColour](Color pixel) { return pixel != ringColour && pixel != 0xFF000000u; }),
                  0);
    }
}

TEST_F(ScreenDrawing, ShapesShowTheSamePixelsAsOnASpriteInOrder)
{
    setFrontColor(0x000000FFu);
    for (std::int32_t x = 10; x < 20; ++x) plot(x, 5);
    setFrontColor(0x0000FF00u);
    drawBox(15, 0, 3, 10);  // over some of the points: order kept
    setFrontColor(0x000000FFu);
    plot(16, 5);
    setDrawMode(DrawOutline);
    setFrontColor(0x00FF0000u);
    drawBox(100, 100, 800, 40);
    setDrawMode(DrawDefault);
    drawCircle(300, 300, 2);
    const FrameImage frame = presented();

    PixelSet red;
    for (std::int32_t x = 10; x < 20; ++x) {
        // The green box covers columns 15 to 17 of the red row and a later point restores 16, so
        // red is left at 10 to 14, 16, 18 and 19. Grouping draws by kind or colour would break
        // this.
        if (x < 15 || x > 17 || x == 16) red.insert({x, 5});
    }
    EXPECT_EQ(pixelsOfColor(frame, 0xFF0000FFu), red);
    EXPECT_EQ(pixelsOfColor(frame, 0xFF00FF00u).size(), 3u * 10u - 1u);
    const PixelSet blue = pixelsOfColor(frame, 0xFFFF0000u);
    // The outline contributes 1600 + 76 pixels and the disc of radius 2 another 13, for 1689 in
    // all.
    EXPECT_EQ(blue.size(), 2u * 800u + 2u * 38u + 13u);
    EXPECT_TRUE(blue.count({100, 120}) && blue.count({899, 120}) && blue.count({500, 139}));
    EXPECT_FALSE(blue.count({900, 120}) || blue.count({500, 140}));
    // The offset (1, -2) has squared distance 5, more than 4, so (301, 298) lies outside the disc
    // while (300, 298) lies on its edge.
    EXPECT_TRUE(blue.count({300, 298}) && blue.count({302, 300}) && !blue.count({301, 298}));
}

// Gradients, filters, alpha-only writes, flood fill and reading back have no effect on the screen,
// though they work on sprites. White is the source in each attempt, so one stray write would show
// in the frame.
TEST_F(ScreenDrawing, ModesWithoutAScreenMeaningDrawNothing)
{
    setFrontColor(OpaqueWhite);
    const GradientStop stops[] = {{0.0, OpaqueWhite}};
    setCircularGradient(50, 50, 40, stops, 1);
    setDrawMode(DrawGradient | DrawAllChannels);
    drawBox(0, 0, 100, 100);
    setDrawMode(DrawFilter);
    setPixelFilter([](std::int32_t, std::int32_t, Color, Color) { return OpaqueWhite; });
    drawCircle(50, 50, 20);
    setDrawMode(DrawAlphaOnly);
    plot(3, 3);
    drawBox(0, 0, 10, 10);
    const Color row[] = {OpaqueWhite, OpaqueWhite};
    plotSpan(0, 0, row, 2);
    setDrawMode(DrawAllChannels);
    floodFill(500, 500, 0);
    EXPECT_EQ(readPoint(3, 3), 0u);
    const FrameImage frame = presented();
    EXPECT_TRUE(pixelsOfColor(frame, OpaqueWhite).empty());
}

TEST_F(ScreenDrawing, ShapesCrossingTheScreenEdgesAreClipped)
{
    setFrontColor(0x00FFFFFFu);
    drawBox(-5, -5, 10, 10);
    // The centre is one pixel beyond the bottom right corner, so the centre's own row and column
    // are both off the screen.
    drawCircle(Width, Height, 3);
    const Color row[] = {OpaqueWhite, OpaqueWhite, OpaqueWhite};
    // Only the first of the three colours lands, in column 1919.
    plotSpan(Width - 1, 500, row, 3);
    plot(-1, 0);
    plot(Width, 0);
    const FrameImage frame = presented();
    PixelSet expected;
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 5; ++x) expected.insert({x, y});
    }
    // The quarter of the disc of radius 3 that lies on the screen.
    for (const auto& [dx, dy] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {-3, 0}, {-2, -2}, {-2, -1}, {-2, 0}, {-1, -2}, {-1, -1}, {-1, 0}, {0, -3}, {0, -2}, {0, -1}, {0, 0}}) {
        // Keeps offsets with both parts negative: (-2, -2), (-2, -1), (-1, -2) and (-1, -1). With
        // the 25 pixels of the clipped box and one from the span, 30 white pixels are expected.
        if (dx < 0 && dy < 0) expected.insert({Width + dx, Height + dy});
    }
    expected.insert({Width - 1, 500});
    EXPECT_EQ(pixelsOfColor(frame, OpaqueWhite), expected);
}

}  // namespace
