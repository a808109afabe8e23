#pragma once
// Number formatting for on-screen texts.
#include <cstdint>
#include <string>

// Plain decimal digits, minus sign when negative, no padding or grouping.
std::string formatInteger(std::int64_t value);

// The 32-bit float `value` in fixed-point notation with exactly `decimals`
// digits after the point (rounded to nearest) and at least one before it.
std::string formatFixed(float value, std::int32_t decimals);
