#pragma once
// Pronounceable invented names from weighted consonant and vowel units.
#include <cstdint>
#include <string>

// length < 1 asks for a random 3..10; capitalisation 1: first letter upper,
// 2: all upper, anything else: lower case.
std::string generateName(std::int32_t length, std::int32_t capitalisation);
