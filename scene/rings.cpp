#include "scene/rings.h"

#include <cstddef>

#include "app/view_state.h"
#include "platform/drawing.h"
#include "scene/motion.h"
#include "world/world.h"

namespace {

// The drawing service clips the outline to the screen, so a ring far larger
// than the screen costs only its visible arcs.
void drawRing(const Planet& planet)
{
    setDrawMode(DrawOutline);
    setFrontColor(planet.color);
    drawCircle(viewState.screenWidth / 2, viewState.screenHeight / 2,
               nearestInteger(planet.orbitRadius * viewState.zoomScale));
}

}  // namespace

void drawOrbitRings()
{
    if (viewState.orbitRingsShown != 0) {
        for (std::int32_t i = 0; isPlanetIndex(i); ++i) {
            const Planet& planet = planets[static_cast<std::size_t>(i)];
            if (planet.kind != EmptyOrbit) drawRing(planet);
        }
        return;
    }
    if (isPlanetIndex(viewState.selection)) drawRing(planets[static_cast<std::size_t>(viewState.selection)]);
}
