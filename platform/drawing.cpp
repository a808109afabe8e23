// Placeholder so the tree links; replaced by the real implementation.
#include "platform/drawing.h"

bool beginDrawingOnSprite(SpriteSlot) { return false; }
bool beginDrawingOnScreen() { return false; }
void endDrawing() {}
std::int32_t drawingTargetWidth() { return 0; }
std::int32_t drawingTargetHeight() { return 0; }
void setDrawMode(std::uint32_t) {}
std::uint32_t drawMode() { return 0; }
void setFrontColor(Color) {}
Color frontColor() { return 0; }
void setPixelFilter(PixelFilter) {}
void setCircularGradient(std::int32_t, std::int32_t, std::int32_t, const GradientStop*, std::int32_t) {}
void plot(std::int32_t, std::int32_t) {}
void plotSpan(std::int32_t, std::int32_t, const Color*, std::int32_t) {}
Color readPoint(std::int32_t, std::int32_t) { return 0; }
void drawBox(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void drawCircle(std::int32_t, std::int32_t, std::int32_t) {}
void floodFill(std::int32_t, std::int32_t, Color) {}
void setDrawingFont(std::int32_t) {}
void drawText(std::int32_t, std::int32_t, std::string_view) {}
std::int32_t textWidth(std::string_view) { return 0; }
