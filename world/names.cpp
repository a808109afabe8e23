// Placeholder so the tree links; replaced by the real implementation.
#include "world/names.h"

std::string generateName(std::int32_t, std::int32_t) { return "Abc"; }
