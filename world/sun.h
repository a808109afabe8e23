#pragma once
// The sun record, its textured sprite and its glow.
#include <cstdint>

// variant 0: yellow, 1: blue.
void generateSun(std::int32_t variant);

// The record half of generateSun: name, size, rotation step and colour, with
// the same draws; no sprites.
void generateSunRecord(std::int32_t variant);
