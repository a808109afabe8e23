// Placeholder so the tree links; replaced by the real implementation.
#include "imagery/haze.h"

void generateHaze() {}
