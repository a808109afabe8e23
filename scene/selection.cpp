// Placeholder so the tree links; replaced by the real implementation.
#include "scene/selection.h"

void selectAt(std::int32_t, std::int32_t) {}
