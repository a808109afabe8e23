#pragma once
// The sun record, its textured sprite and its glow.
#include <cstdint>

// variant 0: yellow, 1: blue.
void generateSun(std::int32_t variant);
