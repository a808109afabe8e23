// Placeholder so the tree links; replaced by the real implementation.
#include "scene/status.h"

void drawStatusAndInfo() {}
