#pragma once
// Inside the compositor only: what lies under the sprites (the pass through
// the backdrop and the glow over it), kept tile by tile while the glow stays
// as it was. The sun turns and shimmers over the same tiles every frame and
// the planets move a pixel or two, and each such frame composed the glow
// under them again; a kept tile is copied instead. A tile is kept with what
// the pass holds there (its clear colour alone, or the hash of the calls
// drawn into it, which stands for their pixels) and copied only while the
// pass holds the same: a star that twinkles there has it composed and kept
// again, an orbit ring that stays put does not. A tile composed either way
// shows the same pixels.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/compositor/backdrop.h"
#include "platform/compositor/damage.h"
#include "platform/compositor/screen_pass.h"
#include "platform/compositor/sprite_ops.h"
#include "platform/compositor/target.h"

// Tiles kept at most, 1 KB each: more than the sun's at the largest zoom.
constexpr std::int32_t MostKeptTiles = 4096;
constexpr std::int32_t NoKeptTile = -1;

struct KeptUnderTiles {
    bool active = false;
    // What the kept tiles are of besides the glow, which is the last frame's
    // while any are kept.
    std::int64_t backdropBuild = 0;
    std::uint32_t clearPixel = 0;
    std::int32_t tilesX = 0;
    std::vector<std::int32_t> slots;      // per screen tile: its slot, or NoKeptTile
    std::vector<std::uint8_t> made;       // per slot: its pixels copied out yet
    std::vector<std::uint64_t> madeOver;  // per slot: what the pass held there then (passContent)
    std::vector<std::uint32_t> pixels;    // TileSide x TileSide a slot
    std::int32_t slotsTaken = 0;
    const DamageTiles* frameTiles = nullptr;  // the frame's, while its damage is composed
};

// Before a frame's damage is composed. Keeps the tiles while `glow` (the op
// over the backdrop; null: none) is the last frame's glow (`previousGlow`)
// and the backdrop and the pass's clear colour are as they were, and gives
// each damaged tile of the glow's bounds a slot while there are slots;
// otherwise, or when everything is damaged (a whole frame is composed
// again), drops them all.
void settleKeptUnderTiles(KeptUnderTiles& kept, const DamageTiles& tiles, const Backdrop& backdrop,
                          const ScreenPass& pass, const SpriteOp* glow, const SpriteOp* previousGlow);

// What lies under the sprites in `box` (whole tiles, clipped to the screen):
// kept tiles over what the pass holds now copied in, the rest by
// `compose(box)` over runs of tiles, and the tiles with a slot among those
// copied out once composed. Rows of different bands touch different tiles.
template <typename Compose>
void composeWithKeptTiles(KeptUnderTiles& kept, const Target& target, const PixelBox& box, Compose compose);

// --- implementation of the template ---

// What the pass holds in tile `tile` this frame: a key for its clear colour
// alone where no call drew there, else the hash of the calls.
constexpr std::uint64_t PlainPassTile = 0x706C61696E2D7061ull;
inline std::uint64_t passContent(const DamageTiles& tiles, std::size_t tile)
{
    return tiles.footprint[tile] != 0 ? tiles.passHashes[tile] : PlainPassTile;
}

// Whether slot `slot` holds the tile over what the pass holds there now.
inline bool keptOver(const KeptUnderTiles& kept, std::int32_t slot, std::uint64_t content)
{
    const auto at = static_cast<std::size_t>(slot);
    return kept.made[at] != 0 && kept.madeOver[at] == content;
}

// A kept tile of a strip of tile rows and its slot.
struct KeptTileCopy {
    std::int32_t tileX = 0;
    std::int32_t slot = 0;
};

// Copies the tiles' pixels in rows [y0, y1) in (into the target) or out, row
// by row across the tiles: the target's rows stream as in composing.
void copyKeptTiles(KeptUnderTiles& kept, const std::vector<KeptTileCopy>& copies, const Target& target, std::int32_t y0,
                   std::int32_t y1, bool in);

template <typename Compose>
void composeWithKeptTiles(KeptUnderTiles& kept, const Target& target, const PixelBox& box, Compose compose)
{
    if (!kept.active) {
        compose(box);
        return;
    }
    thread_local std::vector<KeptTileCopy> copiedIn;
    thread_local std::vector<KeptTileCopy> copiedOut;
    for (std::int32_t y0 = box.y0; y0 < box.y1;) {
        const std::int32_t ty = y0 / TileSide;
        const std::int32_t y1 = std::min(box.y1, (ty + 1) * TileSide);
        const std::size_t rowTiles = static_cast<std::size_t>(ty) * kept.tilesX;
        copiedIn.clear();
        copiedOut.clear();
        // Runs of tiles to compose, each at once; the tiles with a slot
        // copied out once composed whole (boxes hold whole tiles).
        std::int32_t runStart = box.x0;
        const auto composeRun = [&](std::int32_t end) {
            if (runStart >= end) return;
            compose(PixelBox{runStart, y0, end, y1});
            for (std::int32_t tx = runStart / TileSide; tx * TileSide < end; ++tx) {
                const std::size_t tile = rowTiles + static_cast<std::size_t>(tx);
                const std::int32_t slot = kept.slots[tile];
                if (slot == NoKeptTile) continue;
                const std::uint64_t content = passContent(*kept.frameTiles, tile);
                if (keptOver(kept, slot, content)) continue;
                const PixelBox whole = tileBox(*kept.frameTiles, tx, ty);
                if (!(intersect(whole, PixelBox{runStart, y0, end, y1}) == whole)) continue;
                copiedOut.push_back({tx, slot});
                kept.made[static_cast<std::size_t>(slot)] = 1;
                kept.madeOver[static_cast<std::size_t>(slot)] = content;
            }
        };
        for (std::int32_t x0 = box.x0; x0 < box.x1;) {
            const std::int32_t tx = x0 / TileSide;
            const std::int32_t x1 = std::min(box.x1, (tx + 1) * TileSide);
            const std::size_t tile = rowTiles + static_cast<std::size_t>(tx);
            const std::int32_t slot = kept.slots[tile];
            if (slot != NoKeptTile && keptOver(kept, slot, passContent(*kept.frameTiles, tile))) {
                composeRun(x0);
                copiedIn.push_back({tx, slot});
                runStart = x1;
            }
            x0 = x1;
        }
        composeRun(box.x1);
        copyKeptTiles(kept, copiedIn, target, y0, y1, true);
        copyKeptTiles(kept, copiedOut, target, y0, y1, false);
        y0 = y1;
    }
}
