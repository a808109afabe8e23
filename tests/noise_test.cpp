/*
 * Pins down the gradient noise, the tables behind it and the fractal sum built on top. Many tests
 * seed the random stream, fill the global tables and evaluate points whose values follow from a
 * property, such as zero at lattice points or a period of 256; others replay the seeding draws or
 * install a table worked out by hand. Tables and stream are shared between tests and not restored
 * afterwards, so each test sets up what it reads. Unless lazy seeding is the subject, needsInit
 * must be 0 before evaluating, or the evaluation would seed the tables again and consume draws.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "imagery/noise.h"
#include "platform/random.h"

namespace {

constexpr std::int32_t LargestRandom = 2147483647;
// initNoiseTables without a redrawn gradient: 3 draws for each of 256 gradients, 255 for the shuffle.
constexpr std::int32_t DrawsPerSeeding = 3 * 256 + 255;

struct Point {
    double x, y, z;
};

double noiseAt(const Point& p)
{
    const double point[3] = {p.x, p.y, p.z};
    return noise3(point);
}

// The seed goes first because the table fill draws from the stream. The fill leaves needsInit as
// it is, so clearing it here keeps the next evaluation from seeding once more.
void seedTables(std::uint64_t seed)
{
    seedRandom(seed);
    noiseTables.needsInit = 0;
    initNoiseTables();
}

// Compares bytes, so 0.0 and -0.0 would count as different. needsInit is left out; tests that care
// about the flag check it on its own.
bool tablesEqual(const NoiseTables& a, const NoiseTables& b)
{
    return std::memcmp(a.permutation, b.permutation, sizeof a.permutation) == 0 &&
           std::memcmp(a.gradients, b.gradients, sizeof a.gradients) == 0;
}

// Maps a draw to -1 up to 255/256 in steps of 1/256: a remainder of 0 gives -1, 256 gives 0 and
// 384 gives 0.5. It expects a non-negative draw, as a negative remainder would fall below -1.
double gradientComponentOf(std::int32_t drawn) { return (drawn % 512 - 256) / 256.0; }

// Moves the stream forward to a chosen draw, counting one call per draw.
void skipDraws(std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) randomUpTo(LargestRandom);
}

}  // namespace

TEST(Noise, ZeroAtEveryLatticePoint)
{
    seedTables(11);
    // At whole coordinates the offset to the low corner is 0 on each axis, so its gradient
    // contributes nothing, and the other corners get weight 0. The points include negative cells,
    // both sides of the 256 wrap and a coordinate that does not fit in 32 bits, so the cell number
    // must reduce correctly for all of them.
    const Point points[] = {
        {0, 0, 0},          {1, 2, 3},       {-1, -2, -3},       {255, 256, 257},
        {-4096, 0, 7},      {-4096, -4096, -4096}, {4095, -4095, 12}, {1e6, -7, 300},
        {1099511627776.0, 3, -4000},  // 2^40
    };
    for (const Point& p : points) {
        EXPECT_EQ(noiseAt(p), 0.0) << p.x << ", " << p.y << ", " << p.z;
    }
}

TEST(Noise, RepeatsEvery256CellsOnEachAxis)
{
    seedTables(12);
    // Binary fractions stay exact after the offset, so these repeat bit for bit.
    const Point exactPoints[] = {{0.375, 5.625, 0.125}, {-3.25, 17.5, 100.75}, {200.0625, -0.5, 0.0}};
    // 0.3 + 256 cannot keep the low bits of 0.3, since doubles just above 256 are about 5.7e-14
    // apart. The moved point is slightly elsewhere, so a tolerance replaces equality.
    const Point roundedPoints[] = {{0.3, 1.7, 2.2}, {-12.34, 0.01, 99.9}};
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        for (const Point& p : exactPoints) {
            double moved[3] = {p.x, p.y, p.z};
            moved[axis] += 256.0;
            EXPECT_EQ(noise3(moved), noiseAt(p)) << "axis " << axis << " at " << p.x;
        }
        for (const Point& p : roundedPoints) {
            double moved[3] = {p.x, p.y, p.z};
            moved[axis] += 256.0;
            EXPECT_NEAR(noise3(moved), noiseAt(p), 1e-9) << "axis " << axis << " at " << p.x;
        }
    }
}

TEST(Noise, ThirdGradientComponentIsIgnoredInTheZeroPlane)
{
    seedTables(13);
    const Point plane[] = {{0.1, 0.2, 0}, {0.73, 0.41, 0}, {3.99, 250.5, 0}, {0.5, 0.5, 0}, {17.25, 1.125, 0}};
    const Point offPlane = {0.73, 0.41, 0.3};
    double before[std::size(plane)];
    for (std::size_t i = 0; i < std::size(plane); ++i) before[i] = noiseAt(plane[i]);
    const double offPlaneBefore = noiseAt(offPlane);

    // Every entry is changed, the repeated ones too, and 0.75 - g differs from g unless g is
    // 0.375. With z = 0 this component is multiplied by 0 in the near slice and the far slice has
    // weight 0, so values in the plane must stay exactly equal.
    for (auto& gradient : noiseTables.gradients) gradient[2] = 0.75 - gradient[2];

    for (std::size_t i = 0; i < std::size(plane); ++i) EXPECT_EQ(noiseAt(plane[i]), before[i]) << i;
    // The change itself is real: off the plane it shows.
    EXPECT_NE(noiseAt(offPlane), offPlaneBefore);
}

TEST(NoiseTables, SeedingFillsAPermutationAndUnitGradientsRepeatedPastTheLattice)
{
    for (std::uint64_t seed : {1u, 2u, 99u}) {
        seedTables(seed);
        // 256 entries in 0..255 with none seen twice must use each value once. The range is
        // asserted first because entry indexes this array.
        bool seen[256] = {};
        for (std::int32_t i = 0; i < 256; ++i) {
            const std::int32_t entry = noiseTables.permutation[i];
            ASSERT_GE(entry, 0);
            ASSERT_LT(entry, 256);
            EXPECT_FALSE(seen[entry]) << "twice: " << entry;
            seen[entry] = true;
            const double* g = noiseTables.gradients[i];
            EXPECT_NEAR(std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]), 1.0, 1e-12);
        }
        // Entries 256..513 repeat 0..257, so a lookup such as permutation[permutation[x] + y] may
        // run past 255 without another wrap: 200 + 100 = 300 reads the same as 44.
        for (std::int32_t i = 0; i < 258; ++i) {
            EXPECT_EQ(noiseTables.permutation[256 + i], noiseTables.permutation[i]) << i;
            for (std::int32_t axis = 0; axis < 3; ++axis) {
                EXPECT_EQ(noiseTables.gradients[256 + i][axis], noiseTables.gradients[i][axis]) << i;
            }
        }
    }
}

TEST(NoiseTables, SeedingDrawsGradientsInOrderThenShufflesPositions254DownTo0)
{
    constexpr std::uint64_t Seed = 21;
    seedRandom(Seed);
    // One draw more than a seeding takes, so drawn[1023] is what the stream must give next.
    // Gradient i owns drawn[3i] to drawn[3i + 2], the last one 765..767, and the shuffle uses
    // 768..1022. An all-zero triple would shift the draws after it by three, so this seed must
    // have none.
    std::int32_t drawn[DrawsPerSeeding + 1];
    for (std::int32_t& value : drawn) value = randomUpTo(LargestRandom);

    seedTables(Seed);
    for (std::int32_t i : {0, 1, 128, 255}) {
        double expected[3] = {gradientComponentOf(drawn[3 * i]), gradientComponentOf(drawn[3 * i + 1]),
                              gradientComponentOf(drawn[3 * i + 2])};
        // Normalising in place with the shared function lets the components be compared exactly,
        // without a tolerance.
        ASSERT_TRUE(normaliseGradient(expected));
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(noiseTables.gradients[i][axis], expected[axis]) << i << " axis " << axis;
        }
    }

    std::int32_t expectedPermutation[256];
    for (std::int32_t i = 0; i < 256; ++i) expectedPermutation[i] = i;
    // Position 254 takes draw 768 and position 0 takes draw 1022. The partner comes from all 256
    // positions, not just those still to be visited, and position 255 moves solely when it is
    // picked as a partner.
    for (std::int32_t i = 254, draw = 3 * 256; i >= 0; --i, ++draw) {
        std::swap(expectedPermutation[i], expectedPermutation[drawn[draw] % 256]);
    }
    for (std::int32_t i = 0; i < 256; ++i) EXPECT_EQ(noiseTables.permutation[i], expectedPermutation[i]) << i;

    // Exactly that many draws were used: the next one is the sequence's next.
    EXPECT_EQ(randomUpTo(LargestRandom), drawn[DrawsPerSeeding]);
}

TEST(NoiseTables, SeedingLeavesTheLazyFlagAlone)
{
    // Even 7 comes back unchanged, so whoever fills the tables directly must set the flag. The
    // last round leaves 7 behind, and later tests have to set it themselves.
    for (std::int32_t flag : {0, 1, 7}) {
        seedRandom(3);
        noiseTables.needsInit = flag;
        initNoiseTables();
        EXPECT_EQ(noiseTables.needsInit, flag);
    }
}

TEST(NoiseTables, FirstEvaluationSeedsOnceAndClearsTheFlag)
{
    constexpr std::uint64_t Seed = 31;
    seedTables(Seed);
    // Keeps what the seed must produce, then the draw that comes right after seeding. The lazy
    // path has to reach both.
    const NoiseTables expected = noiseTables;
    const std::int32_t nextDraw = randomUpTo(LargestRandom);

    // Clearing the tables makes the later match prove a real fill. The flag is set afterwards,
    // since the clearing would wipe it.
    std::memset(&noiseTables, 0, sizeof noiseTables);
    seedRandom(Seed);
    noiseTables.needsInit = 1;
    // Zeroed tables would give 0 here, so the non-zero result checked below shows that seeding ran
    // before the value was computed.
    const double first = noiseAt({0.3, 0.6, 0.0});
    EXPECT_EQ(noiseTables.needsInit, 0);
    EXPECT_TRUE(tablesEqual(noiseTables, expected));
    EXPECT_NE(first, 0.0);

    // Later evaluations leave the tables and the random sequence alone.
    noiseAt({0.7, 0.1, 0.0});
    EXPECT_TRUE(tablesEqual(noiseTables, expected));
    EXPECT_EQ(randomUpTo(LargestRandom), nextDraw);
}

TEST(NoiseTables, GradientNormalisationRejectsOnlyTheZeroTriple)
{
    struct Case {
        double drawn[3];
        bool accepted;
        double unit[3];
    };
    // A rejected triple keeps its zeros, and an accepted one is scaled to length 1 in place: 0.75,
    // 1, 0 has length 1.25 and becomes 0.6, 0.8, 0. 1/256 is the smallest non-zero size a drawn
    // component can have, so it must not be taken for zero.
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, false, {0.0, 0.0, 0.0}},
        {{-1.0, 0.0, 0.0}, true, {-1.0, 0.0, 0.0}},
        {{0.0, 0.0, 1.0 / 256.0}, true, {0.0, 0.0, 1.0}},
        {{0.75, 1.0, 0.0}, true, {0.6, 0.8, 0.0}},
        {{-0.5, 0.5, -0.5}, true, {-1 / std::sqrt(3.0), 1 / std::sqrt(3.0), -1 / std::sqrt(3.0)}},
    };
    for (const Case& c : cases) {
        double gradient[3] = {c.drawn[0], c.drawn[1], c.drawn[2]};
        EXPECT_EQ(normaliseGradient(gradient), c.accepted);
        for (std::int32_t axis = 0; axis < 3; ++axis) EXPECT_NEAR(gradient[axis], c.unit[axis], 1e-15);
    }
}

TEST(NoiseTables, AnAllZeroDrawIsDrawnAgain)
{
    // Seed 138962 draws three components of 0 (R mod 512 = 256) at draws
    // 521..523; found by a search over seeds, checked again here.
    constexpr std::uint64_t Seed = 138962;
    constexpr std::int32_t ZeroTripleAt = 521;
    seedRandom(Seed);
    skipDraws(ZeroTripleAt);
    // Holds the zero triple and its replacement: drawn[0..2] must be refused and drawn[3..5] used
    // for gradient 0.
    std::int32_t drawn[6];
    for (std::int32_t& value : drawn) value = randomUpTo(LargestRandom);
    for (std::int32_t i = 0; i < 3; ++i) ASSERT_EQ(gradientComponentOf(drawn[i]), 0.0);

    // Rewinds to just before the zero triple, so that the first gradient of the seeding meets it.
    seedRandom(Seed);
    skipDraws(ZeroTripleAt);
    initNoiseTables();
    double expected[3] = {gradientComponentOf(drawn[3]), gradientComponentOf(drawn[4]),
                          gradientComponentOf(drawn[5])};
    ASSERT_TRUE(normaliseGradient(expected));
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(noiseTables.gradients[0][axis], expected[axis]);
        EXPECT_EQ(noiseTables.gradients[256][axis], expected[axis]);
    }
    // Dividing a zero triple by its length would be 0/0, which gives NaN. The scan covers the
    // repeated entries too.
    for (const auto& gradient : noiseTables.gradients) {
        for (double component : gradient) ASSERT_FALSE(std::isnan(component));
    }
}

// A table worked by hand: permutation[i] = 3i mod 256, so the cell with low
// corner (0, 0) reads gradients b00 = 0, b10 = 9, b01 = 3, b11 = 12 (plus
// bz = 0 or 1 in z), and the cell (255, 0) reads 247, 0, 250, 3. Every other
// gradient is zero, so a wrong index or offset reads a zero.
class HandBuiltNoise : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This clears needsInit as well, so evaluating does not replace the hand-built tables with
        // seeded ones.
        std::memset(&noiseTables, 0, sizeof noiseTables);
        // No special case is needed past 255: 3 * 256 is a multiple of 256, so entry 256 + i
        // equals entry i. Corner b11 of cell (0, 0) is permutation[permutation[1] + 1] =
        // permutation[4] = 12.
        for (std::int32_t i = 0; i < NoiseTableEntries; ++i) noiseTables.permutation[i] = (3 * i) % 256;
        setGradient(0, 1, 0, 0);
        setGradient(9, 0, 1, 0);
        setGradient(3, -1, 0, 0);
        setGradient(12, 0, -1, 0);
        setGradient(247, 0.5, 0, 0);
        setGradient(250, 0, 0.5, 0);
        // Upper z corners of cell (0, 0, 0).
        setGradient(1, 0, 0, 1);
        setGradient(10, 0, 0, -1);
        setGradient(4, 0, 0, 0.5);
        setGradient(13, 1, 0, 0);
    }
    // Writes this index and not its repeat 256 higher. The corners used here stay below 256, even
    // with bz = 1.
    static void setGradient(std::int32_t index, double x, double y, double z)
    {
        noiseTables.gradients[index][0] = x;
        noiseTables.gradients[index][1] = y;
        noiseTables.gradients[index][2] = z;
    }
};

TEST_F(HandBuiltNoise, ValuesWorkedOutByHand)
{
    // S(1/4) = 0.15625, S(1/2) = 0.5, S(3/4) = 0.84375.
    struct Case {
        Point point;
        double expected;
        const char* working;
    };
    // Far slice of the last case, with z offset -0.5: corners -0.5, 0.5, -0.25, -0.75 give a =
    // -0.5 + 0.15625 * 1 = -0.34375 and b = -0.25 - 0.15625 * 0.5 = -0.328125, then a + 0.84375 *
    // 0.015625 = -0.33056640625. The inputs and results are binary fractions that a double holds
    // exactly, so equality can be asked for.
    const Case cases[] = {
        {{0.5, 0.5, 0}, 0.25, "corners 0.5, 0.5, -0.5, 0.5; a = 0.5, b = 0, lerp(0.5) = 0.25"},
        {{0.25, 0, 0}, 0.2109375, "on the face y = 0: u = 0.25, v = 0; 0.25 + 0.15625 * -0.25"},
        {{0.25, 0.75, 0}, -0.09375, "u00 0.25, u10 0.75, u01 -0.25, u11 0.25; a 0.328125, b -0.171875"},
        {{-0.75, 0.75, 0}, 0.008056640625,
         "cell 255: r = 0.25; u00 0.125, u10 -0.75, u01 -0.125, u11 0.75; a -0.01171875, b 0.01171875"},
        {{0.25, 0.75, 0.5}, -0.212158203125, "near slice -0.09375, far slice -0.33056640625, S(0.5) = 0.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(noiseAt(c.point), c.expected) << c.working;
    EXPECT_EQ(noiseTables.needsInit, 0);
}

TEST(FractalNoise, NoOctavesGiveZero)
{
    seedTables(41);
    // With no octave to add the sum stays 0, and a negative count must behave like 0.
    for (std::int32_t octaves : {0, -1, -100}) {
        EXPECT_EQ(fractalNoise3(0.3, 0.4, 0.0, 1.0, 2.0, octaves), 0.0);
    }
}

TEST(FractalNoise, UnitFrequencyMultiplierSumsOneValueWithAmplitudeDivisors)
{
    seedTables(42);
    struct Case {
        double alpha;
        double factor;  // 1 + 1/alpha + ... + 1/alpha^5
    };
    // With a multiplier of 1 each octave lands on the same point, so the sum is the single value
    // times a fixed factor: 6 for alpha 1 and 1.96875 for alpha 2.
    const Case cases[] = {{1.0, 6.0}, {2.0, 1.0 + 1.0 / 2 + 1.0 / 4 + 1.0 / 8 + 1.0 / 16 + 1.0 / 32}};
    const Point points[] = {{0.3, 0.4, 0.0}, {0.91, 0.07, 0.0}, {0.5, 0.25, 0.6}};
    for (const Case& c : cases) {
        for (const Point& p : points) {
            const double single = noiseAt(p);
            // A zero value would satisfy the comparison below for any factor.
            ASSERT_NE(single, 0.0);
            EXPECT_DOUBLE_EQ(fractalNoise3(p.x, p.y, p.z, c.alpha, 1.0, 6), c.factor * single) << c.alpha;
        }
    }
}

TEST(FractalNoise, EachOctaveScalesAllThreeCoordinates)
{
    seedTables(43);
    const Point p = {0.3, 0.45, 0.2};
    // Multiplying by 3 twice instead of by 9 repeats the rounding of a running product, which the
    // exact comparison needs. The octaves are divided by 1, 2 and 4.
    const double expected = noiseAt(p) + noiseAt({p.x * 3, p.y * 3, p.z * 3}) / 2.0 +
                            noiseAt({p.x * 3 * 3, p.y * 3 * 3, p.z * 3 * 3}) / 4.0;
    EXPECT_EQ(fractalNoise3(p.x, p.y, p.z, 2.0, 3.0, 3), expected);
}
