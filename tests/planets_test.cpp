/*
 * Checks generated planets in two ways: many seeded draws are measured against a hand-written
 * table of ranges, and single slots are compared exactly with a replay of the same random stream.
 * The replay depends on making each draw in the generator's order, because one extra or swapped
 * draw shifts all later values. Planet records, sprites and noise tables are global, so the
 * fixtures set them up and release them around each test. The last group leaves the planets out
 * and cuts a flat texture to a disc, to pin down how the rim and the clearing of the margin treat
 * black pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/disc_cut.h"
#include "world/names.h"
#include "world/planets.h"
#include "world/world.h"

namespace {

struct Range {
    // Both ends are inclusive, since expectSeenRange wants the lowest and highest values drawn to
    // equal them.
    std::int32_t low, high;
};

// The kind table written out independently of the generator's copy.
struct KindRow {
    PlanetType kind;
    const char* label;
    Range radius, red, green, blue;
    // The modes double as indices in red, green, blue order when the sprite test compares
    // channels. With two entries the generator picks one by a random draw; with one entry it makes
    // no draw.
    std::set<std::int32_t> channelModes;
    std::int32_t alphaArg, betaArg;
};

const KindRow KindTable[] = {
    {EarthLike, "earth-like", {5, 20}, {0, 50}, {50, 205}, {50, 100}, {BlueFromNoise}, 1, 6},
    {WaterPlanet, "water planet", {7, 27}, {0, 30}, {0, 50}, {50, 150}, {BlueFromNoise}, 1, 6},
    {IcePlanet, "ice planet", {7, 27}, {140, 180}, {140, 180}, {140, 180}, {RedFromNoise}, 1, 6},
    {GasGiant, "gas giant", {30, 50}, {10, 210}, {10, 210}, {10, 210}, {BlueFromNoise}, 1, 1},
    {LavaPlanet, "lava planet", {6, 18}, {200, 210}, {0, 20}, {0, 20}, {GreenFromNoise}, 1, 6},
    {DesertPlanet, "desert planet", {6, 16}, {240, 250}, {200, 220}, {120, 130}, {GreenFromNoise, BlueFromNoise}, 2, 6},
    {RockPlanet, "rock planet", {6, 24}, {0, 5}, {100, 110}, {100, 110}, {RedFromNoise}, 2, 6},
    {AcidPlanet, "acid planet", {10, 20}, {100, 105}, {50, 100}, {10, 20}, {GreenFromNoise, BlueFromNoise}, 2, 6},
};

// GoogleTest finds this overload by argument type and prints the label in failure messages instead
// of the raw bytes of the row.
void PrintTo(const KindRow& row, std::ostream* out) { *out << row.label; }

constexpr Color ColourChannels = 0x00FFFFFFu;
// Must differ from the planet slots being compared: the replay paints here after the generator has
// filled sprites 0 and 1, and sharing a slot would overwrite the result under test.
constexpr SpriteSlot ScratchSprite = 500;

// Half the side is 4 * radius + 4, and the rim lies 8 pixels inside that. Radius 5 gives a side of
// 48, a centre at 24 and a rim radius of 16.
std::int32_t spriteSide(std::int32_t radius) { return 8 * radius + 8; }

// Tracks the lowest and highest value seen.
struct Seen {
    // Starting at the opposite extremes makes the first value set both ends. If nothing is added,
    // low stays above high and no real range can match.
    std::int32_t low = INT32_MAX;
    std::int32_t high = INT32_MIN;
    void add(std::int32_t value)
    {
        low = std::min(low, value);
        high = std::max(high, value);
    }
};

// Demands that both ends were actually reached, not just that nothing fell outside, so callers
// need enough draws. For the widest range, 201 values, 3000 uniform draws miss a given end about
// three times in ten million.
void expectSeenRange(const Seen& seen, Range range, const std::string& what)
{
    EXPECT_EQ(seen.low, range.low) << what;
    EXPECT_EQ(seen.high, range.high) << what;
}

struct PlanetWorld : ::testing::Test {
    void SetUp() override
    {
        allocateWorldTables(MaxPlanets - 1, 0);
        // Puts the shared noise flag in a known state, so that no test depends on what an earlier
        // one left behind.
        noiseTables.needsInit = 0;
    }
    void TearDown() override
    {
        releaseSprites();
        resetWorld();
    }
};

struct PlanetKinds : PlanetWorld, ::testing::WithParamInterface<KindRow> {};

TEST_P(PlanetKinds, RecordsDrawFromTheKindsRanges)
{
    const KindRow& row = GetParam();
    Seen radius, red, green, blue, orbit;
    std::set<std::int32_t> modes;
    // A fixed seed for each kind makes a failure repeatable and gives the kinds different streams.
    seedRandom(100 + static_cast<std::uint64_t>(row.kind));
    for (int i = 0; i < 3000; ++i) {
        // Fills the record and returns the texture style without needing a painted sprite, which
        // keeps 3000 rounds cheap.
        const PlanetTextureStyle style = generatePlanetRecord(row.kind, 0);
        const Planet& planet = planets[0];
        ASSERT_EQ(planet.kind, row.kind);
        ASSERT_EQ(planet.kindLabel, row.label);
        ASSERT_EQ(alphaOf(planet.color), 0u);
        ASSERT_FALSE(planet.name.empty());
        ASSERT_TRUE(std::isupper(static_cast<unsigned char>(planet.name[0]))) << planet.name;
        ASSERT_EQ(style.alphaArg, row.alphaArg);
        ASSERT_EQ(style.betaArg, row.betaArg);
        radius.add(planet.radius);
        red.add(static_cast<std::int32_t>(redOf(planet.color)));
        green.add(static_cast<std::int32_t>(greenOf(planet.color)));
        blue.add(static_cast<std::int32_t>(blueOf(planet.color)));
        modes.insert(style.channelMode);
        // Slot 0: 140 + 2r .. 160 + 2r.
        orbit.add(planet.orbitRadius - 2 * planet.radius);
    }
    expectSeenRange(radius, row.radius, "radius");
    expectSeenRange(red, row.red, "red");
    expectSeenRange(green, row.green, "green");
    expectSeenRange(blue, row.blue, "blue");
    expectSeenRange(orbit, {140, 160}, "slot 0 orbit minus twice the radius");
    EXPECT_EQ(modes, row.channelModes);
}

// The draws in the order the generator makes them, then the sprite painted
// with the test's own style: the slot and its sprite must match exactly.
struct Replayed {
    Planet planet;
    std::vector<Color> pixels;
};

// Pass null for slot 0, or the next slot inward for the others. The caller must have seeded the
// stream exactly as it was before the generator's matching call, and slots must be replayed from
// the inside out.
Replayed replaySlot(const KindRow& row, const Planet* inner)
{
    Replayed result;
    Planet& p = result.planet;
    initNoiseTables();
    p.radius = static_cast<std::int16_t>(randomBetween(row.radius.low, row.radius.high));
    // Each draw has its own statement because C++ leaves the evaluation order of function
    // arguments open; drawing inside the composeColor call could swap the channels.
    const std::int32_t red = randomBetween(row.red.low, row.red.high);
    const std::int32_t green = randomBetween(row.green.low, row.green.high);
    const std::int32_t blue = randomBetween(row.blue.low, row.blue.high);
    p.color = composeColor(red, green, blue, 0);
    std::int32_t mode = *row.channelModes.begin();
    // Draws only when there is a choice. A draw for a kind with a single mode would use up a
    // random number that the generator does not, and the orbit and everything after it would
    // differ.
    if (row.channelModes.size() > 1) mode = randomBetween(1, 2);
    if (inner == nullptr) {
        p.orbitRadius = randomUpTo(20) + 2 * p.radius + 140;
        const std::int32_t thousandths = randomUpTo(6);
        const std::int32_t tenThousandths = randomUpTo(10);
        p.angularStep = innermostAngularStep(thousandths, tenThousandths);
    } else {
        const std::int32_t factor = randomBetween(2, 3);
        const std::int32_t extra = randomUpTo(100);
        // With an inner orbit of 160, inner radius 10, factor 2, own radius 8 and extra 50, the
        // orbit is 160 + 20 + 16 + 50 = 246.
        p.orbitRadius = inner->orbitRadius + inner->radius * factor + 2 * p.radius + extra;
        // The divisor is the float 1.4f widened to double, which is not the double 1.4. The slots
        // are compared for exact equality, so the last bit of the quotient matters.
        p.angularStep = static_cast<float>(inner->angularStep / static_cast<double>(1.4f));
    }
    // The name is drawn between the step and the angle; moving it would change both the name and
    // the angle.
    p.name = generateName(0, 1);
    p.angle = static_cast<float>(static_cast<double>(p.angularStep) * randomBetween(1, 10000));

    const std::int32_t side = spriteSide(p.radius);
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns a result.
    EXPECT_TRUE(createSprite(ScratchSprite, side, side));
    EXPECT_TRUE(beginDrawingOnSprite(ScratchSprite));
    setDrawMode(DrawAllChannels);
    paintNoiseTexture(side / 2, p.color, mode, row.alphaArg, row.betaArg, 0);
    // The cut has to follow the painting, as it works on the pixels already there and keeps their
    // alpha under the rim. For radius 5 it is called with centre 24 and rim 16.
    cutPaintedSquareToDisc(side / 2, side / 2 - 8);
    endDrawing();
    result.pixels = spriteImage(ScratchSprite)->pixels;
    return result;
}

void expectSlotMatches(std::int32_t index, const Replayed& expected)
{
    const Planet& planet = planets[static_cast<std::size_t>(index)];
    EXPECT_EQ(planet.radius, expected.planet.radius);
    EXPECT_EQ(planet.color, expected.planet.color);
    EXPECT_EQ(planet.orbitRadius, expected.planet.orbitRadius);
    // Floats are compared for equality on purpose: the replay repeats the same roundings, so any
    // difference means the arithmetic has changed.
    EXPECT_EQ(planet.angularStep, expected.planet.angularStep);
    EXPECT_EQ(planet.name, expected.planet.name);
    EXPECT_EQ(planet.angle, expected.planet.angle);
    const SpriteImage* image = spriteImage(index);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, spriteSide(planet.radius));
    EXPECT_EQ(image->height, spriteSide(planet.radius));
    // Compared inside EXPECT_TRUE so that a mismatch prints one line rather than the contents of
    // two pixel vectors.
    EXPECT_TRUE(image->pixels == expected.pixels) << "sprite " << index << " differs from the replay";
}

TEST_P(PlanetKinds, SlotsAndSpritesFollowTheDrawOrderExactly)
{
    const KindRow& row = GetParam();
    for (std::uint64_t seed = 0; seed < 3; ++seed) {
        seedRandom(200 + seed);
        generatePlanet(row.kind, 0);
        // Both slots are generated before the stream is seeded again, because the second continues
        // from where the first stopped and the replay below does the same.
        generatePlanet(row.kind, 1);

        seedRandom(200 + seed);
        const Replayed first = replaySlot(row, nullptr);
        const Replayed second = replaySlot(row, &first.planet);
        expectSlotMatches(0, first);
        expectSlotMatches(1, second);
    }
}

TEST_P(PlanetKinds, SpriteIsARimmedDiscOfFourTimesTheRadiusPainted)
{
    const KindRow& row = GetParam();
    for (std::uint64_t seed = 0; seed < 4; ++seed) {
        seedRandom(300 + seed);
        generatePlanet(row.kind, 3);
        const Planet& planet = planets[3];
        const SpriteImage& image = *spriteImage(3);
        const std::int32_t side = spriteSide(planet.radius);
        ASSERT_EQ(image.width, side);
        const std::int32_t centre = side / 2;
        // Same as side / 2 - 8. Radius 10 gives a side of 88, a centre at 44 and a rim at 36.
        const std::int32_t rim = 4 * planet.radius - 4;

        for (const auto& [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}}) {
            EXPECT_EQ(alphaOf(image.at(x, y)), 0u) << "corner " << x << ", " << y;
        }
        EXPECT_GT(alphaOf(image.at(centre, centre)), 0u);
        for (const auto& [x, y] : {std::pair{centre + rim, centre}, {centre - rim, centre}, {centre, centre + rim},
                                   {centre, centre - rim}}) {
            EXPECT_EQ(image.at(x, y) & ColourChannels, 0u) << "rim " << x << ", " << y;
            EXPECT_GT(alphaOf(image.at(x, y)), 0u) << "rim " << x << ", " << y;
            // The integer division gives 1, 0 or -1, so this looks at the pixel one step further
            // out from the centre along the same axis.
            EXPECT_EQ(alphaOf(image.at(x + (x - centre) / rim, y + (y - centre) / rim)), 0u) << "outside the rim";
        }

        // Inside the disc only the kind's noise channel varies: the other two
        // keep the base colour (up to a borrow where the noise went negative).
        std::set<std::uint32_t> noiseValues;
        std::int64_t inside = 0;
        std::int64_t othersAtBase = 0;
        for (std::int32_t y = 0; y < side; ++y) {
            for (std::int32_t x = 0; x < side; ++x) {
                const std::int64_t dx = x - centre;
                const std::int64_t dy = y - centre;
                // Stays one pixel clear of the rim, whose black pixels would otherwise count as
                // colour mismatches.
                if (dx * dx + dy * dy >= std::int64_t{rim - 1} * (rim - 1)) continue;
                const Color pixel = image.at(x, y);
                ++inside;
                std::uint32_t channels[3] = {redOf(pixel), greenOf(pixel), blueOf(pixel)};
                const std::uint32_t base[3] = {redOf(planet.color), greenOf(planet.color), blueOf(planet.color)};
                std::int32_t noiseChannel = -1;
                // The record does not say which mode was drawn, so every mode the kind allows is
                // tried. Two can fit only when all three channels equal the base, and then the
                // later one is taken.
                for (const std::int32_t mode : row.channelModes) {
                    bool othersMatch = true;
                    for (std::int32_t c = 0; c < 3; ++c) {
                        if (c != mode && channels[c] != base[c]) othersMatch = false;
                    }
                    if (othersMatch) noiseChannel = mode;
                }
                if (noiseChannel >= 0) {
                    ++othersAtBase;
                    noiseValues.insert(channels[noiseChannel]);
                }
            }
        }
        // Leaves a tenth of the disc for pixels where a borrow has changed a neighbouring channel.
        EXPECT_GT(othersAtBase, inside * 9 / 10) << row.label;
        // Guards against a flat fill, which would pass the base colour check without showing any
        // noise.
        EXPECT_GT(noiseValues.size(), 10u) << row.label;
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PlanetKinds, ::testing::ValuesIn(KindTable),
                         [](const ::testing::TestParamInfo<KindRow>& info) {
                             std::string name = info.param.label;
                             for (char& letter : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "earth-like" becomes "earth_like".
                                 if (!std::isalnum(static_cast<unsigned char>(letter))) letter = '_';
                             }
                             return name;
                         });

TEST_F(PlanetWorld, EmptyOrbitHasOnlyRadiusOrbitAndStep)
{
    Seen radius;
    seedRandom(400);
    for (int i = 0; i < 2000; ++i) {
        NoiseTables before;
        // Copies raw bytes, padding included, so that the memcmp below reports a difference only
        // if the tables really changed.
        std::memcpy(&before, &noiseTables, sizeof before);
        generatePlanet(EmptyOrbit, 0);
        const Planet& planet = planets[0];
        ASSERT_NE(std::memcmp(&before, &noiseTables, sizeof before), 0) << "empty slots re-seed the noise too";
        ASSERT_EQ(planet.kind, EmptyOrbit);
        ASSERT_EQ(planet.color, 0u);
        ASSERT_TRUE(planet.name.empty());
        ASSERT_TRUE(planet.kindLabel.empty());
        ASSERT_EQ(planet.angle, 0.0f);
        ASSERT_GE(planet.orbitRadius - 2 * planet.radius, 140);
        ASSERT_LE(planet.orbitRadius - 2 * planet.radius, 160);
        ASSERT_GE(planet.angularStep, 0.005f);
        radius.add(planet.radius);
    }
    expectSeenRange(radius, {10, 30}, "empty orbit radius");
    EXPECT_FALSE(spriteExists(0));
}

TEST_F(PlanetWorld, TwentySlotsChainOrbitsAndSteps)
{
    bool sawEmptyInside = false;
    bool sawGapFactorTwo = false;
    bool sawGapFactorThree = false;
    bool discriminatesTheDivisor = false;  // (double)1.4f and 1.4 give different floats somewhere
    std::set<float> innermostSteps;
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        seedRandom(500 + seed);
        // The kind is drawn from the same stream as the slot. Slots must be filled in rising
        // order, since each orbit and step is built on the slot before it.
        for (std::int32_t i = 0; i < MaxPlanets; ++i) generatePlanetRecord(randomUpTo(8), i);
        innermostSteps.insert(planets[0].angularStep);
        for (std::int32_t i = 1; i < MaxPlanets; ++i) {
            const Planet& inner = planets[static_cast<std::size_t>(i) - 1];
            const Planet& outer = planets[static_cast<std::size_t>(i)];
            ASSERT_GT(outer.orbitRadius, inner.orbitRadius);
            const std::int32_t gap = outer.orbitRadius - inner.orbitRadius - 2 * outer.radius;
            // inner radius x 2..3, plus 0..100.
            ASSERT_GE(gap, 2 * inner.radius);
            ASSERT_LE(gap, 3 * inner.radius + 100);
            // A gap below three inner radii can only come from factor 2, and one above two radii
            // plus 100 only from factor 3. For inner radius 10, a gap of 25 proves the first and
            // 125 the second; values between prove neither.
            if (gap < 3 * inner.radius) sawGapFactorTwo = true;
            if (gap > 2 * inner.radius + 100) sawGapFactorThree = true;
            if (inner.kind == EmptyOrbit) sawEmptyInside = true;

            const float chained = static_cast<float>(inner.angularStep / static_cast<double>(1.4f));
            ASSERT_EQ(outer.angularStep, chained) << "slot " << i;
            if (static_cast<float>(inner.angularStep / 1.4) != chained) discriminatesTheDivisor = true;
            if (outer.kind != EmptyOrbit) {
                // Undoes the multiplication that set the angle. Float rounding is relative, so
                // near 10000 steps it can cost a little under 0.001, hence the tolerance. Empty
                // orbits keep angle 0 and are skipped.
                const double phaseSteps = static_cast<double>(outer.angle) / outer.angularStep;
                ASSERT_GE(phaseSteps, 1.0 - 1e-3);
                ASSERT_LE(phaseSteps, 10000.0 + 1e-3);
            }
        }
    }
    EXPECT_TRUE(sawEmptyInside);
    EXPECT_TRUE(sawGapFactorTwo);
    EXPECT_TRUE(sawGapFactorThree);
    EXPECT_TRUE(discriminatesTheDivisor);

    // Slot 0 takes one of the 7 x 11 float steps, 0.005 .. 0.012.
    std::set<float> possible;
    for (std::int32_t t = 0; t <= 6; ++t) {
        // Different pairs can land on the same value or very close to it, such as (1, 0) and (0,
        // 10), both near 0.006, so the set may hold fewer than 77 entries.
        for (std::int32_t u = 0; u <= 10; ++u) possible.insert(innermostAngularStep(t, u));
    }
    for (const float step : innermostSteps) EXPECT_TRUE(possible.count(step)) << step;
    EXPECT_EQ(*possible.begin(), 0.005f);
    EXPECT_NEAR(*possible.rbegin(), 0.012f, 1e-9);
}

TEST(InnermostAngularStep, EveryQuotientAndSumIsStoredAsAFloat)
{
    for (std::int32_t t = 0; t <= 6; ++t) {
        for (std::int32_t u = 0; u <= 10; ++u) {
            // Narrowing after each operation can change the last bit compared with one calculation
            // in double. For t = 3 and u = 7 the parts are about 0.003 and 0.0007, and the result
            // is about 0.0087.
            const float coarse = static_cast<float>(t / static_cast<double>(1000.0f));
            const float fine = static_cast<float>(u / static_cast<double>(10000.0f));
            const float sum = static_cast<float>(static_cast<double>(coarse) + fine);
            const float expected = static_cast<float>(static_cast<double>(sum) + static_cast<double>(0.005f));
            EXPECT_EQ(innermostAngularStep(t, u), expected) << t << ", " << u;
        }
    }
}

// A hand-made texture cut to a disc, with black pixels planted where a
// painted texture could have them.
struct DiscCutCase {
    const char* name;
    std::vector<std::pair<std::int32_t, std::int32_t>> blackPixels;
};

constexpr std::int32_t CutSide = 48;
constexpr std::int32_t CutCentre = CutSide / 2;
constexpr std::int32_t CutRim = CutSide / 2 - 8;
constexpr Color Texture = 0xC8305070u;  // alpha 200: the rim must keep it

// Returns a reference to the scratch sprite's own image, not a copy, so the result should be used
// before another call or TearDown.
const SpriteImage& cutTexture(const std::vector<std::pair<std::int32_t, std::int32_t>>& blackPixels)
{
    EXPECT_TRUE(createSprite(ScratchSprite, CutSide, CutSide));
    EXPECT_TRUE(beginDrawingOnSprite(ScratchSprite));
    setDrawMode(DrawAllChannels);
    setFrontColor(Texture);
    drawBox(0, 0, CutSide, CutSide);
    // Planted black has the texture's alpha of 200, so a black pixel that was left alone can be
    // told from one that was cleared.
    setFrontColor(composeColor(0, 0, 0, 200));
    for (const auto& [x, y] : blackPixels) plot(x, y);
    cutPaintedSquareToDisc(CutCentre, CutRim);
    endDrawing();
    return *spriteImage(ScratchSprite);
}

std::int64_t squaredDistance(std::int32_t x, std::int32_t y)
{
    const std::int64_t dx = x - CutCentre;
    const std::int64_t dy = y - CutCentre;
    return dx * dx + dy * dy;
}

struct DiscCut : ::testing::Test {
    void TearDown() override { releaseSprites(); }
};

TEST_F(DiscCut, RimIsBlackWithThePaintedAlphaAndTheMarginTransparent)
{
    const SpriteImage& image = cutTexture({});
    // With a rim of 16, rim pixels must lie strictly between the squared distances 225 and 289,
    // that is within one pixel of the circle.
    const std::int64_t inner = std::int64_t{CutRim - 1} * (CutRim - 1);
    const std::int64_t outer = std::int64_t{CutRim + 1} * (CutRim + 1);
    std::int32_t rimPixels = 0;
    for (std::int32_t y = 0; y < CutSide; ++y) {
        for (std::int32_t x = 0; x < CutSide; ++x) {
            const Color pixel = image.at(x, y);
            const std::int64_t distance = squaredDistance(x, y);
            // The texture itself is not black, so without planted pixels any black found here was
            // drawn as the rim.
            if ((pixel & ColourChannels) == 0) {
                ++rimPixels;
                ASSERT_EQ(alphaOf(pixel), 200u) << x << ", " << y;
                ASSERT_GT(distance, inner) << x << ", " << y;
                ASSERT_LT(distance, outer) << x << ", " << y;
                continue;
            }
            ASSERT_EQ(pixel & ColourChannels, Texture & ColourChannels) << x << ", " << y;
            // Clearing removes only the alpha, as the colour check above shows. The limit is 256:
            // a point 12 across and 11 down, at 265, is outside and must be transparent unless it
            // belongs to the rim.
            const std::uint32_t expectedAlpha = distance > std::int64_t{CutRim} * CutRim ? 0u : 200u;
            ASSERT_EQ(alphaOf(pixel), expectedAlpha) << x << ", " << y;
        }
    }
    EXPECT_GT(rimPixels, 4 * CutRim);  // a whole ring, not a few points
    for (const auto& [x, y] : {std::pair{CutCentre + CutRim, CutCentre}, {CutCentre - CutRim, CutCentre},
                               {CutCentre, CutCentre + CutRim}, {CutCentre, CutCentre - CutRim}}) {
        EXPECT_EQ(image.at(x, y), composeColor(0, 0, 0, 200)) << x << ", " << y;
    }
}

TEST_F(DiscCut, BlackWallInTheMarginStopsTheFill)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> wall;
    // The wall spans the full width at row 2, well above the top of the rim at row 8, so the fill
    // has no way round it.
    for (std::int32_t x = 0; x < CutSide; ++x) wall.emplace_back(x, 2);
    const SpriteImage& image = cutTexture(wall);
    for (std::int32_t x = 0; x < CutSide; ++x) {
        EXPECT_EQ(alphaOf(image.at(x, 0)), 0u) << "above the wall";
        EXPECT_EQ(alphaOf(image.at(x, 1)), 0u) << "above the wall";
        EXPECT_EQ(image.at(x, 2), composeColor(0, 0, 0, 200)) << "the wall";
        EXPECT_EQ(image.at(x, 3), Texture) << "below the wall, never reached";
    }
    // The lower corners stay opaque too, which shows that the fill does not start from each corner
    // separately.
    EXPECT_EQ(image.at(0, CutSide - 1), Texture);
    EXPECT_EQ(image.at(CutSide - 1, CutSide - 1), Texture);
}

TEST_F(DiscCut, SingleBlackMarginPixelStaysOpaqueAndTheFillGoesAround)
{
    const SpriteImage& image = cutTexture({{5, 9}});
    EXPECT_EQ(image.at(5, 9), composeColor(0, 0, 0, 200));
    // The four direct neighbours are cleared but keep their colour, so the fill passed on all
    // sides of the black pixel.
    for (const auto& [x, y] : {std::pair{5, 10}, {5, 8}, {6, 9}, {4, 9}}) {
        EXPECT_EQ(image.at(x, y), Texture & ColourChannels) << x << ", " << y;
    }
    EXPECT_EQ(alphaOf(image.at(CutSide - 1, CutSide - 1)), 0u);
}

TEST_F(DiscCut, BlackCornerLeavesEverythingOpaque)
{
    const SpriteImage& image = cutTexture({{0, 0}});
    // The fill starts at (0, 0) and black stops it, so a black pixel there means nothing is
    // cleared, not even the margin.
    for (const Color pixel : image.pixels) ASSERT_EQ(alphaOf(pixel), 200u);
}

}  // namespace
