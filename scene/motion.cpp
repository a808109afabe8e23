// Placeholder so the tree links; replaced by the real implementation.
#include "scene/motion.h"

void updateAndDrawPlanets() {}
bool isOnScreen(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return true; }
