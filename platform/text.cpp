#include "platform/text.h"

#include <charconv>
#include <cstdio>

std::string formatInteger(std::int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

std::string formatFixed(float value, std::int32_t decimals)
{
    // A negative count would make printf fall back to six decimals.
    const int decimalDigits = decimals < 0 ? 0 : static_cast<int>(decimals);
    char buffer[64];
    // The float is widened exactly, so rounding happens once, on its true value.
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimalDigits, static_cast<double>(value));
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
    std::string wide(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(wide.data(), wide.size(), "%.*f", decimalDigits, static_cast<double>(value));
    wide.pop_back();
    return wide;
}
