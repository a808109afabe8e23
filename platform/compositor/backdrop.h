#pragma once
// Inside the compositor only: the backdrop, the leading mostly grey sprites of
// the frame that stayed as they were (the haze), composed once, finer than 8
// bits, into per-pixel k and P so that over a pass pixel X they give X k + P,
// 4 bytes a pixel in two planes (a few coloured specks in a side table); and the sprite
// after them (the glow, which follows the zoom) composed over that in the same
// precision where damaged, so a pixel is rounded once.
#include <cstdint>
#include <vector>

#include "platform/compositor/damage.h"
#include "platform/compositor/mapped_blend.h"
#include "platform/compositor/screen_pass.h"
#include "platform/compositor/sprite_ops.h"
#include "platform/compositor/target.h"
#include "platform/internal/screen_buffer.h"

struct Backdrop {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ScreenBuffer<std::uint16_t> greys;  // BackdropPixel::grey of each pixel, row by row
    ScreenBuffer<std::uint16_t> keeps;  // and its keep
    std::vector<ColourBackdropPixel> colours;  // the coloured pixels, in order
    std::vector<std::uint32_t> colourRows;     // per row: the index of its first coloured pixel
    std::vector<SpriteOp> ops;                 // the sprites it holds
    std::int64_t builds = 0;
};

// A backdrop of width x height pixels that holds nothing yet.
void startBackdrop(Backdrop& backdrop, std::int32_t width, std::int32_t height);

// Keeps the backdrop while the frame starts with its sprites; rebuilds it from
// the grey sprites that stayed as they were since the last frame otherwise,
// or when more of them did, and then damages everything. Returns the number
// of leading sprites of `ops` it holds (none with `withoutBackdrop`).
std::size_t settleBackdrop(Backdrop& backdrop, const std::vector<SpriteOp>& ops, const std::vector<SpriteOp>& previousOps,
                           bool withoutBackdrop, DamageTiles& tiles);

// The pass through the backdrop, with `over` (the sprite after those it
// holds, or null) composed over the backdrop where it lies, into the target
// pixels of `box`.
void showBackdrop(const Backdrop& backdrop, const SpriteOp* over, const ScreenPass& pass, const Target& target,
                  const PixelBox& box);
