// The row-kernel painter against the plain reference painter, on every
// instruction set this processor runs and on 1, 2, 4 and 8 threads: the same
// pixels and the same random draws, for textures of every mode, variant,
// size and lattice wrap. (The golden worlds go through each choice too.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "tests/support/painter_choices.h"

namespace {

// Both painters use this one slot in turn, so each result has to be copied out before the next
// paint recreates the sprite.
constexpr SpriteSlot Canvas = 42;
constexpr std::int32_t LargestRandom = 2147483647;

struct Texture {
    const char* what;
    std::int32_t halfSide;
    Color base;
    std::int32_t mode;
    // Amplitude divisor and, below it, frequency multiplier from octave to octave. Variants 1 and
    // 2 ignore both and draw a divisor per pixel.
    std::int32_t alphaArg;
    std::int32_t betaArg;
    std::int32_t variant;
    bool seedingPending;  // needsInit set: the tables are seeded inside the painter
};

// Octaves count from 0 in these notes: 6^3 = 216 stays within the 256 cells and 6^4 = 1296 passes
// them, as 40^2 = 1600 does.
const Texture Textures[] = {
    {"two by two", 1, 0x00336699u, BlueFromNoise, 1, 6, 0, false},
    {"side 26, a partial vector at each row end", 13, 0x00102030u, RedFromNoise, 2, 6, 0, false},
    {"frequency 1: every octave the same point", 24, 0x00805020u, BlueFromNoise, 1, 1, 0, false},
    {"frequency 6 wraps the lattice from octave 4", 60, 0x00784614u, GreenFromNoise, 2, 6, 0, false},
    {"frequency 40 wraps it from octave 2, divisor 3", 20, 0x00050505u, RedFromNoise, 3, 40, 0, false},
    {"negative sums borrow: one-cell texture", 12, 0x00336699u, GreyHaze, 1, 1, 0, false},
    {"mode outside 0..3 paints as haze", 9, 0x00ffffffu, 7, 1, 2, 0, false},
    {"grained sun, seeding after the first draw", 101, 0x0000ffffu, GreenFromNoise, 1, 1, 1, true},
    {"haze, seeding after the first draw", 67, TransparentBlack, GreyHaze, 0, 0, 2, true},
    {"grained, tables already seeded", 31, 0x00ff0000u, BlueFromNoise, 5, 5, 2, false},
};

struct Painted {
    std::vector<Color> pixels;
    // First draw after painting. It shows a missing or extra draw that equal pixels could hide.
    std::int32_t nextDraw = 0;
};

Painted paint(const Texture& texture, std::uint64_t seed, bool reference)
{
    seedRandom(seed);
    noiseTables.needsInit = 0;
    initNoiseTables();
    // Set after the fill, which leaves the flag alone. With seeding pending, the tables just
    // filled are overwritten inside the painter, from wherever the stream stands then.
    noiseTables.needsInit = texture.seedingPending ? 1 : 0;
    // One spare row and column show that nothing is painted past the square.
    const std::int32_t canvasSide = 2 * texture.halfSide + 1;
    EXPECT_TRUE(createSprite(Canvas, canvasSide, canvasSide));
    EXPECT_TRUE(beginDrawingOnSprite(Canvas));
    setDrawMode(DrawAllChannels);
    if (reference) {
        paintNoiseTextureReference(texture.halfSide, texture.base, texture.mode, texture.alphaArg, texture.betaArg,
                                   texture.variant);
    } else {
        paintNoiseTexture(texture.halfSide, texture.base, texture.mode, texture.alphaArg, texture.betaArg,
                          texture.variant);
    }
    endDrawing();
    Painted painted;
    painted.pixels = spriteImage(Canvas)->pixels;
    painted.nextDraw = randomUpTo(LargestRandom);
    return painted;
}

// Runs under one painter choice held in global settings. A choice the processor lacks skips the
// test body, while TearDown still runs and puts settings and tables back to their defaults.
struct PainterIdentityTest : ::testing::TestWithParam<PainterChoice> {
    void SetUp() override
    {
        if (!applyPainterChoice(GetParam())) GTEST_SKIP() << noiseIsaName(GetParam().isa) << " not on this processor";
    }
    void TearDown() override
    {
        painterSettings = PainterSettings{};
        noiseTables = NoiseTables{};
        releaseSprites();
    }
};

}  // namespace

TEST_P(PainterIdentityTest, EveryPixelAndDrawAsTheReference)
{
    std::uint64_t seed = 500;
    for (const Texture& texture : Textures) {
        // Both paints start from the same seed, so the reference defines pixels and draws. Each
        // texture gets its own seed, 500 to 509.
        const Painted expected = paint(texture, seed, true);
        const Painted painted = paint(texture, seed, false);
        ++seed;
        // Asserted, because the loop below indexes both vectors by one size.
        ASSERT_EQ(painted.pixels.size(), expected.pixels.size()) << texture.what;
        std::size_t differing = 0;
        std::size_t firstDiffering = 0;
        for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
            if (painted.pixels[i] == expected.pixels[i]) continue;
            // Counting and reporting once avoids a message per pixel. The canvas is one wider than
            // the square, and that width turns an index into x, y: with halfSide 1 it is 3, and
            // index 5 means 2, 1.
            if (differing++ == 0) firstDiffering = i;
        }
        EXPECT_EQ(differing, 0u) << texture.what << ": first at " << firstDiffering % (2 * texture.halfSide + 1)
                                 << ", " << firstDiffering / (2 * texture.halfSide + 1);
        EXPECT_EQ(painted.nextDraw, expected.nextDraw) << texture.what << ": other random draws";
    }
}

INSTANTIATE_TEST_SUITE_P(Choices, PainterIdentityTest, ::testing::ValuesIn(everyPainterChoice()),
                         [](const ::testing::TestParamInfo<PainterChoice>& info) {
                             // Names each instance after its choice in place of a running number.
                             return painterChoiceName(info.param);
                         });
