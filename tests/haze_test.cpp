#include <gtest/gtest.h>

#include <vector>

#include "app/view_state.h"
#include "imagery/haze.h"
#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/world.h"

namespace {

struct HazeTest : ::testing::Test {
    void SetUp() override { viewState = ViewState{}; }
    void TearDown() override
    {
        releaseSprites();
        viewState = ViewState{};
    }
    static void generateFor(std::int32_t width, std::int32_t height, std::uint64_t seed)
    {
        viewState.screenWidth = width;
        viewState.screenHeight = height;
        seedRandom(seed);
        noiseTables.needsInit = 1;  // as start-up leaves it
        generateHaze();
    }
};

// A haze pixel: grey level c with alpha 25, or, for a negative c, its wrapped form.
bool isHazePixel(Color pixel)
{
    if (alphaOf(pixel) == 25 && redOf(pixel) == greenOf(pixel) && greenOf(pixel) == blueOf(pixel)) return true;
    const std::int32_t negativeLevel = static_cast<std::int32_t>(redOf(pixel)) - 256;
    return pixel == noiseChannelColor(GreyHaze, negativeLevel, 0);
}

}  // namespace

TEST_F(HazeTest, HalfScreenHeightSquareShownAtScreenSize)
{
    generateFor(1920, 1080, 2);  // a typical world: seed 1 is one with unusually many wrapped specks
    const SpriteImage* image = spriteImage(HazeSprite);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 540);
    EXPECT_EQ(image->height, 540);
    EXPECT_EQ(spriteDisplaySize(HazeSprite).width, 1920);
    EXPECT_EQ(spriteDisplaySize(HazeSprite).height, 1080);
    std::int64_t plainGrey = 0;
    for (std::int32_t y = 0; y < image->height; ++y) {
        for (std::int32_t x = 0; x < image->width; ++x) {
            const Color pixel = image->at(x, y);
            ASSERT_TRUE(isHazePixel(pixel)) << std::hex << pixel << " at " << std::dec << x << ", " << y;
            if (alphaOf(pixel) == 25) ++plainGrey;
        }
    }
    // Negative levels are rare specks, not the rule.
    EXPECT_GT(plainGrey, 540 * 540 * 99 / 100);
}

TEST_F(HazeTest, OddSpriteSideLeavesTheLastRowAndColumnUnpainted)
{
    generateFor(1680, 1050, 2);
    const SpriteImage* image = spriteImage(HazeSprite);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->width, 525);
    ASSERT_EQ(image->height, 525);
    for (std::int32_t y = 0; y < 525; ++y) {
        for (std::int32_t x = 0; x < 525; ++x) {
            const Color pixel = image->at(x, y);
            if (x == 524 || y == 524) {
                ASSERT_EQ(pixel, TransparentBlack) << x << ", " << y;
            } else {
                ASSERT_TRUE(isHazePixel(pixel)) << x << ", " << y;
            }
        }
    }
}

TEST_F(HazeTest, PaintedFromTheLazySeedingThatFollowsItsOwn)
{
    constexpr std::uint64_t Seed = 3;
    generateFor(96, 64, Seed);
    EXPECT_EQ(noiseTables.needsInit, 0);
    const std::vector<Color> haze = spriteImage(HazeSprite)->pixels;

    // The same draws by hand: the explicit seeding, the first pixel's divisor,
    // the lazy seeding its first noise evaluation makes, then the other pixels.
    constexpr std::int32_t Side = 32;
    seedRandom(Seed);
    initNoiseTables();
    std::vector<double> divisors;
    divisors.push_back(1.0 + randomUpTo(10) / 100.0);
    initNoiseTables();
    for (std::int32_t pixel = 1; pixel < Side * Side; ++pixel) divisors.push_back(1.0 + randomUpTo(10) / 100.0);
    for (std::int32_t y = 0; y < Side; ++y) {
        for (std::int32_t x = 0; x < Side; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * Side + x);
            ASSERT_EQ(haze[at], noiseTexturePixel(x, y, Side, GreyHaze, 0, divisors[at], 2.0)) << x << ", " << y;
        }
    }

    // Without the pending flag only the explicit seeding counts, and the haze differs.
    viewState.screenHeight = 64;
    seedRandom(Seed);
    noiseTables.needsInit = 0;
    generateHaze();
    EXPECT_NE(spriteImage(HazeSprite)->pixels, haze);
}

TEST_F(HazeTest, NoSpriteNoPainting)
{
    generateFor(1, 1, 4);
    EXPECT_FALSE(spriteExists(HazeSprite));
    // No noise was evaluated, so the lazy seeding is still pending.
    EXPECT_EQ(noiseTables.needsInit, 1);
}
