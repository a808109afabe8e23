#pragma once
// Inside the compositor only: the sprites of a frame, recorded in the order
// shown as ops (which image, which revision, how it lands on screen and what
// it may touch), so that the next frame can tell by comparing ops what
// changed, and composing can draw any box of them.
#include <cstdint>
#include <vector>

#include "platform/compositor/damage.h"
#include "platform/compositor/mapped_blend.h"
#include "platform/compositor/target.h"
#include "platform/internal/sprite_store.h"

// How a sprite lands: pixel for pixel at an integer position, or mapped
// through an affine transform with filtering.
enum class Placement : std::uint8_t { Exact, Mapped };

struct SpriteOp {
    Sprite* sprite = nullptr;
    std::uint64_t revision = 0;
    Placement placement = Placement::Exact;
    bool bilinear = false;
    bool upright = false;  // an upright rectangle: `outline.bounds` are exactly the pixels it covers
    std::int32_t x = 0;    // Exact: top-left
    std::int32_t y = 0;
    // Mapped: source point of a screen point, u = a X + b Y + c, v = d X + e Y + f.
    double toSource[6] = {};
    SpriteOutline outline;
    bool operator==(const SpriteOp&) const = default;
};

// Ops a frame's lists hold before they grow: a sprite first shown in a
// running frame allocates nothing.
constexpr std::size_t ReservedSpriteOps = 64;

// This frame's ops so far and the last frame's; the filtering sprites are
// shown with now.
struct FrameOps {
    std::vector<SpriteOp> ops;
    std::vector<SpriteOp> previousOps;
    bool bilinear = false;
};

// Records a sprite (its copy refreshed) at (x, y), shown at its displayed
// size and turned by its rotation about the displayed rectangle's centre.
void recordSprite(FrameOps& frame, const PixelBox& screen, Sprite& sprite, std::int32_t x, std::int32_t y);
// Records a sprite (its copy refreshed) stretched onto four screen corners.
void recordSpriteOnCorners(FrameOps& frame, const PixelBox& screen, Sprite& sprite, const Corner corners[4]);

// An op's image point of each screen point, pixel for pixel included.
struct OpMapping {
    double toSource[6] = {};
    bool bilinear = false;
};
OpMapping mappingOf(const SpriteOp& op);
StraightImage straightImageOf(const SpriteOp& op);
