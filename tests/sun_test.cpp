/*
 * Checks the generated sun: the range of its random record, its painted disc and its glow. The
 * disc test repeats the same random draws and painting steps from the same seed into a scratch
 * sprite and compares all pixels, so it depends on the order in which generateSun draws its
 * values. The glow test recomputes every pixel from a linear fade. All of them work on the global
 * sun, viewState, noise tables and sprite slots.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <set>

#include "app/view_state.h"
#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/disc_cut.h"
#include "world/names.h"
#include "world/planets.h"
#include "world/sun.h"
#include "world/world.h"

namespace {

// Red is the lowest byte and blue the third, so yellow is 0x00FFFF. Alpha sits in the top byte.
constexpr Color Yellow = 0x00FFFFu;
constexpr Color Blue = 0xFF0000u;
// The replayed disc needs a slot of its own, because it is compared with SunSprite while both
// exist.
constexpr SpriteSlot ScratchSprite = 600;

struct SunWorld : ::testing::Test {
    void SetUp() override
    {
        allocateWorldTables(0, 0);
        noiseTables.needsInit = 0;
        // The glow sprite's size is derived from the screen height, so this must be set before
        // generateSun.
        viewState.screenHeight = 1080;
    }
    void TearDown() override
    {
        releaseSprites();
        resetWorld();
        viewState = ViewState{};
    }
};

TEST_F(SunWorld, SizeIsEven202To282AndRotationEightToFifteenHundredths)
{
    std::set<std::int32_t> sizes;
    std::set<float> steps;
    seedRandom(700);
    for (int i = 0; i < 3000; ++i) {
        generateSunRecord(i % 2);
        ASSERT_EQ(sun.size % 2, 0);
        ASSERT_GE(sun.size, 202);
        ASSERT_LE(sun.size, 282);
        sizes.insert(sun.size);
        steps.insert(sun.rotationStep);
        ASSERT_FALSE(sun.name.empty());
        ASSERT_TRUE(std::isupper(static_cast<unsigned char>(sun.name[0]))) << sun.name;
    }
    // Even sizes from 202 to 282 make (282 - 202) / 2 + 1 = 41 values, and each must have turned
    // up in the 3000 draws.
    EXPECT_EQ(sizes.size(), 41u);
    std::set<float> hundredths;
    // Dividing as double and then narrowing gives the very same floats as the generator, so the
    // sets can be compared exactly.
    for (std::int32_t k = 8; k <= 15; ++k) hundredths.insert(static_cast<float>(k / 100.0));
    EXPECT_EQ(steps, hundredths);
}

// The sun's draws (name, size, rotation) and its painting replayed by hand
// from the same seed; the noise tables must be the ones the planet left.
TEST_F(SunWorld, SunIsPaintedWithTheTablesTheLastPlanetLeft)
{
    for (const std::int32_t variant : {0, 1}) {
        seedRandom(710);
        // Fills the noise tables. The sun is then painted from another seed, so tables seeded anew
        // would differ from this copy.
        generatePlanet(EarthLike, 0);
        NoiseTables planetTables;
        std::memcpy(&planetTables, &noiseTables, sizeof planetTables);

        seedRandom(711);
        generateSun(variant);
        EXPECT_EQ(std::memcmp(&planetTables, &noiseTables, sizeof planetTables), 0) << "the sun re-seeded the noise";

        // From here the draws must come in the order name, size, rotation; swapping two would give
        // each a different random number.
        seedRandom(711);
        const std::string name = generateName(0, 1);
        // A draw of 0 gives 2 * 100 + 2 = 202 and a draw of 40 gives 282.
        const std::int32_t size = 2 * (randomUpTo(40) + 100) + 2;
        const float rotation = static_cast<float>(randomBetween(8, 15) / 100.0);
        EXPECT_EQ(sun.name, name);
        EXPECT_EQ(sun.size, size);
        EXPECT_EQ(sun.rotationStep, rotation);
        ASSERT_TRUE(createSprite(ScratchSprite, size, size));
        ASSERT_TRUE(beginDrawingOnSprite(ScratchSprite));
        setDrawMode(DrawAllChannels);
        paintNoiseTexture(size / 2, variant == 1 ? Blue : Yellow, GreenFromNoise, 1, 1, 1);
        cutPaintedSquareToDisc(size / 2, size / 2 - 10);
        endDrawing();

        const SpriteImage* painted = spriteImage(SunSprite);
        ASSERT_NE(painted, nullptr);
        EXPECT_EQ(painted->width, size);
        EXPECT_EQ(painted->height, size);
        EXPECT_TRUE(painted->pixels == spriteImage(ScratchSprite)->pixels) << "variant " << variant;

        // Cut to a disc: transparent corners, opaque centre, black rim.
        const std::int32_t centre = size / 2;
        // For a size of 202 the centre is 101 and the rim radius 91: pixel 192 on the middle row
        // is black and pixel 193 is transparent.
        const std::int32_t rim = size / 2 - 10;
        EXPECT_EQ(alphaOf(painted->at(0, 0)), 0u);
        EXPECT_EQ(alphaOf(painted->at(size - 1, size - 1)), 0u);
        EXPECT_GT(alphaOf(painted->at(centre, centre)), 0u);
        EXPECT_EQ(painted->at(centre + rim, centre) & 0x00FFFFFFu, 0u);
        EXPECT_EQ(alphaOf(painted->at(centre + rim + 1, centre)), 0u);
    }
}

struct Glow {
    std::int32_t screenHeight;
    std::int32_t variant;
    std::int32_t side;
    std::int32_t radius;  // also the centre's x and y
    Color centreColour;
};

// The test framework calls this to name the parameter in its messages; without it the struct would
// be printed as raw bytes.
void PrintTo(const Glow& glow, std::ostream* out) { *out << "H " << glow.screenHeight << ", variant " << glow.variant; }

struct SunGlow : SunWorld, ::testing::WithParamInterface<Glow> {};

TEST_P(SunGlow, FadesFromTheSunColourAtTheCentreToNothingAtTheRadius)
{
    const Glow& glow = GetParam();
    // Replaces the 1080 from SetUp, and has to come before the sun is generated.
    viewState.screenHeight = glow.screenHeight;
    seedRandom(720);
    generateSun(glow.variant);

    const SpriteImage* image = spriteImage(SunGlowSprite);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, glow.side);
    EXPECT_EQ(image->height, glow.side);
    // The sprite is stored at a quarter of the screen height, rounded down (1050 gives 262), and
    // displayed stretched to the full height.
    EXPECT_EQ(spriteDisplaySize(SunGlowSprite).width, glow.screenHeight);
    EXPECT_EQ(spriteDisplaySize(SunGlowSprite).height, glow.screenHeight);

    const std::int32_t c = glow.radius;
    EXPECT_EQ(image->at(c, c), glow.centreColour);
    EXPECT_EQ(image->at(c, 0), 0u);  // exactly the radius above the centre
    EXPECT_EQ(image->at(0, c), 0u);

    // Whole-number squares decide exactly which pixels lie on the radius, with no rounding from a
    // square root.
    const std::int64_t radiusSquared = std::int64_t{glow.radius} * glow.radius;
    for (std::int32_t y = 0; y < glow.side; ++y) {
        for (std::int32_t x = 0; x < glow.side; ++x) {
            const std::int64_t dx = x - c;
            const std::int64_t dy = y - c;
            const std::int64_t distanceSquared = dx * dx + dy * dy;
            if (distanceSquared >= radiusSquared) {
                ASSERT_EQ(image->at(x, y), 0u) << x << ", " << y;
                continue;
            }
            // Each channel falls linearly from the centre colour, fraction dropped.
            const double position = std::sqrt(static_cast<double>(distanceSquared)) / glow.radius;
            Color expected = 0;
            // Alpha fades like the colours. At 27 pixels from the centre with radius 135 the
            // position is 0.2, so an alpha of 68 becomes 54.4 and is stored as 54.
            for (std::uint32_t shift = 0; shift < 32; shift += 8) {
                const double from = static_cast<double>((glow.centreColour >> shift) & 255u);
                expected |= static_cast<Color>(static_cast<std::int32_t>(from + (0.0 - from) * position)) << shift;
            }
            ASSERT_EQ(image->at(x, y), expected) << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenHeights, SunGlow,
                         ::testing::Values(Glow{1080, 0, 270, 135, Yellow | (68u << 24)},
                                           Glow{1080, 1, 270, 135, Blue | (136u << 24)},
                                           Glow{1050, 0, 262, 131, Yellow | (68u << 24)},
                                           Glow{1050, 1, 262, 131, Blue | (136u << 24)}),
                         [](const ::testing::TestParamInfo<Glow>& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite.
                             return "height" + std::to_string(info.param.screenHeight) + "_variant" +
                                    std::to_string(info.param.variant);
                         });

}  // namespace
