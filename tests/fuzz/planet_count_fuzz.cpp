// Any bytes as the first command-line argument: the program's number rule and
// planet count against a reference written independently from the rule's text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/startup.h"

namespace {

constexpr std::int32_t ReferenceDefaultLastPlanetIndex = 14;  // 15 planets
constexpr std::int32_t ReferenceMaxLastPlanetIndex = 19;      // 20 planets

// The value of `c` as a digit of `base` (2, 10 or 16), or -1.
int referenceDigit(unsigned char c, unsigned base)
{
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// Blanks and tabs, one sign, then "$" hex, "%" binary or decimal; stops at the
// first non-digit; wraps modulo 2^64; "-" negates at the end.
std::int64_t referenceNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool minus = false;
    if (i < text.size() && text[i] == '-') {
        minus = true;
        ++i;
    } else if (i < text.size() && text[i] == '+') {
        ++i;
    }
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    std::uint64_t value = 0;
    while (i < text.size()) {
        const int digit = referenceDigit(static_cast<unsigned char>(text[i]), base);
        if (digit < 0) break;
        value = value * base + static_cast<unsigned>(digit);
        ++i;
    }
    return static_cast<std::int64_t>(minus ? ~value + 1 : value);
}

// The number minus 1, its low 32 bits as a signed integer; outside 0..19 the default.
std::int32_t referenceLastPlanetIndex(std::string_view text)
{
    const std::uint64_t lessOne = static_cast<std::uint64_t>(referenceNumber(text)) - 1;
    const std::uint32_t low = static_cast<std::uint32_t>(lessOne & 0xFFFFFFFFu);
    const std::int64_t index = low >= 0x80000000u ? static_cast<std::int64_t>(low) - 0x100000000LL : low;
    return index < 0 || index > ReferenceMaxLastPlanetIndex ? ReferenceDefaultLastPlanetIndex
                                                            : static_cast<std::int32_t>(index);
}

[[noreturn]] void mismatch(const char* what, std::string_view text, long long program, long long reference)
{
    std::fprintf(stderr, "%s mismatch for a %zu-byte argument: program %lld, reference %lld\n", what, text.size(),
                 program, reference);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::int64_t number = parseNumber(bytes);
    const std::int64_t expectedNumber = referenceNumber(bytes);
    if (number != expectedNumber) mismatch("number", bytes, number, expectedNumber);

    // An argument reaches the program as a C string: it ends at the first zero byte.
    const std::string argument(bytes.substr(0, bytes.find('\0')));
    const std::int32_t lastIndex = lastPlanetIndexFromArgument(argument.c_str());
    const std::int32_t expectedLastIndex = referenceLastPlanetIndex(argument);
    if (lastIndex != expectedLastIndex) mismatch("planet count", argument, lastIndex + 1, expectedLastIndex + 1);
    return 0;
}
