#pragma once
// Inside the compositor only: what a frame changed, kept per tile of TileSide
// x TileSide pixels (a changed star costs one small tile, a moved planet the
// tiles of its old and new square) and handed on as rectangles.
//
// The screen pass tells its changes without its pixels being read: each
// drawing call mixes what it drew and where into a hash of every tile it
// touches (the same calls give the same pixels), and a tile whose hash differs
// from the one last composed is damaged. Sprites damage the tiles their
// outline touches where they appeared, vanished or changed.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/compositor/compositor.h"
#include "platform/compositor/target.h"

constexpr std::int32_t TileSide = 16;

// The screen pixels a sprite may touch: its bounds, clipped to the screen,
// and, turned or skewed, its convex screen quadrilateral, so damage follows
// the outline instead of the bounding box; and the screen circle its visible
// texels lie in, which bounds the damage further (a turning disc damages no
// corners of its square).
struct SpriteOutline {
    PixelBox bounds;
    bool quad = false;
    double quadX[4] = {};
    double quadY[4] = {};
    double circleX = 0.0;
    double circleY = 0.0;
    double circleRadius = HUGE_VAL;
    bool operator==(const SpriteOutline&) const = default;
};

struct DamageTiles {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t tilesX = 0;
    std::int32_t tilesY = 0;
    // The tiles the screen pass wrote this frame and the last one, a hash of
    // this frame's drawing calls into each, and that hash as last composed.
    std::vector<std::uint8_t> footprint;
    std::vector<std::uint8_t> previousFootprint;
    std::vector<std::uint64_t> passHashes;
    std::vector<std::uint64_t> tileHashes;
    // The frame's damaged tiles, or all of them, and their rectangles.
    std::vector<std::uint8_t> damaged;
    bool everythingDamaged = true;
    std::vector<DamageRect> rects;
    std::vector<std::int32_t> openRects;      // rects still growing downward
    std::vector<std::int32_t> nextOpenRects;
};

// Tiles for a screen of width x height pixels, everything damaged.
void startDamageTiles(DamageTiles& tiles, std::int32_t width, std::int32_t height);

// The pixels of tile (tx, ty), clipped to the screen.
inline PixelBox tileBox(const DamageTiles& tiles, std::int32_t tx, std::int32_t ty)
{
    return intersect({tx * TileSide, ty * TileSide, (tx + 1) * TileSide, (ty + 1) * TileSide}, {0, 0, tiles.width, tiles.height});
}

// Marks every tile `box` (inside the screen) touches in a table of tile marks.
void markTiles(std::vector<std::uint8_t>& marks, std::int32_t tilesX, const PixelBox& box);

// A new screen pass: the footprint just written becomes the previous one (a
// pass that restarts its frame adds to it instead), and nothing is drawn yet.
void beginPassTiles(DamageTiles& tiles, bool restartingFrame);

// One more drawing call in a tile's hash.
inline std::uint64_t mixedHash(std::uint64_t hash, std::uint64_t value)
{
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
    hash = (hash ^ value) * Multiplier;
    return hash ^ (hash >> 29);
}

// A drawing call that covers a box, keyed by the box.
std::uint64_t boxCall(const PixelBox& box);

// A drawing call over `drawn`, standing for its pixels by `call`, in the
// footprint and the hash of every tile it touches.
void markPassCall(DamageTiles& tiles, const PixelBox& drawn, std::uint64_t call);

// The footprint and hashes held apart, for calls that mark many single
// pixels: the hash of the tile last marked stays open (out of the table) while
// the next pixels fall into the same tile, as a ring's run along it does.
struct PassPixelMarks {
    std::uint8_t* footprint = nullptr;
    std::uint64_t* hashes = nullptr;
    std::int32_t tilesX = 0;
    std::size_t openTile = SIZE_MAX;  // none yet
    std::uint64_t openHash = 0;
};

inline PassPixelMarks passPixelMarks(DamageTiles& tiles) { return {tiles.footprint.data(), tiles.passHashes.data(), tiles.tilesX}; }

// A drawing call of one pixel on screen; true when it opens its tile (the
// pixel before, if any, lay in another).
inline bool markPassPixel(PassPixelMarks& marks, std::int32_t x, std::int32_t y, std::uint64_t call)
{
    const std::size_t tile = static_cast<std::size_t>(static_cast<std::uint32_t>(y) / TileSide) * marks.tilesX +
                             static_cast<std::uint32_t>(x) / TileSide;
    const bool opens = tile != marks.openTile;
    if (opens) {
        if (marks.openTile != SIZE_MAX) marks.hashes[marks.openTile] = marks.openHash;
        marks.openTile = tile;
        marks.openHash = marks.hashes[tile];
        marks.footprint[tile] = 1;
    }
    marks.openHash = mixedHash(marks.openHash, call);
    return opens;
}

// The open tile's hash back in the table: after the call's last pixel.
inline void closePassPixelMarks(PassPixelMarks& marks)
{
    if (marks.openTile != SIZE_MAX) marks.hashes[marks.openTile] = marks.openHash;
    marks.openTile = SIZE_MAX;
}

// Starts the frame's damage from the pass's tiles whose hash changed, or from
// every tile when everything is damaged.
void settlePassTiles(DamageTiles& tiles);

// Damages the tiles a sprite's outline touches.
void markOutlineTiles(DamageTiles& tiles, const SpriteOutline& outline);

// A run of damaged tiles in a tile row, columns [first, end).
struct TileRun {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

// The first run in `row` from column `from` on; first == tilesX when none is left.
inline TileRun nextTileRun(const std::uint8_t* row, std::int32_t tilesX, std::int32_t from)
{
    while (from < tilesX && row[from] == 0) ++from;
    std::int32_t end = from;
    while (end < tilesX && row[end] != 0) ++end;
    return {from, end};
}

// The pixels of a run in tile row `ty`, clipped to the screen.
inline PixelBox runBox(const DamageTiles& tiles, std::int32_t ty, const TileRun& run)
{
    return {run.first * TileSide, ty * TileSide, std::min(run.end * TileSide, tiles.width), std::min((ty + 1) * TileSide, tiles.height)};
}

// The damaged tiles as rectangles that do not overlap: runs of tiles per tile
// row, merged downward while a run below has the same columns.
void collectRects(DamageTiles& tiles);

// Tools: the damage tiles of the compositor's last finished frame.
const DamageTiles& lastFrameDamageTiles();
