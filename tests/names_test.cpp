/*
 * Checks the random name generator on large seeded samples and on one fixed seed. Tests seed the
 * random stream, ask for names or for the units they are built from, and compare these with weight
 * tables kept here, so a slip in the generator's own tables cannot hide in the expectation.
 * Structural rules are asserted on each sampled name, while weights are judged statistically
 * through a common tolerance helper. The last test pins the exact order of draws. The stream is
 * shared state: seeding has to come before a test's first name, and an extra draw shifts what
 * follows.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/random.h"
#include "world/names.h"

namespace {

// The unit tables written out independently of the generator's own copy.
struct Weighted {
    const char* letters;
    // A weight, not a percentage: the unit's chance is this number over the sum of the pool it is
    // drawn from, so d with 6 has 6/96 among the consonants alone and 6/110 once the inner
    // clusters join them.
    int occurrences;
};

// All 18 clusters weigh 1, so each is expected in 1/18 of the names that start with a cluster.
const std::vector<Weighted> StartClusterTable = {
    {"bl", 1}, {"br", 1}, {"cl", 1}, {"cr", 1}, {"dr", 1}, {"fl", 1}, {"fr", 1}, {"gr", 1}, {"kl", 1},
    {"kr", 1}, {"pl", 1}, {"pr", 1}, {"qu", 1}, {"sl", 1}, {"sm", 1}, {"sn", 1}, {"sp", 1}, {"sw", 1}};
// Sums to 96, with the two-letter units at the end weighing 1 each. The checks find units by their
// letters, so the order matters just to a reader tracing the draw replay, where positions count up
// the weights.
const std::vector<Weighted> ConsonantTable = {
    {"b", 2},  {"c", 4},  {"d", 6},  {"f", 3},  {"g", 3},  {"h", 8},  {"j", 2},  {"k", 1},  {"l", 5},  {"m", 3},
    {"n", 9},  {"p", 3},  {"r", 8},  {"s", 9},  {"t", 12}, {"v", 1},  {"w", 3},  {"x", 2},  {"y", 3},  {"z", 1},
    {"ch", 1}, {"th", 1}, {"sh", 1}, {"st", 1}, {"sk", 1}, {"sp", 1}, {"tr", 1}, {"ph", 1}};
// Sums to 14, which makes the consonant pool 96 + 14 = 110. It shares no spelling with the
// consonants, so the weights of both tables can be merged by letters.
const std::vector<Weighted> InnerClusterTable = {{"ng", 1}, {"nt", 1}, {"rk", 1}, {"nd", 1}, {"ck", 1},
                                                 {"ds", 1}, {"ks", 1}, {"rt", 1}, {"nk", 1}, {"bb", 1},
                                                 {"gg", 1}, {"ll", 1}, {"nn", 1}, {"ss", 1}};
// Sums to 30. With the 9 of the pairs below, the vowel pool weighs 39, so e is expected in 10/39
// of the units drawn from it.
const std::vector<Weighted> VowelTable = {{"a", 6}, {"e", 10}, {"i", 6}, {"o", 6}, {"u", 2}};
// The lone y is a one-letter unit in spite of the table it sits in, and y is a consonant unit too.
// A unit's length must therefore come from its letters and its pool from its table, not the other
// way round.
const std::vector<Weighted> VowelPairTable = {{"oa", 1}, {"ea", 1}, {"ie", 1}, {"ia", 1}, {"ya", 1},
                                              {"yo", 1}, {"oo", 1}, {"ee", 1}, {"y", 1}};

// Returns a reference to a namespace-level vector, so callers may keep its address. Vowel pairs
// leave the switch and reach the final return, which gives the function a result on every path.
const std::vector<Weighted>& tableOf(NameUnitTable table)
{
    switch (table) {
    case NameUnitTable::StartClusters: return StartClusterTable;
    case NameUnitTable::Consonants: return ConsonantTable;
    case NameUnitTable::InnerClusters: return InnerClusterTable;
    case NameUnitTable::Vowels: return VowelTable;
    case NameUnitTable::VowelPairs: break;
    }
    return VowelPairTable;
}

// Start clusters give false here although they count as consonants for the alternation, so a
// caller that looks at a name's first unit has to treat them separately.
bool fromConsonantPool(NameUnitTable table)
{
    return table == NameUnitTable::Consonants || table == NameUnitTable::InnerClusters;
}

// Looks for an exact match of the whole unit, so s does not match st.
bool tableHolds(NameUnitTable table, std::string_view letters)
{
    for (const Weighted& unit : tableOf(table)) {
        if (letters == unit.letters) return true;
    }
    return false;
}

// Adds no separator, so the size of the result is the letter count of the name, which the length
// tests rely on.
std::string joined(const std::vector<NameUnit>& units)
{
    std::string name;
    for (const NameUnit& unit : units) name += unit.letters;
    return name;
}

// Observed count within `sigmas` standard deviations of a binomial expectation.
void expectFrequency(std::int64_t observed, std::int64_t trials, double probability, const std::string& what)
{
    // Six deviations keep chance failures rare across the many units compared. For 200000 trials
    // at 8/121 the expectation is about 13223 and the deviation about 111, so counts within about
    // 667 of it pass.
    constexpr double Sigmas = 6.0;
    const double expected = static_cast<double>(trials) * probability;
    const double deviation = std::sqrt(expected * (1.0 - probability));
    EXPECT_NEAR(static_cast<double>(observed), expected, Sigmas * deviation) << what;
}

// Expected frequency of every unit of `tables` (concatenated, as a pool) among
// `counts`, which were drawn `trials` times from that pool.
void expectPoolWeights(const std::map<std::string, std::int64_t>& counts, std::int64_t trials,
                       const std::vector<const std::vector<Weighted>*>& tables, const std::string& what)
{
    // Merges the tables into one weight per spelling. The total is the sum over all tables,
    // because the generator draws from them as one pool.
    std::map<std::string, int> weights;
    int total = 0;
    for (const auto* table : tables) {
        for (const Weighted& unit : *table) {
            weights[unit.letters] += unit.occurrences;
            total += unit.occurrences;
        }
    }
    std::int64_t counted = 0;
    // Walks the observed units first, so that a spelling outside the tables is reported by name.
    // Its count still goes into the sum compared with the trials.
    for (const auto& [letters, count] : counts) {
        EXPECT_TRUE(weights.count(letters)) << what << ": unexpected unit " << letters;
        counted += count;
    }
    EXPECT_EQ(counted, trials) << what;
    for (const auto& [letters, weight] : weights) {
        const auto found = counts.find(letters);
        // A unit that was not drawn has no entry in counts. Taking it as 0 makes it fail once its
        // expectation passes about 36, instead of going unnoticed.
        const std::int64_t observed = found == counts.end() ? 0 : found->second;
        expectFrequency(observed, trials, static_cast<double>(weight) / total, what + " unit " + letters);
    }
}

TEST(NameGenerator, RandomLengthNamesHaveThreeToTenLettersAndEveryLengthOccurs)
{
    seedRandom(11);
    std::map<std::size_t, int> lengths;
    for (int i = 0; i < 20000; ++i) {
        const std::string name = generateName(0, 0);
        ++lengths[name.size()];
        for (const char letter : name) ASSERT_TRUE(letter >= 'a' && letter <= 'z') << name;
    }
    // The map is ordered by length, so its ends are the shortest and longest names seen. Eight
    // distinct keys from 3 to 10 then mean that no length in between was missed.
    EXPECT_EQ(lengths.begin()->first, 3u);
    EXPECT_EQ(lengths.rbegin()->first, 10u);
    EXPECT_EQ(lengths.size(), 8u);
}

TEST(NameGenerator, NegativeLengthAlsoAsksForARandomLength)
{
    seedRandom(12);
    for (int i = 0; i < 5000; ++i) {
        const std::size_t length = generateName(-4, 0).size();
        ASSERT_GE(length, 3u);
        ASSERT_LE(length, 10u);
    }
}

TEST(NameGenerator, UnitsComeFromTheirTablesStartRightAndAlternatePools)
{
    seedRandom(13);
    for (int i = 0; i < 50000; ++i) {
        const std::vector<NameUnit> units = generateNameUnits(0);
        ASSERT_FALSE(units.empty());
        const NameUnitTable first = units.front().table;
        ASSERT_TRUE(first == NameUnitTable::StartClusters || first == NameUnitTable::Consonants ||
                    first == NameUnitTable::Vowels)
            << joined(units);
        for (std::size_t u = 0; u < units.size(); ++u) {
            ASSERT_TRUE(tableHolds(units[u].table, units[u].letters)) << joined(units);
            if (u > 0) {
                ASSERT_NE(units[u].table, NameUnitTable::StartClusters) << joined(units);
            }
            // Pairs are compared from the third unit on, because the helper gives false for a
            // start cluster: cluster then vowel would be false and false and fail here. The first
            // pair is checked below instead.
            if (u > 1) {
                ASSERT_NE(fromConsonantPool(units[u].table), fromConsonantPool(units[u - 1].table)) << joined(units);
            }
        }
        // The unit after the first comes from the other side: a start cluster
        // counts with the consonants.
        if (units.size() > 1) {
            // A vowel start must be followed by the consonant pool, and both other starts by the
            // vowel pool, so one comparison covers the three cases.
            const bool firstIsVowel = first == NameUnitTable::Vowels;
            ASSERT_EQ(fromConsonantPool(units[1].table), firstIsVowel) << joined(units);
        }
    }
}

TEST(NameGenerator, NoOneLetterUnitRepeatsThePreviousLastLetter)
{
    seedRandom(14);
    bool sawTwoLetterUnitAfterSameLetter = false;
    for (int i = 0; i < 100000; ++i) {
        const std::vector<NameUnit> units = generateNameUnits(0);
        for (std::size_t u = 1; u < units.size(); ++u) {
            // Every unit has at least one letter, so the name's last letter so far is that of the
            // previous unit, and looking one unit back is enough.
            const char last = units[u - 1].letters.back();
            if (units[u].letters.size() == 1) {
                ASSERT_NE(units[u].letters.front(), last) << joined(units);
            } else if (units[u].letters.front() == last) {
                sawTwoLetterUnitAfterSameLetter = true;  // e.g. y then ya: allowed
            }
        }
    }
    // Without a sighting the exemption would go untested. In these tables it takes y followed by
    // ya or yo, the two-letter units that can start with the letter ending the unit before.
    EXPECT_TRUE(sawTwoLetterUnitAfterSameLetter);
}

TEST(NameGenerator, RequestedLengthIsMetExactlyUnlessTheFirstUnitIsLonger)
{
    seedRandom(15);
    std::map<std::size_t, int> lengthOne;
    std::map<std::size_t, int> lengthTwoUnits;
    for (int i = 0; i < 20000; ++i) {
        const std::vector<NameUnit> one = generateNameUnits(1);
        ASSERT_EQ(one.size(), 1u);  // the first unit is kept whole
        ++lengthOne[one.front().letters.size()];

        const std::vector<NameUnit> two = generateNameUnits(2);
        // No first unit is longer than two letters, so a target of 2 is met exactly: either one
        // two-letter unit fills the name, or a one-letter unit is followed by another one-letter
        // unit.
        ASSERT_EQ(joined(two).size(), 2u);
        ++lengthTwoUnits[two.size()];

        // Both odd and even targets are tried, because the last unit has to fit the letters left
        // over: one that would overshoot is drawn again.
        for (const std::int32_t length : {5, 7, 12}) {
            ASSERT_EQ(joined(generateNameUnits(length)).size(), static_cast<std::size_t>(length));
        }
    }
    EXPECT_EQ(lengthOne.size(), 2u);       // one- and two-letter first units
    EXPECT_EQ(lengthTwoUnits.size(), 2u);  // a single cluster, or two letters
}

TEST(NameGenerator, CapitalisationModes)
{
    struct Case {
        std::int32_t length;
        std::int32_t capitalisation;
        bool firstUpper;
        bool restUpper;
    };
    // Modes outside 0..2, here 3 and -1, leave the name in lower case. Length 1 is included
    // because a two-letter first unit is kept whole, and its second letter must then stay lower
    // case.
    const Case cases[] = {
        {8, 0, false, false}, {8, 1, true, false},  {8, 2, true, true},
        {8, 3, false, false}, {8, -1, false, false}, {1, 1, true, false},
    };
    for (const Case& c : cases) {
        for (std::uint64_t seed = 0; seed < 200; ++seed) {
            // Seeding twice with the same value makes both calls build the same units, so the
            // plain units serve as the lower-case form. This holds as long as capitalising takes
            // no draw before the units are made.
            seedRandom(seed);
            const std::string lower = joined(generateNameUnits(c.length));
            seedRandom(seed);
            const std::string name = generateName(c.length, c.capitalisation);
            ASSERT_EQ(name.size(), lower.size());
            for (std::size_t i = 0; i < name.size(); ++i) {
                const bool upper = i == 0 ? c.firstUpper : c.restUpper;
                const char expected = upper ? static_cast<char>(std::toupper(lower[i])) : lower[i];
                ASSERT_EQ(name[i], expected) << "capitalisation " << c.capitalisation << ": " << name;
            }
        }
    }
}

TEST(NameGenerator, OneLetterNameCapitalisedIsThatLetterInUpperCase)
{
    seedRandom(16);
    int oneLetterNames = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = generateName(1, 1);
        // A target of 1 can still give two letters when the first unit is a pair. Those names are
        // skipped, and the count below proves that some had one letter.
        if (name.size() != 1) continue;
        ++oneLetterNames;
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(name[0]))) << name;
    }
    EXPECT_GT(oneLetterNames, 0);
}

TEST(NameGenerator, FirstUnitStartFrequenciesAndTableWeights)
{
    seedRandom(17);
    constexpr std::int64_t Names = 200000;
    std::map<NameUnitTable, std::int64_t> starts;
    std::map<NameUnitTable, std::map<std::string, std::int64_t>> firstUnits;
    for (std::int64_t i = 0; i < Names; ++i) {
        // Copied by value: front() refers into a temporary vector that is gone at the end of the
        // statement, so a reference would dangle.
        const NameUnit first = generateNameUnits(0).front();
        ++starts[first.table];
        ++firstUnits[first.table][std::string(first.letters)];
    }
    // Two draws from 0..10 decide the start. Values 0..2 of the first give a vowel, 3/11 = 33/121.
    // Otherwise 0 in the second gives a cluster, 8/11 * 1/11 = 8/121, and the other ten values a
    // consonant, 80/121.
    expectFrequency(starts[NameUnitTable::StartClusters], Names, 8.0 / 121.0, "start clusters");
    expectFrequency(starts[NameUnitTable::Consonants], Names, 80.0 / 121.0, "consonants");
    expectFrequency(starts[NameUnitTable::Vowels], Names, 33.0 / 121.0, "vowels");
    EXPECT_EQ(starts[NameUnitTable::StartClusters] + starts[NameUnitTable::Consonants] + starts[NameUnitTable::Vowels],
              Names);

    for (const NameUnitTable table : {NameUnitTable::StartClusters, NameUnitTable::Consonants, NameUnitTable::Vowels}) {
        // Weights are judged within the names that start from this table, so the trials are that
        // table's own count and not the 200000 names.
        expectPoolWeights(firstUnits[table], starts[table], {&tableOf(table)}, "first unit");
    }
}

TEST(NameGenerator, SecondUnitIsDrawnFromTheWholePoolByWeight)
{
    // With a long target nothing is rejected for length, and the last-letter
    // rule can only bite after a final y, so the second unit shows the pools' weights.
    seedRandom(18);
    std::map<std::string, std::int64_t> afterVowel;
    std::map<std::string, std::int64_t> afterConsonant;
    std::int64_t afterVowelCount = 0;
    std::int64_t afterConsonantCount = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::vector<NameUnit> units = generateNameUnits(10);
        const NameUnit& first = units[0];
        const std::string second(units[1].letters);
        // The pool depends on the first unit, so the two cases are counted apart. A consonant
        // start ending in y is left out: a lone y could not follow it, which would lower y's share
        // of 1/39.
        if (first.table == NameUnitTable::Vowels) {
            ++afterVowel[second];
            ++afterVowelCount;
        } else if (first.letters.back() != 'y') {
            ++afterConsonant[second];
            ++afterConsonantCount;
        }
    }
    expectPoolWeights(afterVowel, afterVowelCount, {&ConsonantTable, &InnerClusterTable}, "consonant pool");
    expectPoolWeights(afterConsonant, afterConsonantCount, {&VowelTable, &VowelPairTable}, "vowel pool");
}

}  // namespace

// One name's draws replayed by hand for a fixed seed: each range, in order,
// with the value it gave. A changed order, count or range of draws changes
// the name or where the stream stands afterwards.
TEST(NameDrawReplay, RandomLengthNameMakesTheseDrawsInThisOrder)
{
    constexpr std::uint64_t Seed = 11;
    constexpr std::int32_t LargestRandom = 2147483647;
    struct Draw {
        std::int32_t upTo;
        std::int32_t value;
    };
    // randomUpTo includes its upper bound, so a pool's range is its weight sum less one: 95 for
    // 96, 38 for 30 + 9 = 39, 109 for 96 + 14 = 110. Values count up the weights in table order: b
    // takes 0..1, c 2..5, and so on until l takes 29..33, so 29 is l. Inner clusters start at 96,
    // so 105 is the tenth of them, bb.
    const Draw draws[] = {
        {3, 3}, {2, 1}, {2, 0},  // length 3 + 3 + 1 + 0 = 7, in three draws
        {10, 8},                 // 8 >= 3: no vowel start
        {10, 8},                 // not 0: a consonant, not a start cluster
        {95, 29},                // consonant 29 "l"
        {38, 8},                 // vowel pool 8 "e"
        {109, 9},                // consonant pool 9 "d"
        {38, 2},                 // "a"
        {109, 74},               // "t"
        {38, 13},                // "e"
        {109, 105},              // "bb" would make 8 letters: drawn again
        {109, 13},               // "f"
    };
    seedRandom(Seed);
    for (const Draw& draw : draws) EXPECT_EQ(randomUpTo(draw.upTo), draw.value) << "up to " << draw.upTo;
    // A draw from the full range shows where the stream stands after the thirteen draws above.
    const std::int32_t afterReplay = randomUpTo(LargestRandom);
    EXPECT_EQ(afterReplay, 1079657326);

    seedRandom(Seed);
    // From the same seed, generateName must spell the units replayed above with the first letter
    // raised. The check after it shows that it stopped at the same place in the stream.
    EXPECT_EQ(generateName(RandomNameLength, NameCapitalFirst), "Ledatef");
    EXPECT_EQ(randomUpTo(LargestRandom), afterReplay) << "generateName made other draws than the replay";
}
