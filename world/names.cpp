/*
 * Builds an invented name by drawing letter units at random, alternating between a consonant pool
 * and a vowel pool until a target length is reached. The weight tables are written out as flat
 * arrays at compile time, so one uniform index serves as a weighted draw. generateNameUnits makes
 * all the random draws and records the table behind each unit; generateName joins its result and
 * then sets the capitals. The number and order of the draws decide which name a seed produces.
 */
#include "world/names.h"

#include <array>
#include <span>

#include "platform/random.h"

namespace {

// A unit and how many times it occurs in its table: the draw weight.
struct WeightedUnit {
    std::string_view letters;
    std::int32_t occurrences;
};

constexpr WeightedUnit StartClusterWeights[] = {
    {"bl", 1}, {"br", 1}, {"cl", 1}, {"cr", 1}, {"dr", 1}, {"fl", 1}, {"fr", 1}, {"gr", 1}, {"kl", 1},
    {"kr", 1}, {"pl", 1}, {"pr", 1}, {"qu", 1}, {"sl", 1}, {"sm", 1}, {"sn", 1}, {"sp", 1}, {"sw", 1},
};

constexpr WeightedUnit ConsonantWeights[] = {
    {"b", 2},  {"c", 4},  {"d", 6},  {"f", 3},  {"g", 3},  {"h", 8},  {"j", 2},  {"k", 1},  {"l", 5},  {"m", 3},
    {"n", 9},  {"p", 3},  {"r", 8},  {"s", 9},  {"t", 12}, {"v", 1},  {"w", 3},  {"x", 2},  {"y", 3},  {"z", 1},
    {"ch", 1}, {"th", 1}, {"sh", 1}, {"st", 1}, {"sk", 1}, {"sp", 1}, {"tr", 1}, {"ph", 1},
};

// Reachable only after the first unit, whose draw stops short of these, so no name opens with "ng"
// or "ck".
constexpr WeightedUnit InnerClusterWeights[] = {
    {"ng", 1}, {"nt", 1}, {"rk", 1}, {"nd", 1}, {"ck", 1}, {"ds", 1}, {"ks", 1},
    {"rt", 1}, {"nk", 1}, {"bb", 1}, {"gg", 1}, {"ll", 1}, {"nn", 1}, {"ss", 1},
};

constexpr WeightedUnit VowelWeights[] = {{"a", 6}, {"e", 10}, {"i", 6}, {"o", 6}, {"u", 2}};

constexpr WeightedUnit VowelPairWeights[] = {
    {"oa", 1}, {"ea", 1}, {"ie", 1}, {"ia", 1}, {"ya", 1}, {"yo", 1}, {"oo", 1}, {"ee", 1}, {"y", 1},
};

constexpr std::size_t countUnits(std::span<const WeightedUnit> weights)
{
    std::size_t total = 0;
    for (const WeightedUnit& unit : weights) total += static_cast<std::size_t>(unit.occurrences);
    return total;
}

// Writes every unit out as often as it occurs, `first` then `second`, so that a
// uniform index is a weighted draw and a leading part is a table of its own.
template <std::size_t Total>
constexpr std::array<std::string_view, Total> expandUnits(std::span<const WeightedUnit> first,
                                                          std::span<const WeightedUnit> second = {})
{
    // Total must equal the summed occurrences: a smaller one fails to compile for these constexpr
    // tables, a larger one leaves empty units at the end.
    std::array<std::string_view, Total> units{};
    std::size_t next = 0;
    for (const std::span<const WeightedUnit> weights : {first, second}) {
        for (const WeightedUnit& unit : weights) {
            // With b twice and c four times, slots 0 and 1 hold b and slots 2 to 5 hold c.
            for (std::int32_t copy = 0; copy < unit.occurrences; ++copy) units[next++] = unit.letters;
        }
    }
    return units;
}

constexpr std::size_t StartClusterCount = countUnits(StartClusterWeights);
constexpr std::size_t ConsonantCount = countUnits(ConsonantWeights);
constexpr std::size_t VowelCount = countUnits(VowelWeights);
constexpr std::size_t ConsonantPoolCount = ConsonantCount + countUnits(InnerClusterWeights);
constexpr std::size_t VowelPoolCount = VowelCount + countUnits(VowelPairWeights);

// Altering a weight changes which unit an index selects, and so the names a seed gives; these
// totals must then be updated too.
static_assert(StartClusterCount == 18 && ConsonantCount == 96 && VowelCount == 30);
static_assert(ConsonantPoolCount == 110 && VowelPoolCount == 39);

constexpr auto StartClusters = expandUnits<StartClusterCount>(StartClusterWeights);
// Consonants followed by InnerClusters: its first ConsonantCount units are Consonants.
constexpr auto ConsonantPool = expandUnits<ConsonantPoolCount>(ConsonantWeights, InnerClusterWeights);
// Vowels followed by VowelPairs: its first VowelCount units are Vowels.
constexpr auto VowelPool = expandUnits<VowelPoolCount>(VowelWeights, VowelPairWeights);

// A name's random length: 3..10 letters, peaked in the middle.
constexpr std::int32_t RandomLengthBase = 3;
// The three draws have 4 * 3 * 3 = 36 combinations: lengths 6 and 7 come from 8 each, lengths 3
// and 10 from 1 each.
constexpr std::int32_t RandomLengthFirstSpread = 3;
constexpr std::int32_t RandomLengthOtherSpread = 2;

// First unit: a draw of 0..FirstUnitDrawMax below VowelStartLimit starts with a
// vowel; otherwise a second draw of 0 (of 0..FirstUnitDrawMax) picks a start cluster.
constexpr std::int32_t FirstUnitDrawMax = 10;
// Draws 0, 1 and 2 of the eleven give a vowel start; a start cluster needs one of the other 8 and
// then a 0, so 8 in 121.
constexpr std::int32_t VowelStartLimit = 3;
constexpr std::int32_t StartClusterDraw = 0;

enum class Pool : std::uint8_t { Consonants, Vowels };

// A count below the array's size keeps the draw to the leading part, which is how the first unit
// uses the pools.
NameUnit drawUnit(const std::string_view* units, std::size_t count, NameUnitTable table)
{
    const auto index = static_cast<std::size_t>(randomUpTo(static_cast<std::int32_t>(count) - 1));
    return {units[index], table};
}

NameUnit drawFromPool(Pool pool)
{
    if (pool == Pool::Consonants) {
        const auto index = static_cast<std::size_t>(randomUpTo(static_cast<std::int32_t>(ConsonantPoolCount) - 1));
        // The position, not the letters, tells the table: index 95 is the last consonant unit and
        // 96 the first inner cluster.
        return {ConsonantPool[index], index < ConsonantCount ? NameUnitTable::Consonants : NameUnitTable::InnerClusters};
    }
    const auto index = static_cast<std::size_t>(randomUpTo(static_cast<std::int32_t>(VowelPoolCount) - 1));
    return {VowelPool[index], index < VowelCount ? NameUnitTable::Vowels : NameUnitTable::VowelPairs};
}

char upperCase(char letter) { return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter; }

}  // namespace

std::vector<NameUnit> generateNameUnits(std::int32_t length)
{
    std::int32_t targetLength = length;
    if (targetLength < 1) {
        // Separate statements: the draws must happen in this order.
        targetLength = randomUpTo(RandomLengthFirstSpread);
        targetLength += randomUpTo(RandomLengthOtherSpread);
        targetLength += randomUpTo(RandomLengthOtherSpread);
        targetLength += RandomLengthBase;
    }

    std::vector<NameUnit> units;
    Pool nextPool = Pool::Vowels;
    if (randomUpTo(FirstUnitDrawMax) >= VowelStartLimit) {
        if (randomUpTo(FirstUnitDrawMax) == StartClusterDraw) {
            units.push_back(drawUnit(StartClusters.data(), StartClusterCount, NameUnitTable::StartClusters));
        } else {
            units.push_back(drawUnit(ConsonantPool.data(), ConsonantCount, NameUnitTable::Consonants));
        }
    } else {
        units.push_back(drawUnit(VowelPool.data(), VowelCount, NameUnitTable::Vowels));
        nextPool = Pool::Consonants;
    }

    auto nameLength = static_cast<std::int32_t>(units.back().letters.size());
    char lastLetter = units.back().letters.back();
    // A rejected draw leaves the pool unchanged and is repeated, using up another random number.
    // The loop can end because each pool has several different single letters to fill a last gap
    // of one.
    while (nameLength < targetLength) {
        NameUnit candidate = drawFromPool(nextPool);
        const auto candidateLength = static_cast<std::int32_t>(candidate.letters.size());
        // As the pools alternate, only "y", present in both, can repeat here; "ya" after "y"
        // passes because it has two letters.
        const bool repeatsLastLetter = candidateLength == 1 && candidate.letters.front() == lastLetter;
        if (repeatsLastLetter || nameLength + candidateLength > targetLength) continue;
        units.push_back(candidate);
        nameLength += candidateLength;
        lastLetter = candidate.letters.back();
        nextPool = nextPool == Pool::Consonants ? Pool::Vowels : Pool::Consonants;
    }
    return units;
}

// Capitals are applied after all the draws, so the choice never changes which letters a seed
// gives.
std::string generateName(std::int32_t length, std::int32_t capitalisation)
{
    std::string name;
    for (const NameUnit& unit : generateNameUnits(length)) name += unit.letters;
    if (capitalisation == NameCapitalFirst) {
        name.front() = upperCase(name.front());
    } else if (capitalisation == NameAllCapitals) {
        for (char& letter : name) letter = upperCase(letter);
    }
    return name;
}
