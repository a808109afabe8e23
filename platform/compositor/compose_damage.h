#pragma once
// Inside the compositor only: composing a frame's damage into the target.
// First what lies under the sprites (the pass, through the backdrop and the
// glow over it where there is one: the bulk of a large damage), by row bands
// on helper threads when there is enough of it; then the other sprites over
// it, rectangle by rectangle. Rectangles do not overlap, so the order of the
// two steps changes no pixel.
#include <cstdint>
#include <vector>

#include "platform/compositor/backdrop.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/screen_pass.h"
#include "platform/compositor/sprite_ops.h"
#include "platform/compositor/target.h"

// The layers of a finished frame, back to front.
struct FrameLayers {
    const Target& target;
    const ScreenPass& pass;
    const Backdrop& backdrop;
    std::size_t heldByBackdrop = 0;  // leading ops the backdrop stands for
    const std::vector<SpriteOp>& ops;
};

// Composes the rectangles; returns the pixels composed.
std::int64_t composeDamage(const FrameLayers& layers, const std::vector<DamageRect>& rects);
