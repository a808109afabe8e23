// Placeholder so the tree links; replaced by the real implementation.
#include "imagery/painter.h"

void paintNoiseTexture(std::int32_t, Color, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
