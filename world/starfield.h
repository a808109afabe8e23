#pragma once
// Background stars: placed once, twinkling every frame.
#include <cstdint>

void generateBackgroundStar(std::int32_t index);

// Plots every star onto the screen pass in progress (default mode).
void drawStarfield();
