#pragma once
// Per-frame orbital motion and display of the planets.
#include <cstdint>

// Advances every non-empty planet one step, stores its square, displays it
// (and the highlight of a selected planet).
void updateAndDrawPlanets();

// Culling test on a square's edge coordinates: false only off a corner of the screen.
bool isOnScreen(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

// True for an index of the planet table in use (0..lastPlanetIndex); false
// for NoSelection and SunSelected.
bool isPlanetIndex(std::int32_t index);

// The scene's float-to-integer conversion: nearest integer, ties to even.
std::int32_t nearestInteger(double value);

// Side in screen pixels of a planet's square at the zoom scale (radius in
// pixels at scale 1): the displayed square and the click box share it.
std::int32_t planetDisplayedSide(std::int32_t radius, double zoomScale);

// angle + step (radians), reduced to [0, 2π) in double before it is stored, so
// the float angle never grows so large that a step is lost in its rounding.
float advanceOrbitAngle(float angle, float step);
