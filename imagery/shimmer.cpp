// Placeholder so the tree links; replaced by the real implementation.
#include "imagery/shimmer.h"

void applySunShimmer() {}
Color sunShimmerFilter(std::int32_t, std::int32_t, Color, Color target) { return target; }
