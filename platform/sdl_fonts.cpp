// Placeholder so the tree links; replaced by the real implementation.
#include "platform/fonts.h"

bool loadFont(std::int32_t, const char*, std::int32_t, bool) { return false; }
bool fontLoaded(std::int32_t) { return false; }
std::int32_t measureTextWidth(std::int32_t, std::string_view) { return 0; }
void releaseFonts() {}
