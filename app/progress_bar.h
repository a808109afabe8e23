#pragma once
// The loading bar shown while the world is generated.
#include <cstdint>

// Draws and presents one complete frame; total >= 1, step 0..total.
void drawProgressBar(std::int32_t step, std::int32_t total);
