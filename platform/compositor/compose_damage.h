#pragma once
// Inside the compositor only: composing a frame's damage into the target,
// each pixel as what lies under the sprites (the pass, through the backdrop
// and the glow over it where there is one) and then every other sprite over
// it in order. Large damage goes by row bands shared among helper threads,
// each band composed completely; the same pixels however the rows are split.
#include <cstdint>
#include <vector>

#include "platform/compositor/backdrop.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/kept_under.h"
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
    std::int32_t (*waitForFreeRows)() = nullptr;  // the target's reader (setTargetReader); null: none
    KeptUnderTiles* keptUnder = nullptr;          // null: none kept
};

// What composing has cost lately, kept from frame to frame: whether large
// damage is worth sharing. On one thread there is no helper to wake and no
// second core contending for the memory bus, so a frame costs less processor
// time alone, and is shared only when that would make it late.
struct ComposingCost {
    double nanosecondsPerPixel = 0;  // of the last large damage shared when slow (0: none yet), or more
    std::int64_t (*clock)() = nullptr;  // what the bands time themselves by, in ns; null: the steady clock
};

// Notes what large damage in few rectangles, shared when slow, took summed
// over its bands (shared or not, what one thread takes; a little more
// shared, where cores contend for memory). A cheaper frame lowers the cost
// only by steps: one slow frame among cheap ones (a noisy neighbour, more of
// the glow) is taken as what may come again.
void noteComposingCost(ComposingCost& cost, std::int64_t nanoseconds, std::int64_t pixels);

// Whether damage of `pixels` in `rectangles` goes by row bands: never when
// small, and when large as `sharing` says; when slow means when it would take
// the calling thread a third of a 60 Hz frame alone at `cost`, or its cost is
// not known, or it lies in many rectangles (a ring's arcs), which cost by
// their number more than by their pixels.
bool composedByBands(std::int64_t pixels, std::size_t rectangles, BandSharing sharing, const ComposingCost& cost);

// What composing a frame's damage did.
struct DamageComposed {
    std::int64_t pixels = 0;
    bool byBands = false;
};

// Composes the rectangles (which do not overlap). Small damage goes on the
// calling thread alone, large damage by row bands as `sharing` says. With a
// reader, each band waits until its rows are free.
DamageComposed composeDamage(const FrameLayers& layers, const std::vector<DamageRect>& rects, BandSharing sharing,
                             ComposingCost& cost);
