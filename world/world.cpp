/*
 * Holds the shared planet, star and sun records, which allocateWorldTables must size before a slot
 * is indexed.
 */
#include "world/world.h"

std::int32_t lastPlanetIndex = 0;
std::int32_t lastStarIndex = 0;

std::vector<Planet> planets;
Sun sun;
std::vector<BackgroundStar> backgroundStars;

void allocateWorldTables(std::int32_t lastPlanet, std::int32_t lastStar)
{
    lastPlanetIndex = lastPlanet;
    lastStarIndex = lastStar;
    // Takes last indices, not counts: 14 gives 15 slots, each reset to defaults.
    planets.assign(static_cast<std::size_t>(lastPlanet) + 1, Planet{});
    backgroundStars.assign(static_cast<std::size_t>(lastStar) + 1, BackgroundStar{});
    sun = Sun{};
}

void resetWorld()
{
    lastPlanetIndex = 0;
    lastStarIndex = 0;
    planets.clear();
    backgroundStars.clear();
    sun = Sun{};
}
