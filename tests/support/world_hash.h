#pragma once
// 64-bit FNV-1a hashes of generated images and records, for golden values
// pinned by tests for fixed seeds.
#include <cstdint>
#include <string_view>

#include "platform/sprites.h"

struct WorldHash {
    std::uint64_t value = 14695981039346656037ull;
};

void hashBytes(WorldHash& hash, const void* bytes, std::size_t count);
void hashInt(WorldHash& hash, std::int64_t value);
void hashFloat(WorldHash& hash, float value);  // by its bits
void hashText(WorldHash& hash, std::string_view text);  // length, then the letters

// Width, height and every pixel of the sprite in `slot`; 0 for an empty slot.
std::uint64_t spriteHash(SpriteSlot slot);

// Every field start-up fills: planets (kind, label, name, radius, colour,
// orbit, step, angle), the sun record, the background stars.
std::uint64_t planetRecordsHash();
std::uint64_t sunRecordHash();
std::uint64_t starTableHash();
