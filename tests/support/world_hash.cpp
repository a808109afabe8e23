/*
 * Folds sprites and world tables into one 64-bit number to compare with a pinned value. Each
 * record hash starts from a fresh WorldHash and feeds its fields in a fixed order through helpers
 * that end in hashBytes. Reordering, adding or dropping a field changes the pinned values.
 */
#include "tests/support/world_hash.h"

#include <bit>

#include "world/world.h"

namespace {

constexpr std::uint64_t FnvPrime = 1099511628211ull;

}  // namespace

void hashBytes(WorldHash& hash, const void* bytes, std::size_t count)
{
    const auto* at = static_cast<const unsigned char*>(bytes);
    // XOR comes before the multiply, which wraps modulo 2^64; a zero count leaves the hash
    // unchanged.
    for (std::size_t i = 0; i < count; ++i) hash.value = (hash.value ^ at[i]) * FnvPrime;
}

// Narrower fields widen to eight bytes first, taken in the machine's byte order.
void hashInt(WorldHash& hash, std::int64_t value) { hashBytes(hash, &value, sizeof value); }

// 1.0f goes in as 0x3F800000, and 0.0f and -0.0f hash differently.
void hashFloat(WorldHash& hash, float value) { hashInt(hash, std::bit_cast<std::uint32_t>(value)); }

void hashText(WorldHash& hash, std::string_view text)
{
    // The length keeps "ab", "c" apart from "a", "bc".
    hashInt(hash, static_cast<std::int64_t>(text.size()));
    hashBytes(hash, text.data(), text.size());
}

std::uint64_t spriteHash(SpriteSlot slot)
{
    const SpriteImage* image = spriteImage(slot);
    if (image == nullptr) return 0;
    WorldHash hash;
    hashInt(hash, image->width);
    hashInt(hash, image->height);
    hashBytes(hash, image->pixels.data(), image->pixels.size() * sizeof(Color));
    return hash.value;
}

std::uint64_t planetRecordsHash()
{
    WorldHash hash;
    hashInt(hash, lastPlanetIndex);
    for (const Planet& planet : planets) {
        hashInt(hash, planet.kind);
        hashText(hash, planet.kindLabel);
        hashText(hash, planet.name);
        hashInt(hash, planet.radius);
        hashInt(hash, planet.color);
        hashInt(hash, planet.orbitRadius);
        hashFloat(hash, planet.angularStep);
        hashFloat(hash, planet.angle);
    }
    return hash.value;
}

std::uint64_t sunRecordHash()
{
    WorldHash hash;
    hashInt(hash, sun.size);
    hashInt(hash, sun.color);
    hashText(hash, sun.name);
    hashFloat(hash, sun.rotationStep);
    return hash.value;
}

std::uint64_t starTableHash()
{
    WorldHash hash;
    hashInt(hash, lastStarIndex);
    for (const BackgroundStar& star : backgroundStars) {
        hashInt(hash, star.x);
        hashInt(hash, star.y);
        hashInt(hash, star.color);
    }
    return hash.value;
}
