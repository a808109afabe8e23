/*
 * Moves the planets along circular orbits and draws those that pass the culling test. Each frame
 * the angle is stepped, turned into an offset from the screen's centre and stored as the square's
 * top-left corner in the planet table. Click selection reads those corners, so they are stored
 * before culling can skip a planet.
 */
#include "scene/motion.h"

#include <cmath>
#include <cstddef>

#include "app/view_state.h"
#include "platform/sprites.h"
#include "world/world.h"

namespace {

constexpr double FullTurnRadians = 6.283185307179586476925286766559;

}  // namespace

bool isPlanetIndex(std::int32_t index)
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return index >= 0 && index <= lastPlanetIndex && static_cast<std::size_t>(index) < planets.size();
}

std::int32_t nearestInteger(double value)
{
    // nearbyint follows the default rounding mode, which rounds ties to even.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

std::int32_t planetDisplayedSide(std::int32_t radius, double zoomScale)
{
    // Rounds after doubling: radius 10 at scale 0.33 gives 6.6, so 7, where rounding the radius
    // first would give 6.
    return nearestInteger(radius * zoomScale * 2.0);
}

float advanceOrbitAngle(float angle, float step)
{
    double advanced = std::fmod(static_cast<double>(angle) + static_cast<double>(step), FullTurnRadians);
    // fmod keeps the sign of the sum, so a backward step past zero needs a turn added: 0.1 - 0.3
    // gives -0.2, stored as about 6.083.
    if (advanced < 0.0) advanced += FullTurnRadians;
    return static_cast<float>(advanced);
}

bool isOnScreen(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    // Sums in 64 bits: a far-off square must not wrap around into the screen.
    const std::int64_t right = static_cast<std::int64_t>(x) + w;
    const std::int64_t bottom = static_cast<std::int64_t>(y) + h;
    const std::int64_t width = viewState.screenWidth;
    const std::int64_t height = viewState.screenHeight;
    // On an 800 x 600 screen a 50-pixel square at (-100, -100) has all four edges outside and is
    // culled; at (-100, 300) its top and bottom are inside, so it is kept though unseen.
    const bool leftOutside = x < 0 || x > width;
    const bool rightOutside = right < 0 || right > width;
    const bool topOutside = y < 0 || y > height;
    const bool bottomOutside = bottom < 0 || bottom > height;
    return !(leftOutside && rightOutside && topOutside && bottomOutside);
}

void updateAndDrawPlanets()
{
    const double zoomScale = viewState.zoomScale;
    const double orbitCentreX = viewState.screenWidth / 2.0;
    const double orbitCentreY = viewState.screenHeight / 2.0;
    for (std::int32_t i = 0; isPlanetIndex(i); ++i) {
        Planet& planet = planets[static_cast<std::size_t>(i)];
        if (planet.kind == EmptyOrbit) continue;

        planet.angle = advanceOrbitAngle(planet.angle, planet.angularStep);
        const double angle = planet.angle;
        // The square is placed from the offsets rounded to float. Volatile
        // because GCC 12 at -O2 pairs x and y into vector code that skips
        // that rounding.
        const volatile float offsetX = static_cast<float>(planet.orbitRadius * std::cos(angle) * zoomScale);
        const volatile float offsetY = static_cast<float>(planet.orbitRadius * std::sin(angle) * zoomScale);
        const double scaledRadius = planet.radius * zoomScale;
        // Orbit radius 100, angle 0, scale 1, screen width 800 and planet radius 10 give 100 + 400
        // - 10 = 490.
        planet.screenX = static_cast<float>(offsetX + orbitCentreX - scaledRadius);
        planet.screenY = static_cast<float>(offsetY + orbitCentreY - scaledRadius);

        const std::int32_t side = planetDisplayedSide(planet.radius, zoomScale);
        if (!isOnScreen(nearestInteger(planet.screenX), nearestInteger(planet.screenY), side, side)) continue;

        const float right = static_cast<float>(planet.screenX + static_cast<double>(side));
        const float bottom = static_cast<float>(planet.screenY + static_cast<double>(side));
        const Corner corners[4] = {
            {planet.screenX, planet.screenY},
            {right, planet.screenY},
            {right, bottom},
            {planet.screenX, bottom},
        };
        displaySpriteOnCorners(i, corners);
        // Reusing the planet's corners fits the highlight to the same square, whatever its
        // sprite's own size.
        if (viewState.selection == i) displaySpriteOnCorners(HighlightSprite, corners);
    }
}
