// Placeholder so the tree links; replaced by the real implementation.
#include "world/sun.h"

void generateSun(std::int32_t) {}
