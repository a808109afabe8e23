// Placeholder so the tree links; replaced by the real implementation.
#include "scene/rings.h"

void drawOrbitRings() {}
