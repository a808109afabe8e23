// Placeholder so the tree links; replaced by the real implementation.
#include "app/progress_bar.h"

void drawProgressBar(std::int32_t, std::int32_t) {}
