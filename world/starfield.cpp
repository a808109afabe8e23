// Placeholder so the tree links; replaced by the real implementation.
#include "world/starfield.h"

void generateBackgroundStar(std::int32_t) {}
void drawStarfield() {}
