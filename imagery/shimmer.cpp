#include "imagery/shimmer.h"

#include "platform/drawing.h"
#include "platform/random.h"
#include "world/world.h"

namespace {

// Pixels on every fifth diagonal never change.
constexpr std::int32_t AnchorSpacing = 5;
// Neighbour offsets are drawn from 0..2 and shifted to -1..1.
constexpr std::int32_t MaxNeighbourStep = 2;

}  // namespace

void applySunShimmer()
{
    if (!beginDrawingOnSprite(SunSprite)) return;
    setDrawMode(DrawFilter);
    setPixelFilter(sunShimmerFilter);
    const std::int32_t halfSize = sun.size / 2;
    drawCircle(halfSize, halfSize, halfSize);
    endDrawing();
}

Color sunShimmerFilter(std::int32_t x, std::int32_t y, Color, Color targetColor)
{
    if ((x + y) % AnchorSpacing == 0) return targetColor;
    // Both offsets are drawn before any test, so every pixel costs two draws.
    const std::int32_t neighbourX = x + randomUpTo(MaxNeighbourStep) - 1;
    const std::int32_t neighbourY = y + randomUpTo(MaxNeighbourStep) - 1;
    if (neighbourX < 0 || neighbourX >= drawingTargetWidth() || neighbourY < 0 ||
        neighbourY >= drawingTargetHeight()) {
        return targetColor;
    }
    return readPoint(neighbourX, neighbourY);
}
