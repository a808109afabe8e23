#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imagery/shimmer.h"
#include "platform/drawing.h"
#include "platform/internal/sprite_store.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/world.h"

namespace {

constexpr std::int32_t SunSide = 202;  // the smallest sun
constexpr std::int32_t VisibleRadius = SunSide / 2 - 10;
constexpr std::int32_t LargestRandom = 2147483647;

bool isAnchor(std::int32_t x, std::int32_t y) { return (x + y) % 5 == 0; }

// Every pixel its own colour: red = x, green = y, opaque inside the visible
// disc and transparent outside, so a colour tells where it came from.
Color patternAt(std::int32_t x, std::int32_t y)
{
    const std::int32_t dx = x - SunSide / 2;
    const std::int32_t dy = y - SunSide / 2;
    const std::int32_t alpha = dx * dx + dy * dy <= VisibleRadius * VisibleRadius ? 255 : 0;
    return composeColor(x, y, 77, alpha);
}

std::int32_t originX(Color c) { return static_cast<std::int32_t>(redOf(c)); }
std::int32_t originY(Color c) { return static_cast<std::int32_t>(greenOf(c)); }

// Strictly outside the circle of radius S div 2: no disc can reach it.
bool outsideShimmerCircle(std::int32_t x, std::int32_t y)
{
    const std::int32_t dx = x - SunSide / 2;
    const std::int32_t dy = y - SunSide / 2;
    return dx * dx + dy * dy > (SunSide / 2) * (SunSide / 2);
}

struct ShimmerTest : ::testing::Test {
    void SetUp() override
    {
        sun.size = SunSide;
        ASSERT_TRUE(createSprite(SunSprite, SunSide, SunSide));
        std::vector<Color>& pixels = findSprite(SunSprite)->image.pixels;
        for (std::int32_t y = 0; y < SunSide; ++y) {
            for (std::int32_t x = 0; x < SunSide; ++x) pixels[static_cast<std::size_t>(y * SunSide + x)] = patternAt(x, y);
        }
        seedRandom(17);
    }
    void TearDown() override
    {
        releaseSprites();
        sun = Sun{};
    }
    static std::vector<Color> sunPixels() { return spriteImage(SunSprite)->pixels; }
    static Color pixelOf(const std::vector<Color>& pixels, std::int32_t x, std::int32_t y)
    {
        return pixels[static_cast<std::size_t>(y * SunSide + x)];
    }
};

// The nine neighbours' colours at the moment a pixel is filtered; filled by momentCheckingFilter.
std::int32_t momentViolations = 0;
std::int32_t momentPixels = 0;

Color momentCheckingFilter(std::int32_t x, std::int32_t y, Color source, Color target)
{
    const Color result = sunShimmerFilter(x, y, source, target);
    ++momentPixels;
    bool found = result == target;
    for (std::int32_t dy = -1; dy <= 1 && !found; ++dy) {
        for (std::int32_t dx = -1; dx <= 1 && !found; ++dx) {
            const std::int32_t nx = x + dx;
            const std::int32_t ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= drawingTargetWidth() || ny >= drawingTargetHeight()) continue;
            found = readPoint(nx, ny) == result;
        }
    }
    if (!found) ++momentViolations;
    return result;
}

}  // namespace

TEST_F(ShimmerTest, AnchorsAndCornersKeepTheirColourOverManyPasses)
{
    for (std::int32_t pass = 0; pass < 200; ++pass) applySunShimmer();
    const std::vector<Color> after = sunPixels();
    std::int32_t changed = 0;
    for (std::int32_t y = 0; y < SunSide; ++y) {
        for (std::int32_t x = 0; x < SunSide; ++x) {
            const Color now = pixelOf(after, x, y);
            if (isAnchor(x, y) || outsideShimmerCircle(x, y)) {
                ASSERT_EQ(now, patternAt(x, y)) << x << ", " << y;
            } else if (now != patternAt(x, y)) {
                ++changed;
            }
        }
    }
    // The rest churns: far more than half of it has moved by now.
    EXPECT_GT(changed, SunSide * SunSide / 2);
}

TEST_F(ShimmerTest, EachPassTakesColoursOnlyFromNeighboursAndOnlyInsideTheCircle)
{
    const std::vector<Color> before = sunPixels();
    applySunShimmer();
    const std::vector<Color> after = sunPixels();
    std::int32_t fromTwoAway = 0;
    std::int32_t becameTransparent = 0;
    std::int32_t becameOpaque = 0;
    for (std::int32_t y = 0; y < SunSide; ++y) {
        for (std::int32_t x = 0; x < SunSide; ++x) {
            const Color was = pixelOf(before, x, y);
            const Color now = pixelOf(after, x, y);
            if (now == was) continue;
            ASSERT_FALSE(isAnchor(x, y) || outsideShimmerCircle(x, y)) << x << ", " << y;
            // Read in place: the neighbour's colour before or after its own turn.
            bool fromNeighbour = false;
            for (std::int32_t dy = -1; dy <= 1; ++dy) {
                for (std::int32_t dx = -1; dx <= 1; ++dx) {
                    const std::int32_t nx = x + dx;
                    const std::int32_t ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= SunSide || ny >= SunSide || (dx == 0 && dy == 0)) continue;
                    fromNeighbour = fromNeighbour || now == pixelOf(before, nx, ny) || now == pixelOf(after, nx, ny);
                }
            }
            ASSERT_TRUE(fromNeighbour) << x << ", " << y;
            if (std::max(std::abs(originX(now) - x), std::abs(originY(now) - y)) >= 2) ++fromTwoAway;
            if (alphaOf(was) == 255 && alphaOf(now) == 0) ++becameTransparent;
            if (alphaOf(was) == 0 && alphaOf(now) == 255) ++becameOpaque;
        }
    }
    // A colour already moved in this pass can move on: the pass works in place.
    EXPECT_GT(fromTwoAway, 0);
    // The rim frays both ways, alpha travelling with the colour.
    EXPECT_GT(becameTransparent, 0);
    EXPECT_GT(becameOpaque, 0);
}

TEST_F(ShimmerTest, EveryNewColourIsANeighbourOfThatMoment)
{
    momentViolations = 0;
    momentPixels = 0;
    ASSERT_TRUE(beginDrawingOnSprite(SunSprite));
    setDrawMode(DrawFilter);
    setPixelFilter(momentCheckingFilter);
    drawCircle(SunSide / 2, SunSide / 2, SunSide / 2);
    endDrawing();
    EXPECT_GT(momentPixels, 30000);
    EXPECT_EQ(momentViolations, 0);
}

TEST_F(ShimmerTest, TextureRevisionChangesOncePerPass)
{
    for (std::int32_t pass = 0; pass < 3; ++pass) {
        const std::uint64_t revision = findSprite(SunSprite)->revision;
        applySunShimmer();
        EXPECT_EQ(findSprite(SunSprite)->revision, revision + 1);
    }
}

TEST_F(ShimmerTest, NothingWithoutASunSprite)
{
    releaseSprites();
    seedRandom(5);
    const std::int32_t nextDraw = randomUpTo(LargestRandom);
    seedRandom(5);
    applySunShimmer();
    EXPECT_FALSE(spriteExists(SunSprite));
    EXPECT_EQ(randomUpTo(LargestRandom), nextDraw);
}

// The filter on its own, on a 5 x 3 target: every border pixel, many seeds.
TEST(SunShimmerFilter, BorderPixelsKeepTheirColourWhenTheNeighbourIsOutside)
{
    constexpr SpriteSlot Target = 7;
    constexpr std::int32_t Width = 5;
    constexpr std::int32_t Height = 3;
    constexpr Color PassedTarget = 0xDEADBEEFu;
    ASSERT_TRUE(createSprite(Target, Width, Height));
    std::vector<Color>& pixels = findSprite(Target)->image.pixels;
    for (std::int32_t i = 0; i < Width * Height; ++i) pixels[static_cast<std::size_t>(i)] = 0x10000000u * (i % 16) + i;

    std::int32_t keptOutside = 0;
    std::int32_t readInside = 0;
    ASSERT_TRUE(beginDrawingOnSprite(Target));
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        for (std::int32_t y = 0; y < Height; ++y) {
            for (std::int32_t x = 0; x < Width; ++x) {
                const bool border = x == 0 || y == 0 || x == Width - 1 || y == Height - 1;
                if (!border || isAnchor(x, y)) continue;
                seedRandom(seed);
                const std::int32_t nx = x + randomUpTo(2) - 1;
                const std::int32_t ny = y + randomUpTo(2) - 1;
                const std::int32_t nextDraw = randomUpTo(LargestRandom);
                const bool outside = nx < 0 || ny < 0 || nx >= Width || ny >= Height;
                seedRandom(seed);
                const Color result = sunShimmerFilter(x, y, OpaqueWhite, PassedTarget);
                if (outside) {
                    EXPECT_EQ(result, PassedTarget) << x << ", " << y << " seed " << seed;
                    ++keptOutside;
                } else {
                    EXPECT_EQ(result, pixels[static_cast<std::size_t>(ny * Width + nx)])
                        << x << ", " << y << " seed " << seed;
                    ++readInside;
                }
                EXPECT_EQ(randomUpTo(LargestRandom), nextDraw) << "two draws, even when outside";
            }
        }
    }
    endDrawing();
    releaseSprites();
    EXPECT_GT(keptOutside, 0);
    EXPECT_GT(readInside, 0);
}

TEST(SunShimmerFilter, AnchorsDrawNothingAndKeepTheTarget)
{
    ASSERT_TRUE(createSprite(7, 6, 6));
    ASSERT_TRUE(beginDrawingOnSprite(7));
    const struct {
        std::int32_t x, y;
    } anchors[] = {{0, 0}, {2, 3}, {5, 0}, {4, 1}, {5, 5}};
    for (const auto& anchor : anchors) {
        seedRandom(9);
        const std::int32_t nextDraw = randomUpTo(LargestRandom);
        seedRandom(9);
        EXPECT_EQ(sunShimmerFilter(anchor.x, anchor.y, 0, 0x12345678u), 0x12345678u);
        EXPECT_EQ(randomUpTo(LargestRandom), nextDraw);
    }
    endDrawing();
    releaseSprites();
}

TEST(SunShimmerFilter, TakesAllFourChannelsOfTheNeighbour)
{
    // A transparent neighbour makes the pixel transparent: alpha moves with the colour.
    ASSERT_TRUE(createSprite(7, 3, 3));
    std::vector<Color>& pixels = findSprite(7)->image.pixels;
    for (std::int32_t i = 0; i < 9; ++i) pixels[static_cast<std::size_t>(i)] = composeColor(10 * i, 3, 200, i % 2 ? 0 : 255);
    ASSERT_TRUE(beginDrawingOnSprite(7));
    std::int32_t transparentTaken = 0;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        seedRandom(seed);
        const std::int32_t nx = 1 + randomUpTo(2) - 1;
        const std::int32_t ny = 2 + randomUpTo(2) - 1;
        if (ny > 2) continue;
        const Color neighbour = pixels[static_cast<std::size_t>(ny * 3 + nx)];
        seedRandom(seed);
        const Color result = sunShimmerFilter(1, 2, 0, OpaqueWhite);
        EXPECT_EQ(result, neighbour) << "seed " << seed;
        if (alphaOf(neighbour) == 0 && neighbour != OpaqueWhite) ++transparentTaken;
    }
    endDrawing();
    releaseSprites();
    EXPECT_GT(transparentTaken, 0);
}
