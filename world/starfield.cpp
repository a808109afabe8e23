#include "world/starfield.h"

#include "app/view_state.h"
#include "platform/drawing.h"
#include "platform/random.h"

namespace {

constexpr std::int32_t DimmestStar = 55;
constexpr std::int32_t BrightestStar = 255;
// A draw of 0 from 0..BlinkDrawMax hides a star for the frame (1 in 501),
// from 0..SparkleDrawMax makes a shown star sparkle (1 in 300001).
constexpr std::int32_t BlinkDrawMax = 500;
constexpr std::int32_t SparkleDrawMax = 300000;

bool onScreen(std::int32_t x, std::int32_t y, std::int32_t screenWidth, std::int32_t screenHeight)
{
    return x >= 0 && x < screenWidth && y >= 0 && y < screenHeight;
}

}  // namespace

void generateBackgroundStar(std::int32_t index)
{
    BackgroundStar& star = backgroundStars[static_cast<std::size_t>(index)];
    // Both ends included: a star may lie one pixel past the right or bottom edge.
    star.x = randomUpTo(viewState.screenWidth);
    star.y = randomUpTo(viewState.screenHeight);
    const std::int32_t brightness = randomBetween(DimmestStar, BrightestStar);
    star.color = composeColor(brightness, brightness, brightness, 0);
}

StarFrame decideStarFrame(const BackgroundStar& star, std::int32_t screenWidth, std::int32_t screenHeight)
{
    if (!onScreen(star.x, star.y, screenWidth, screenHeight)) return StarFrame::Hidden;
    if (randomUpTo(BlinkDrawMax) == 0) return StarFrame::Hidden;
    return randomUpTo(SparkleDrawMax) == 0 ? StarFrame::Sparkling : StarFrame::Shown;
}

std::int32_t sparkleNeighbours(std::int32_t x, std::int32_t y, std::int32_t screenWidth, std::int32_t screenHeight,
                               StarPixel neighbours[SparkleArms])
{
    const StarPixel arms[SparkleArms] = {{x, y + 1}, {x, y - 1}, {x + 1, y}, {x - 1, y}};
    std::int32_t count = 0;
    for (const StarPixel& arm : arms) {
        if (onScreen(arm.x, arm.y, screenWidth, screenHeight)) neighbours[count++] = arm;
    }
    return count;
}

void drawStarfield()
{
    const std::int32_t screenWidth = viewState.screenWidth;
    const std::int32_t screenHeight = viewState.screenHeight;
    for (std::int32_t i = 0; i <= lastStarIndex; ++i) {
        const BackgroundStar& star = backgroundStars[static_cast<std::size_t>(i)];
        const StarFrame frame = decideStarFrame(star, screenWidth, screenHeight);
        if (frame == StarFrame::Hidden) continue;
        // Plotted in its own colour without taking it as the drawing colour:
        // only a sparkle leaves its colour set.
        plotSpan(star.x, star.y, &star.color, 1);
        if (frame != StarFrame::Sparkling) continue;
        StarPixel neighbours[SparkleArms];
        const std::int32_t count = sparkleNeighbours(star.x, star.y, screenWidth, screenHeight, neighbours);
        setFrontColor(SparkleColor);
        for (std::int32_t n = 0; n < count; ++n) plot(neighbours[n].x, neighbours[n].y);
    }
}
