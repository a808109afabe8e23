#pragma once
// Inside the compositor only: the screen pass (opaque points and boxes,
// blended texts), drawn into a buffer of its own as issued, each call marked
// in the damage tiles. The buffer is kept between frames: a new pass clears
// only what the last one wrote, the very pixels of its points (orbit rings
// cross thousands of tiles with a pixel or two in each) and the tiles of its
// boxes and texts.
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "platform/color.h"
#include "platform/compositor/damage.h"
#include "platform/internal/screen_target.h"

struct ComposedGlyphs;

struct ScreenPass {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;  // XRGB8888, one row per screen width
    pixman_image_t* image = nullptr;
    Color clearedTo = 0;  // what the pixels the pass did not write hold
    // What this pass and the last wrote: the pixels of points (indices into
    // `pixels`; when a pass writes more than MaxListedPoints of them, the tiles
    // of its whole footprint instead) and the tiles of boxes and texts.
    std::vector<std::uint32_t> points;
    std::vector<std::uint32_t> previousPoints;
    bool pointsUnlisted = false;
    bool previousPointsUnlisted = false;
    std::vector<std::uint8_t> boxTiles;
    std::vector<std::uint8_t> previousBoxTiles;
};

// False when the buffer cannot be allocated.
bool startScreenPass(ScreenPass& pass, std::int32_t width, std::int32_t height);
void stopScreenPass(ScreenPass& pass);

// Makes the pass hold only `color` again (a new colour damages everything).
// A clear that restarts a frame also clears the tiles this frame wrote.
void clearPass(ScreenPass& pass, DamageTiles& tiles, Color color, bool restartingFrame);

void drawPassPoints(ScreenPass& pass, DamageTiles& tiles, const ScreenPoint* points, std::int32_t count, Color color);
void drawPassBox(ScreenPass& pass, DamageTiles& tiles, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, Color color);
void drawPassGlyphs(ScreenPass& pass, DamageTiles& tiles, std::int32_t x, std::int32_t y, const ComposedGlyphs& glyphs);
