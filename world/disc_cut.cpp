#include "world/disc_cut.h"

#include "platform/drawing.h"

namespace {

constexpr Color RimColour = 0x000000u;         // pure black: also the fill's boundary
constexpr Color TransparentAlpha = 0x000000u;  // alpha 0 for the alpha-only fill

}  // namespace

void cutPaintedSquareToDisc(std::int32_t centre, std::int32_t rimRadius)
{
    // Default mode keeps the painter's alpha on the rim pixels.
    setDrawMode(DrawDefault | DrawOutline);
    setFrontColor(RimColour);
    drawCircle(centre, centre, rimRadius);

    setDrawMode(DrawAlphaOnly);
    setFrontColor(TransparentAlpha);
    floodFill(0, 0, RimColour);
}
