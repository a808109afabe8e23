#pragma once
// Per-frame orbital motion and display of the planets.
#include <cstdint>

// Advances every non-empty planet one step, stores its square, displays it
// (and the highlight of a selected planet).
void updateAndDrawPlanets();

// Culling test on a square's edge coordinates: false only off a corner of the screen.
bool isOnScreen(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
