/*
 * Checks random number draws and number formatting against fixed expectations. The random tests
 * share one generator, and each seeds it first, directly or through drawUpTo, so its draws and
 * statistical verdicts repeat from run to run. drawUpTo also supplies the reference sequence for
 * the range and bulk variants. The formatting tests compare exact texts, mostly from tables.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/text.h"

namespace {

// Reseeds before drawing, so the result depends on the arguments alone. The generator is left just
// after the last draw, and EachFollowsTheSameSequenceAsUpTo reads on from there.
std::vector<std::int32_t> drawUpTo(std::uint64_t seed, std::int32_t n, std::int32_t count)
{
    seedRandom(seed);
    std::vector<std::int32_t> values;
    for (std::int32_t i = 0; i < count; ++i) values.push_back(randomUpTo(n));
    return values;
}

TEST(Random, TheSameSeedGivesTheSameSequence)
{
    const std::vector<std::int32_t> first = drawUpTo(12345, 1000000, 200);
    EXPECT_EQ(drawUpTo(12345, 1000000, 200), first);
    EXPECT_NE(drawUpTo(12346, 1000000, 200), first);
}

TEST(Random, ValuesStayInRangeAndReachBothEnds)
{
    seedRandom(7);
    // The limit n is itself a possible result, so n = 1 has two outcomes. For n = 100 the chance
    // of missing an end is (100/101)^20000, far too small to matter.
    for (const std::int32_t n : {1, 2, 9, 100}) {
        bool sawZero = false;
        bool sawTop = false;
        for (std::int32_t i = 0; i < 20000; ++i) {
            const std::int32_t value = randomUpTo(n);
            ASSERT_GE(value, 0);
            ASSERT_LE(value, n);
            sawZero |= value == 0;
            sawTop |= value == n;
        }
        EXPECT_TRUE(sawZero) << n;
        EXPECT_TRUE(sawTop) << n;
    }
    EXPECT_EQ(randomUpTo(0), 0);
    EXPECT_EQ(randomUpTo(-5), 0);
}

TEST(Random, TheLargestRangeUsesItsUpperHalf)
{
    seedRandom(99);
    constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();
    std::int32_t upperHalf = 0;
    constexpr std::int32_t Draws = 10000;
    for (std::int32_t i = 0; i < Draws; ++i) {
        const std::int32_t value = randomUpTo(Largest);
        ASSERT_GE(value, 0);
        // Largest / 2 is 1073741823, so exactly half of the 2^31 possible values lie above it. A
        // source with only 15 random bits would never get there.
        if (value > Largest / 2) ++upperHalf;
    }
    // Binomial(10000, 1/2): five standard deviations either side.
    EXPECT_NEAR(upperHalf, Draws / 2, 250);
}

TEST(Random, SmallRangeIsUniformByChiSquare)
{
    seedRandom(2024);
    constexpr std::int32_t Top = 8;  // nine outcomes, eight degrees of freedom
    constexpr std::int32_t Draws = 90000;
    std::vector<std::int32_t> counts(Top + 1, 0);
    for (std::int32_t i = 0; i < Draws; ++i) ++counts[randomUpTo(Top)];
    // 90000 draws over nine outcomes expect 10000 each. A count of 10100 adds 100 x 100 / 10000 =
    // 1 to the sum.
    const double expected = static_cast<double>(Draws) / (Top + 1);
    double chiSquare = 0.0;
    for (const std::int32_t count : counts) chiSquare += (count - expected) * (count - expected) / expected;
    // 26.12 is the 0.1 % critical value for eight degrees of freedom.
    EXPECT_LT(chiSquare, 26.12);
    // And not suspiciously perfect (a counter instead of a random source).
    EXPECT_GT(chiSquare, 0.65);
}

TEST(Random, BetweenCoversBothEndsAndOnlyThem)
{
    seedRandom(5);
    std::vector<std::int32_t> counts(7, 0);
    for (std::int32_t i = 0; i < 7000; ++i) {
        const std::int32_t value = randomBetween(-3, 3);
        ASSERT_GE(value, -3);
        ASSERT_LE(value, 3);
        // Shifts -3..3 to the indexes 0..6; the ASSERTs above keep a stray value from writing
        // outside the vector.
        ++counts[value + 3];
    }
    for (const std::int32_t count : counts) EXPECT_GT(count, 800);
    EXPECT_EQ(randomBetween(42, 42), 42);
}

TEST(Random, BetweenTheInt32ExtremesDoesNotOverflow)
{
    seedRandom(11);
    constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();
    bool sawNegative = false;
    bool sawPositive = false;
    for (std::int32_t i = 0; i < 200; ++i) {
        // The span is 4294967295, so Highest - Lowest does not fit the int32 arguments it is made
        // from.
        const std::int32_t value = randomBetween(Lowest, Highest);
        sawNegative |= value < 0;
        sawPositive |= value > 0;
    }
    EXPECT_TRUE(sawNegative);
    EXPECT_TRUE(sawPositive);
    for (std::int32_t i = 0; i < 200; ++i) EXPECT_GE(randomBetween(Highest - 1, Highest), Highest - 1);
}

TEST(Random, BetweenFollowsTheSameSequenceAsUpTo)
{
    seedRandom(77);
    std::vector<std::int32_t> shifted;
    for (std::int32_t i = 0; i < 50; ++i) shifted.push_back(randomBetween(100, 110) - 100);
    // drawUpTo reseeds with 77, so both sequences start at the same point. Equality means
    // randomBetween is its lower bound plus randomUpTo of the span.
    EXPECT_EQ(drawUpTo(77, 10, 50), shifted);
}

// Many at once: the same values and the same stream position afterwards.
// 1500000000 rejects about three draws in ten, so the retries are covered too.
TEST(Random, EachFollowsTheSameSequenceAsUpTo)
{
    constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t Untouched = -7;
    for (std::int32_t n : {10, 0, -3, 1500000000}) {
        for (std::int32_t count : {0, 1, 300}) {
            std::vector<std::int32_t> expected = drawUpTo(91, n, count);
            // Has to be read before the reseed: it is the value that follows `count` draws, so a
            // bulk call that consumes more or fewer shows up below.
            const std::int32_t expectedNext = randomUpTo(Largest);
            seedRandom(91);
            // The extra last element is a guard: draws are never negative, so a write there would
            // replace the -7.
            std::vector<std::int32_t> values(static_cast<std::size_t>(count) + 1, Untouched);
            randomUpToEach(n, values.data(), count);
            EXPECT_EQ(randomUpTo(Largest), expectedNext) << n << " x " << count;
            EXPECT_EQ(values.back(), Untouched) << "wrote past the count";
            values.pop_back();
            EXPECT_EQ(values, expected) << n << " x " << count;
        }
    }
}

struct IntegerCase {
    std::int64_t value;
    const char* text;
};

// The lowest int64 has no positive counterpart, so negating it to get at its digits would
// overflow.
const IntegerCase IntegerCases[] = {
    {0, "0"},
    {7, "7"},
    {-1, "-1"},
    {1920, "1920"},
    {-1000, "-1000"},
    {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
    {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
};

TEST(FormatInteger, PlainDecimalDigits)
{
    for (const IntegerCase& c : IntegerCases) EXPECT_EQ(formatInteger(c.value), c.text) << c.text;
}

struct FixedCase {
    float value;
    std::int32_t decimals;
    const char* text;
};

const FixedCase FixedCases[] = {
    {1.0f, 4, "1.0000"},
    {0.2f, 4, "0.2000"},
    {3.0f, 4, "3.0000"},
    {1.09f, 4, "1.0900"},
    {84.0f, 2, "84.00"},
    {60.0f, 2, "60.00"},
    {0.99999f, 4, "1.0000"},    // rounding carries across the point
    {0.00004f, 4, "0.0000"},    // a digit before the point even below one
    {2.71828f, 0, "3"},
    {-1.25f, 1, "-1.2"},        // -1.25 is exact: the tie goes to the even digit
    {-0.75f, 3, "-0.750"},
    {1e10f, 2, "10000000000.00"},
    {5.5f, -2, "6"},            // a negative count means no decimals
};

TEST(FormatFixed, ExactDecimalsRoundedFromTheFloat)
{
    for (const FixedCase& c : FixedCases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
    }
}

TEST(FormatFixed, LongResultsAreNotCut)
{
    const std::string text = formatFixed(3.0e38f, 70);
    // 39 digits, the point and 70 decimals make 110 characters. The ASSERT also protects the index
    // 39 below.
    ASSERT_EQ(text.size(), 39u + 1u + 70u);
    EXPECT_EQ(text.substr(0, 3), "300");
    EXPECT_EQ(text[39], '.');
    // Floats this large are whole numbers, so all the decimals are zeros.
    EXPECT_EQ(text.find_first_not_of('0', 40), std::string::npos);
}

}  // namespace
