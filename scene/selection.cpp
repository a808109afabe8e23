#include "scene/selection.h"

#include <cstddef>
#include <iterator>

#include "app/view_state.h"
#include "platform/drawing.h"
#include "platform/sprites.h"
#include "scene/motion.h"
#include "world/world.h"

namespace {

// The highlight disc stops this far inside the half side (and, for the sun,
// so does the gradient).
constexpr std::int32_t HighlightInset = 4;
constexpr double HighlightPeakPosition = 0.9;
// A planet's highlight side is 4 x radius + this.
constexpr std::int32_t PlanetHighlightPadding = 4;

// Half-open boxes; touching edges do not overlap. Edges in 64 bits so a far
// position plus a size cannot wrap.
bool boxesOverlap(std::int64_t aLeft, std::int64_t aTop, std::int64_t aWidth, std::int64_t aHeight,
                  std::int64_t bLeft, std::int64_t bTop, std::int64_t bWidth, std::int64_t bHeight)
{
    return aLeft < bLeft + bWidth && bLeft < aLeft + aWidth && aTop < bTop + bHeight && bTop < aTop + aHeight;
}

// The cursor's 11 x 11 box at (x, y) against `slot` placed at (left, top) with
// its displayed size. Without a cursor sprite the same test runs on plain boxes.
bool cursorHits(std::int32_t x, std::int32_t y, SpriteSlot slot, std::int32_t left, std::int32_t top)
{
    if (spriteExists(CursorSprite)) return spritesOverlap(CursorSprite, x, y, slot, left, top);
    if (!spriteExists(slot)) return false;
    const DisplayedSize size = spriteDisplaySize(slot);
    return boxesOverlap(x, y, CursorSide, CursorSide, left, top, size.width, size.height);
}

std::int32_t hitPlanet(std::int32_t x, std::int32_t y)
{
    for (std::int32_t i = 0; isPlanetIndex(i); ++i) {
        const Planet& planet = planets[static_cast<std::size_t>(i)];
        if (planet.kind == EmptyOrbit) continue;
        const std::int32_t side = planetDisplayedSide(planet.radius, viewState.zoomScale);
        setSpriteDisplaySize(i, side, side);
        if (cursorHits(x, y, i, nearestInteger(planet.screenX), nearestInteger(planet.screenY))) return i;
    }
    return NoSelection;
}

bool sunHit(std::int32_t x, std::int32_t y)
{
    const double scaledHalfSize = (sun.size / 2) * viewState.zoomScale;
    const std::int32_t sunLeft = nearestInteger(viewState.screenWidth / 2 - scaledHalfSize);
    const std::int32_t sunTop = nearestInteger(viewState.screenHeight / 2 - scaledHalfSize);
    return cursorHits(x, y, SunSprite, sunLeft, sunTop);
}

// A ring on an L x L transparent sprite: transparent at the centre, opaque
// white at 0.9 of gradientRadius, transparent again at gradientRadius, cut
// off at discRadius.
void buildHighlight(std::int32_t side, std::int32_t gradientRadius, std::int32_t discRadius)
{
    if (!createSprite(HighlightSprite, side, side)) return;
    if (!beginDrawingOnSprite(HighlightSprite)) return;
    setDrawMode(DrawAlphaOnly);
    setFrontColor(TransparentBlack);
    drawBox(0, 0, side, side);

    setDrawMode(DrawAllChannels | DrawGradient);
    const GradientStop stops[] = {
        {0.0, TransparentBlack},
        {HighlightPeakPosition, OpaqueWhite},
        {1.0, TransparentBlack},
    };
    const std::int32_t centre = side / 2;
    setCircularGradient(centre, centre, gradientRadius, stops, static_cast<std::int32_t>(std::size(stops)));
    drawCircle(centre, centre, discRadius);
    endDrawing();
}

// A still copy of the body's image at its own pixel size, shown 100 x 100.
void buildInfoPicture(SpriteSlot body)
{
    if (!copySprite(body, InfoPictureSprite)) return;
    setSpriteDisplaySize(InfoPictureSprite, InfoPictureSide, InfoPictureSide);
}

}  // namespace

void selectAt(std::int32_t x, std::int32_t y)
{
    const std::int32_t previous = viewState.selection;
    viewState.selection = hitPlanet(x, y);
    if (sunHit(x, y)) viewState.selection = SunSelected;
    if (viewState.selection == previous) return;

    if (viewState.selection == SunSelected) {
        const std::int32_t side = 2 * sun.size;
        const std::int32_t halfSide = side / 2;
        buildHighlight(side, halfSide - HighlightInset, halfSide - HighlightInset);
        const std::int32_t displayedSide = nearestInteger(halfSide * viewState.zoomScale);
        setSpriteDisplaySize(HighlightSprite, displayedSide, displayedSide);
        buildInfoPicture(SunSprite);
    } else if (isPlanetIndex(viewState.selection)) {
        const Planet& planet = planets[static_cast<std::size_t>(viewState.selection)];
        const std::int32_t side = 4 * planet.radius + PlanetHighlightPadding;
        const std::int32_t halfSide = side / 2;
        buildHighlight(side, halfSide, halfSide - HighlightInset);
        buildInfoPicture(viewState.selection);
    }
}
