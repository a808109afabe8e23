#pragma once
// Pronounceable invented names from weighted consonant and vowel units.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// length < 1 asks for a random 3..10; capitalisation 1: first letter upper,
// 2: all upper, anything else: lower case.
std::string generateName(std::int32_t length, std::int32_t capitalisation);

constexpr std::int32_t RandomNameLength = 0;
constexpr std::int32_t NameCapitalFirst = 1;
constexpr std::int32_t NameAllCapitals = 2;

// The table a unit of a name was drawn from.
enum class NameUnitTable : std::uint8_t { StartClusters, Consonants, InnerClusters, Vowels, VowelPairs };

struct NameUnit {
    std::string_view letters;  // one or two lower-case letters
    NameUnitTable table;
};

// The units of one lower-case name, in order, making the same random draws as
// generateName (which joins them); units are ambiguous once joined.
std::vector<NameUnit> generateNameUnits(std::int32_t length);
