#pragma once
// Fills one orbit slot: kind, size, colour, orbit, speed, name, textured sprite.
#include <cstdint>

// kind 0..8 (PlanetType); slot index - 1 must already be generated.
void generatePlanet(std::int32_t kind, std::int32_t index);
