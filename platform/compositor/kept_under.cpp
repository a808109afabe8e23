// The tiles kept under the sprites: which are kept, and their copies.
#include "platform/compositor/kept_under.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t TilePixels = static_cast<std::size_t>(TileSide) * TileSide;

// Only the flag and the count are reset: the slot map and buffers keep their old contents, and the
// next settle that finds `active` false rebuilds the map.
void dropKeptTiles(KeptUnderTiles& kept)
{
    kept.active = false;
    kept.slotsTaken = 0;
}

}  // namespace

void settleKeptUnderTiles(KeptUnderTiles& kept, const DamageTiles& tiles, const Backdrop& backdrop,
                          const ScreenPass& pass, const SpriteOp* glow, const SpriteOp* previousGlow)
{
    // Set before the early return. composeWithKeptTiles reads footprints and hashes through this
    // pointer, so `tiles` must outlive the frame's composing.
    kept.frameTiles = &tiles;
    const std::uint32_t clearPixel = pass.plainRow.empty() ? 0 : pass.plainRow[0];
    // The ops are compared by value. Kept pixels already include the glow, so a changed glow makes
    // all of them wrong at once.
    if (glow == nullptr || previousGlow == nullptr || !(*glow == *previousGlow) ||
        tiles.everythingDamaged) {
        dropKeptTiles(kept);
        return;
    }
    const std::size_t tileCount = static_cast<std::size_t>(tiles.tilesX) * tiles.tilesY;
    // When nothing here differs, slots and their pixels carry over from the frame before.
    if (!kept.active || kept.backdropBuild != backdrop.builds || kept.clearPixel != clearPixel ||
        kept.slots.size() != tileCount) {
        kept.active = true;
        kept.backdropBuild = backdrop.builds;
        kept.clearPixel = clearPixel;
        kept.tilesX = tiles.tilesX;
        kept.slots.assign(tileCount, NoKeptTile);
        kept.slotsTaken = 0;
    }
    // Slots for the damaged tiles of the glow's bounds.
    const PixelBox& bounds = glow->outline.bounds;
    for (const DamageRect& rect : tiles.rects) {
        const PixelBox box = intersect({rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}, bounds);
        if (box.empty()) continue;
        // With 16-pixel tiles, a box from x 20 to 33 visits columns 1 and 2; column 3 would start
        // at 48.
        for (std::int32_t ty = box.y0 / TileSide; ty * TileSide < box.y1; ++ty)
            for (std::int32_t tx = box.x0 / TileSide; tx * TileSide < box.x1; ++tx) {
                const std::size_t tile = static_cast<std::size_t>(ty) * tiles.tilesX + static_cast<std::size_t>(tx);
                // Rects may share a tile, and a tile with a slot from an earlier frame must not
                // lose its copy.
                if (kept.slots[tile] != NoKeptTile) continue;
                // Once slots run out, the remaining tiles stay at NoKeptTile and are composed each
                // time.
                if (kept.slotsTaken == MostKeptTiles) return;
                const std::int32_t slot = kept.slotsTaken++;
                kept.slots[tile] = slot;
                // The buffers never shrink, so slots numbered again from 0 reuse them. Growing
                // them here means composing never resizes them.
                if (kept.made.size() < static_cast<std::size_t>(kept.slotsTaken)) {
                    kept.made.resize(static_cast<std::size_t>(kept.slotsTaken));
                    kept.madeOver.resize(static_cast<std::size_t>(kept.slotsTaken));
                    kept.pixels.resize(static_cast<std::size_t>(kept.slotsTaken) * TilePixels);
                }
                // A reused slot may still be marked made, and a matching content key would then
                // show another tile's pixels.
                kept.made[static_cast<std::size_t>(slot)] = 0;
            }
    }
}

void copyKeptTiles(KeptUnderTiles& kept, const std::vector<KeptTileCopy>& copies, const Target& target, std::int32_t y0,
                   std::int32_t y1, bool in)
{
    constexpr std::size_t RowBytes = TileSide * sizeof(std::uint32_t);
    for (std::int32_t y = y0; y < y1; ++y) {
        std::uint32_t* shownRow = target.pixels + static_cast<std::size_t>(y) * target.pitchPixels;
        // Row 35 with 16-pixel tiles is row 3 of its tile, 48 pixels into the slot.
        const std::size_t keptRow = static_cast<std::size_t>(y % TileSide) * TileSide;
        for (const KeptTileCopy& copy : copies) {
            std::uint32_t* keptPixels = kept.pixels.data() + static_cast<std::size_t>(copy.slot) * TilePixels + keptRow;
            std::uint32_t* shown = shownRow + static_cast<std::size_t>(copy.tileX) * TileSide;
            // The last column may be cut by the screen's edge: at width 1000, tile 62 starts at
            // 992 and copies 8 pixels.
            const std::int32_t width = std::min(TileSide, target.width - copy.tileX * TileSide);
            // A whole row of a tile is a copy of known size, made inline.
            if (width == TileSide) std::memcpy(in ? shown : keptPixels, in ? keptPixels : shown, RowBytes);
            else if (in) std::copy_n(keptPixels, width, shown);
            else std::copy_n(shown, width, keptPixels);
        }
    }
}
