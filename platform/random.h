#pragma once
// The program's pseudo-random source. The platform seeds it from the operating
// system on first use; the program never seeds it. Tests may seed it to get the
// same sequence (and so the same world) bit for bit.
#include <cstdint>

// Uniform integer in 0..n inclusive, n in 0..2147483647, without modulo bias.
std::int32_t randomUpTo(std::int32_t n);

// The next `count` values of randomUpTo(n), in order: the same stream,
// without a call per value (the painter draws one per pixel).
void randomUpToEach(std::int32_t n, std::int32_t* values, std::int32_t count);

// Uniform integer in low..high inclusive (high >= low).
std::int32_t randomBetween(std::int32_t low, std::int32_t high);

// Tests only: restart the sequence from a fixed seed.
void seedRandom(std::uint64_t seed);
