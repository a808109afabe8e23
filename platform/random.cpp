#include "platform/random.h"

#include <cstdint>
#include <random>

namespace {

// PCG32 (XSH RR): small, fast, and the same sequence on every machine for a seed.
struct Pcg32 {
    std::uint64_t state = 0;
    std::uint64_t increment = 0;
    bool seeded = false;
};

Pcg32 generator;

constexpr std::uint64_t PcgMultiplier = 6364136223846793005ull;

// One step of a seeded generator.
std::uint32_t stepBits(Pcg32& source)
{
    const std::uint64_t old = source.state;
    source.state = old * PcgMultiplier + source.increment;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<std::uint32_t>(old >> 59u);
    return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
}

std::uint32_t nextBits()
{
    if (!generator.seeded) {
        std::random_device device;
        const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        seedRandom(seed);
    }
    return stepBits(generator);
}

}  // namespace

void seedRandom(std::uint64_t seed)
{
    generator.seeded = true;
    generator.state = 0;
    generator.increment = (seed << 1u) | 1u;
    nextBits();
    generator.state += seed ^ 0x853c49e6748fea9bull;
    nextBits();
}

namespace {

// Uniform in 0..n inclusive for any 32-bit n. Lemire's multiply-and-reject:
// no modulo bias.
template <typename Bits>
std::uint32_t uniformUpTo(std::uint32_t n, Bits bits)
{
    if (n == UINT32_MAX) return bits();
    const std::uint32_t range = n + 1u;
    std::uint64_t product = static_cast<std::uint64_t>(bits()) * range;
    auto low = static_cast<std::uint32_t>(product);
    if (low < range) {
        const std::uint32_t threshold = (0u - range) % range;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(bits()) * range;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<std::uint32_t>(product >> 32u);
}

}  // namespace

std::int32_t randomUpTo(std::int32_t n)
{
    if (n <= 0) return 0;
    return static_cast<std::int32_t>(uniformUpTo(static_cast<std::uint32_t>(n), nextBits));
}

void randomUpToEach(std::int32_t n, std::int32_t* values, std::int32_t count)
{
    if (count <= 0) return;
    values[0] = randomUpTo(n);  // seeds the source on first use
    // A local copy stays in registers across the loop.
    Pcg32 source = generator;
    const auto bits = [&source] { return stepBits(source); };
    for (std::int32_t i = 1; i < count; ++i) {
        values[i] = n <= 0 ? 0 : static_cast<std::int32_t>(uniformUpTo(static_cast<std::uint32_t>(n), bits));
    }
    generator = source;
}

std::int32_t randomBetween(std::int32_t low, std::int32_t high)
{
    if (high <= low) return low;
    // The span of the whole int32 range does not fit an int32: work in 64 bits.
    const auto span = static_cast<std::uint32_t>(std::int64_t{high} - low);
    return static_cast<std::int32_t>(std::int64_t{low} + uniformUpTo(span, nextBits));
}
