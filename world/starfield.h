#pragma once
// Background stars: placed once, twinkling every frame.
#include <cstdint>

#include "platform/color.h"
#include "world/world.h"

void generateBackgroundStar(std::int32_t index);

// Plots every star onto the screen pass in progress (default mode). The
// drawing colour is left alone unless a star sparkles, then at SparkleColor.
void drawStarfield();

constexpr Color SparkleColor = 0xAAAAAAu;

// A star's fate in one frame.
enum class StarFrame : std::uint8_t { Hidden, Shown, Sparkling };

// Decides it for a screen of screenWidth x screenHeight: an off-screen star is
// Hidden without a random draw; otherwise the blink draw, and for a star that
// stays shown, the sparkle draw.
StarFrame decideStarFrame(const BackgroundStar& star, std::int32_t screenWidth, std::int32_t screenHeight);

struct StarPixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
constexpr std::int32_t SparkleArms = 4;

// The neighbours a sparkle at (x, y) plots, in plotting order (below, above,
// right, left), keeping only those on the screen. Returns how many (0..4).
std::int32_t sparkleNeighbours(std::int32_t x, std::int32_t y, std::int32_t screenWidth, std::int32_t screenHeight,
                               StarPixel neighbours[SparkleArms]);
