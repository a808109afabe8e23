/*
 * Tests how noise becomes pixels, from a single value up to a painted square. Some tests feed
 * fixed numbers to the value and colour functions; others paint on a sprite canvas and compare the
 * pixels with the one-pixel function, which acts as the model. Random draws are checked as closely
 * as colours, by noting the draw that should come after painting and comparing it with the one
 * that does. Tables must be filled before painting unless pending seeding is the subject, because
 * a fill inside the painter takes draws of its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/internal/sprite_store.h"
#include "platform/random.h"
#include "platform/sprites.h"

namespace {

constexpr SpriteSlot Canvas = 42;
constexpr std::int32_t LargestRandom = 2147483647;
constexpr Color SomeBase = 0x00336699u;

struct Channels {
    std::uint32_t red, green, blue, alpha;
};

// Splits a pixel by byte, red lowest and alpha highest, so 0x00336699 has red 0x99, green 0x66 and
// blue 0x33.
Channels channelsOf(Color c) { return {redOf(c), greenOf(c), blueOf(c), alphaOf(c)}; }

void expectChannels(Color c, Channels expected, const char* what)
{
    const Channels got = channelsOf(c);
    EXPECT_EQ(got.red, expected.red) << what;
    EXPECT_EQ(got.green, expected.green) << what;
    EXPECT_EQ(got.blue, expected.blue) << what;
    EXPECT_EQ(got.alpha, expected.alpha) << what;
}

// The fill leaves the flag alone, so clearing it keeps the painter from seeding a second time.
void seedTables(std::uint64_t seed)
{
    seedRandom(seed);
    noiseTables.needsInit = 0;
    initNoiseTables();
}

// Paints a fresh canvas of canvasSide x canvasSide and returns its pixels.
std::vector<Color> paintCanvas(std::int32_t canvasSide, std::int32_t halfSide, Color base, std::int32_t mode,
                               std::int32_t alphaArg, std::int32_t betaArg, std::int32_t variant)
{
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void and
    // this one returns the pixels.
    EXPECT_TRUE(createSprite(Canvas, canvasSide, canvasSide));
    EXPECT_TRUE(beginDrawingOnSprite(Canvas));
    setDrawMode(DrawAllChannels);
    paintNoiseTexture(halfSide, base, mode, alphaArg, betaArg, variant);
    endDrawing();
    // Returned by value, so the pixels outlive the sprite, which the next call replaces.
    return spriteImage(Canvas)->pixels;
}

struct PainterTest : ::testing::Test {
    void TearDown() override { releaseSprites(); }
};

}  // namespace

TEST(NoiseChannelColor, ComposesByWrappingAdditionNotMasking)
{
    struct Case {
        std::int32_t mode;
        std::int32_t c;
        Color base;
        Channels expected;
        const char* what;
    };
    // Channels are added as one 32-bit number, and a negative one borrows from the byte above. In
    // the first case red -3 under green 5 gives 0x0500 - 3 = 0x04FD, so red 253 and green 4. Haze
    // adds c to three bytes and 25 as alpha: at -10 the lowest byte is 246, and each byte above
    // loses one more to the borrow, giving 245, 245 and 24.
    const Case cases[] = {
        {RedFromNoise, -3, 0x00070500u, {253, 4, 7, 255}, "red -3 borrows one green"},
        {RedFromNoise, -3, 0x00090000u, {253, 255, 8, 255}, "green 0: the borrow reaches blue"},
        {RedFromNoise, -3, 0x00000000u, {253, 255, 255, 254}, "green and blue 0: it reaches alpha"},
        {GreenFromNoise, 100, 0xAB112233u, {0x33, 100, 0x11, 255}, "base alpha byte ignored"},
        {GreenFromNoise, -1, 0x00110033u, {0x33, 255, 0x10, 255}, "green -1 borrows from blue"},
        {GreyHaze, -10, 0xFFFFFFFFu, {246, 245, 245, 24}, "haze -10"},
        {GreyHaze, 200, 0x00123456u, {200, 200, 200, 25}, "haze ignores the base"},
        {RedFromNoise, 255, 0x00000000u, {255, 0, 0, 255}, "top of the range"},
    };
    for (const Case& c : cases) expectChannels(noiseChannelColor(c.mode, c.c, c.base), c.expected, c.what);
}

TEST(NoiseChannelColor, NegativeBlueLowersOnlyAlpha)
{
    // Throughout this range blue wraps to 256 + c and takes one from alpha, while red and green
    // lie below and stay untouched. -256 gives blue 0; at -257 a second borrow would begin, so the
    // loop starts at -256.
    for (std::int32_t c = -256; c <= -1; ++c) {
        const Color pixel = noiseChannelColor(BlueFromNoise, c, 0x00001020u);
        expectChannels(pixel, {0x20, 0x10, static_cast<std::uint32_t>(256 + c), 254}, "blue below 0");
    }
}

TEST(NoiseChannelValue, TruncatesAndClampsOnlyAbove)
{
    struct Case {
        double value;
        std::int32_t c;
    };
    // The results fit (value + 1) * 127.5 cut toward zero: 0 gives 127.5 and so 127, -1.1 gives
    // -12.75 and so -12. The cut also turns -1.003, at about -0.38, into 0. Values above 1 stop at
    // 255, while those well below -1 stay negative and later borrow from other channels.
    const Case cases[] = {
        {1.0, 255},  {1.5, 255},   {6.0, 255},  {0.999, 254}, {0.0, 127},
        {-1.0, 0},   {-1.003, 0},  {-1.1, -12}, {-6.0, -637},
    };
    for (const Case& c : cases) EXPECT_EQ(noiseChannelValue(c.value), c.c) << c.value;
}

TEST_F(PainterTest, NoSquareForHalfSideZeroOrBelow)
{
    seedTables(5);
    for (std::int32_t halfSide : {0, -2}) {
        ASSERT_TRUE(createSprite(Canvas, 6, 6));
        // Read after creation, so the later comparison covers the painting alone.
        const std::uint64_t revision = findSprite(Canvas)->revision;
        seedRandom(77);
        // Looks at the next draw, then the stream is put back by seeding again.
        const std::int32_t nextDraw = randomUpTo(LargestRandom);
        seedRandom(77);
        ASSERT_TRUE(beginDrawingOnSprite(Canvas));
        setDrawMode(DrawAllChannels);
        // Variant 1 takes a draw per pixel, so an untouched stream also proves that no pixel was
        // computed.
        paintNoiseTexture(halfSide, SomeBase, RedFromNoise, 1, 2, 1);
        endDrawing();
        EXPECT_EQ(spriteImage(Canvas)->pixels, std::vector<Color>(36, TransparentBlack)) << halfSide;
        EXPECT_EQ(findSprite(Canvas)->revision, revision);
        EXPECT_EQ(randomUpTo(LargestRandom), nextDraw);
    }
}

TEST_F(PainterTest, FixedParametersPaintThePixelFunctionOverTheWholeSquare)
{
    constexpr std::int32_t HalfSide = 12;
    constexpr std::int32_t Side = 2 * HalfSide;
    // Three spare columns and rows, so that painting past the square shows up as a pixel that is
    // not transparent.
    constexpr std::int32_t CanvasSide = Side + 3;
    struct Case {
        std::int32_t mode;
        std::int32_t alphaArg, betaArg;
        // Alpha expected while the channel value is 0 or more: 25 for haze, 255 for the other
        // modes. Below 0 a borrow can reach alpha, so those pixels are left out of this check.
        std::uint32_t alphaWhereNonNegative;
        std::uint64_t seed;
    };
    // Seed 104 takes the one-cell (1, 1) texture below zero in places.
    const Case cases[] = {{RedFromNoise, 2, 2, 255, 100},
                          {GreenFromNoise, 1, 6, 255, 101},
                          {BlueFromNoise, 2, 6, 255, 102},
                          {GreyHaze, 1, 1, 25, 104}};
    for (const Case& c : cases) {
        seedTables(c.seed);
        const std::vector<Color> pixels = paintCanvas(CanvasSide, HalfSide, SomeBase, c.mode, c.alphaArg, c.betaArg, 0);
        std::int32_t negativeSeen = 0;
        for (std::int32_t y = 0; y < CanvasSide; ++y) {
            for (std::int32_t x = 0; x < CanvasSide; ++x) {
                const Color got = pixels[static_cast<std::size_t>(y * CanvasSide + x)];
                if (x >= Side || y >= Side) {
                    ASSERT_EQ(got, TransparentBlack) << "outside the square at " << x << ", " << y;
                    continue;
                }
                ASSERT_EQ(got, noiseTexturePixel(x, y, Side, c.mode, SomeBase, c.alphaArg, c.betaArg))
                    << "mode " << c.mode << " at " << x << ", " << y;
                // Recomputes the value at x / Side, y / Side in the zero plane to learn its sign,
                // which the finished colour does not show.
                const std::int32_t channel = noiseChannelValue(
                    fractalNoise3(static_cast<double>(x) / Side, static_cast<double>(y) / Side, 0.0, c.alphaArg,
                                  c.betaArg, NoiseTextureOctaves));
                if (channel < 0) {
                    ++negativeSeen;
                    continue;
                }
                ASSERT_EQ(alphaOf(got), c.alphaWhereNonNegative);
            }
        }
        // Guards the choice of seed: if no value fell below zero, the comparison would not have
        // met a borrowing pixel.
        if (c.alphaArg == 1 && c.betaArg == 1) {
            EXPECT_GT(negativeSeen, 0) << "the wrapped pixels were compared too";
        }
    }
}

TEST_F(PainterTest, DrawnVariantsTakeOneDrawPerPixelInRowOrder)
{
    constexpr std::int32_t HalfSide = 9;
    constexpr std::int32_t Side = 2 * HalfSide;
    constexpr std::uint64_t Seed = 2024;
    for (std::int32_t variant : {1, 2}) {
        seedTables(Seed);
        const std::vector<Color> pixels = paintCanvas(Side, HalfSide, SomeBase, GreenFromNoise, 1, 1, variant);
        const std::int32_t drawAfterPainting = randomUpTo(LargestRandom);

        // Seeding again repeats the same fill and puts the stream where the painter found it.
        seedTables(Seed);
        for (std::int32_t y = 0; y < Side; ++y) {
            for (std::int32_t x = 0; x < Side; ++x) {
                // The loops must run y outside and x inside, because each draw belongs to the next
                // pixel in row order. A draw of 0..10 gives a divisor of 1.00 to 1.10, and the
                // frequency multiplier is fixed at 2.
                const double divisor = 1.0 + randomUpTo(10) / 100.0;
                ASSERT_EQ(pixels[static_cast<std::size_t>(y * Side + x)],
                          noiseTexturePixel(x, y, Side, GreenFromNoise, SomeBase, divisor, 2.0))
                    << "variant " << variant << " at " << x << ", " << y;
            }
        }
        EXPECT_EQ(randomUpTo(LargestRandom), drawAfterPainting) << "exactly side * side draws";
    }
}

TEST_F(PainterTest, DrawnVariantsIgnoreTheirArguments)
{
    constexpr std::int32_t HalfSide = 8;
    constexpr std::uint64_t Seed = 7;
    struct Call {
        std::int32_t alphaArg, betaArg, variant;
    };
    // Zero, negative and large arguments must all give the picture of the reference call. Both
    // variants are mixed in, so this also shows that 1 and 2 paint alike from the same seed.
    const Call calls[] = {{1, 1, 1}, {0, 0, 2}, {7, 3, 1}, {-4, 100, 2}};
    seedTables(Seed);
    const std::vector<Color> reference = paintCanvas(2 * HalfSide, HalfSide, SomeBase, BlueFromNoise, 1, 1, 1);
    for (const Call& call : calls) {
        seedTables(Seed);
        EXPECT_EQ(paintCanvas(2 * HalfSide, HalfSide, SomeBase, BlueFromNoise, call.alphaArg, call.betaArg,
                              call.variant),
                  reference)
            << call.alphaArg << ", " << call.betaArg << ", variant " << call.variant;
    }
}

TEST_F(PainterTest, FixedVariantDrawsNoRandomNumbers)
{
    seedTables(8);
    // The stream is restarted after the fill, so a single draw by the painter would move it away
    // from the value noted next.
    seedRandom(9);
    const std::int32_t nextDraw = randomUpTo(LargestRandom);
    seedRandom(9);
    paintCanvas(10, 5, SomeBase, RedFromNoise, 2, 6, 0);
    EXPECT_EQ(randomUpTo(LargestRandom), nextDraw);
}

TEST_F(PainterTest, PendingSeedingFollowsTheFirstPixelsDivisorDraw)
{
    // The first pixel draws its divisor, then its first noise evaluation seeds
    // the tables; every later pixel draws after that seeding.
    constexpr std::int32_t HalfSide = 6;
    constexpr std::int32_t Side = 2 * HalfSide;
    constexpr std::uint64_t Seed = 55;
    seedRandom(Seed);
    std::vector<double> divisors;
    // Builds the expected order: one draw, the fill, then draws for the other 143 pixels. Filling
    // before the first draw would change the tables and the divisors.
    divisors.push_back(1.0 + randomUpTo(10) / 100.0);
    initNoiseTables();
    for (std::int32_t pixel = 1; pixel < Side * Side; ++pixel) divisors.push_back(1.0 + randomUpTo(10) / 100.0);
    const std::int32_t drawAfterPainting = randomUpTo(LargestRandom);
    const NoiseTables seeded = noiseTables;

    // Zeroed tables make the match below prove the painter's own seeding. The flag has to be set
    // after the clearing, which would wipe it.
    std::memset(&noiseTables, 0, sizeof noiseTables);
    seedRandom(Seed);
    noiseTables.needsInit = 1;
    const std::vector<Color> pixels = paintCanvas(Side, HalfSide, SomeBase, GreyHaze, 0, 0, 2);
    EXPECT_EQ(noiseTables.needsInit, 0);
    EXPECT_EQ(randomUpTo(LargestRandom), drawAfterPainting);
    // Asserted before the pixels, since the one-pixel function below reads these same tables.
    ASSERT_EQ(std::memcmp(noiseTables.permutation, seeded.permutation, sizeof seeded.permutation), 0);
    ASSERT_EQ(std::memcmp(noiseTables.gradients, seeded.gradients, sizeof seeded.gradients), 0);
    for (std::int32_t y = 0; y < Side; ++y) {
        for (std::int32_t x = 0; x < Side; ++x) {
            // Divisors were stored in draw order, so the row-order index finds the one that
            // belongs to this pixel.
            const double divisor = divisors[static_cast<std::size_t>(y * Side + x)];
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * Side + x)],
                      noiseTexturePixel(x, y, Side, GreyHaze, SomeBase, divisor, 2.0))
                << x << ", " << y;
        }
    }
}
