// Placeholder so the tree links; replaced by the real implementation.
#include "world/planets.h"

void generatePlanet(std::int32_t, std::int32_t) {}
