// Damage: tiles, the screen pass's tile hashes, rectangles.
#include "platform/compositor/damage.h"

#include <algorithm>
#include <cstring>

namespace {

// A tile hash that no content is taken to have.
constexpr std::uint64_t UnknownTileHash = 0x5EED5EED5EED5EEDull;

// Tiles that a convex quadrilateral touches, tile row by tile row: its extent
// inside each band comes from the corners in the band and the crossings of its
// edges with the band's top and bottom.
void markQuadTiles(DamageTiles& tiles, const SpriteOutline& outline)
{
    const PixelBox& bounds = outline.bounds;
    const double* quadX = outline.quadX;
    const double* quadY = outline.quadY;
    const double circleRadius = outline.circleRadius;
    if (bounds.empty()) return;
    // y1 is exclusive, hence the - 1: bounds from 10 to 32 cover tile rows 0 and 1, not 2.
    for (std::int32_t ty = bounds.y0 / TileSide; ty <= (bounds.y1 - 1) / TileSide; ++ty) {
        const double bandTop = ty * TileSide;
        const double bandBottom = bandTop + TileSide;
        // An inverted extent stands for nothing found yet. If no corner or crossing falls into the
        // band it stays inverted and the band is skipped below, before the infinities could be
        // converted to integers.
        double left = HUGE_VAL;
        double right = -HUGE_VAL;
        const auto take = [&](double x) {
            left = std::min(left, x);
            right = std::max(right, x);
        };
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            if (quadY[i] >= bandTop && quadY[i] <= bandBottom) take(quadX[i]);
            for (const double edgeY : {bandTop, bandBottom}) {
                const double low = std::min(quadY[i], quadY[j]);
                const double high = std::max(quadY[i], quadY[j]);
                // Level edges are left out, as the division below would be by zero; their ends are
                // corners, taken above. An edge from (0, 0) to (40, 20) crosses the band bottom at
                // 16 in x = 40 * 16 / 20 = 32.
                if (edgeY < low || edgeY > high || high == low) continue;
                take(quadX[i] + (quadX[j] - quadX[i]) * (edgeY - quadY[i]) / (quadY[j] - quadY[i]));
            }
        }
        // Within the circle too: its extent at the band's row nearest the centre.
        if (circleRadius != HUGE_VAL) {
            const double circleY = outline.circleY;
            // Rows from the centre to the band, 0 when the centre lies in it. For a centre at y
            // 40, radius 10 and the band 16 to 32 that is 8, so the half width is sqrt(100 - 64) =
            // 6.
            const double rows = circleY < bandTop ? bandTop - circleY : (circleY > bandBottom ? circleY - bandBottom : 0.0);
            if (rows >= circleRadius) continue;
            const double half = std::sqrt(circleRadius * circleRadius - rows * rows);
            left = std::max(left, outline.circleX - half);
            right = std::min(right, outline.circleX + half);
        }
        if (left > right) continue;
        // Rounded outwards, with the right end exclusive: an extent of 3.2 to 20.0 gives columns 3
        // to 20. Clipping to the bounds keeps the box on the screen, as markTiles requires.
        const PixelBox band = intersect({static_cast<std::int32_t>(std::floor(left)), static_cast<std::int32_t>(bandTop),
                                         static_cast<std::int32_t>(std::ceil(right)) + 1, static_cast<std::int32_t>(bandBottom)},
                                        bounds);
        markTiles(tiles.damaged, tiles.tilesX, band);
    }
}

}  // namespace

// The box must lie inside the screen, since nothing here checks the table's ends. Columns 10 to 33
// (exclusive) touch tiles 0 to 2, so 3 marks are set in each tile row.
void markTiles(std::vector<std::uint8_t>& marks, std::int32_t tilesX, const PixelBox& box)
{
    if (box.empty()) return;
    // Boxes are clipped to the screen, so the divisions never meet a negative.
    const std::int32_t tx0 = box.x0 / TileSide;
    const std::int32_t ty0 = box.y0 / TileSide;
    const std::int32_t tx1 = (box.x1 - 1) / TileSide;
    const std::int32_t ty1 = (box.y1 - 1) / TileSide;
    for (std::int32_t ty = ty0; ty <= ty1; ++ty)
        std::memset(marks.data() + static_cast<std::size_t>(ty) * tilesX + tx0, 1, static_cast<std::size_t>(tx1 - tx0 + 1));
}

void startDamageTiles(DamageTiles& tiles, std::int32_t width, std::int32_t height)
{
    tiles.width = width;
    tiles.height = height;
    // Rounded up, so a partial tile at the edge counts: 100 pixels take 7 tiles, the last one 4
    // pixels wide.
    tiles.tilesX = (width + TileSide - 1) / TileSide;
    tiles.tilesY = (height + TileSide - 1) / TileSide;
    const std::size_t count = static_cast<std::size_t>(tiles.tilesX) * tiles.tilesY;
    tiles.footprint.assign(count, 0);
    tiles.previousFootprint.assign(count, 0);
    tiles.passHashes.assign(count, 0);
    tiles.tileHashes.assign(count, UnknownTileHash);
    tiles.damaged.assign(count, 0);
    tiles.everythingDamaged = true;
    tiles.rects.clear();
    // Each rectangle starts from a run of at least one damaged tile, so there can't be more of
    // them than tiles and the list does not grow while frames are made.
    tiles.rects.reserve(count);
    tiles.openRects.reserve(static_cast<std::size_t>(tiles.tilesX));
    tiles.nextOpenRects.reserve(static_cast<std::size_t>(tiles.tilesX));
}

// On a restart the last finished frame's footprint must survive, because tileHashes still
// describes that frame. A swap would lose it, and a tile drawn then but not now would keep its old
// pixels; so the marks are merged instead.
void beginPassTiles(DamageTiles& tiles, bool restartingFrame)
{
    if (!restartingFrame)
        tiles.previousFootprint.swap(tiles.footprint);
    else
        for (std::size_t tile = 0; tile < tiles.footprint.size(); ++tile) tiles.previousFootprint[tile] |= tiles.footprint[tile];
    std::fill(tiles.footprint.begin(), tiles.footprint.end(), std::uint8_t{0});
    std::fill(tiles.passHashes.begin(), tiles.passHashes.end(), std::uint64_t{0});
}

// 16 bits a coordinate, x0 lowest: the box (1, 2, 3, 4) gives 0x0004000300020001. Coordinates
// 65536 apart share a key, and the key holds nothing about colour.
std::uint64_t boxCall(const PixelBox& box)
{
    constexpr int Field = 16;
    const auto field = [](std::int32_t value, int index) {
        return (static_cast<std::uint64_t>(value) & 0xFFFFu) << (Field * index);
    };
    return field(box.x0, 0) | field(box.y0, 1) | field(box.x1, 2) | field(box.y1, 3);
}

// `drawn` may reach past the screen and is clipped first. The mixing depends on order, so the same
// two calls the other way round give another hash, as overlapping drawing may give other pixels.
void markPassCall(DamageTiles& tiles, const PixelBox& drawn, std::uint64_t call)
{
    const PixelBox box = intersect(drawn, {0, 0, tiles.width, tiles.height});
    if (box.empty()) return;
    markTiles(tiles.footprint, tiles.tilesX, box);
    for (std::int32_t ty = box.y0 / TileSide; ty <= (box.y1 - 1) / TileSide; ++ty)
        for (std::int32_t tx = box.x0 / TileSide; tx <= (box.x1 - 1) / TileSide; ++tx) {
            std::uint64_t& hash = tiles.passHashes[static_cast<std::size_t>(ty) * tiles.tilesX + tx];
            hash = mixedHash(hash, call);
        }
}

void settlePassTiles(DamageTiles& tiles)
{
    std::vector<std::uint8_t>& damaged = tiles.damaged;
    std::vector<std::uint64_t>& hashes = tiles.tileHashes;
    // Tiles outside both footprints hold the clear colour now and held it when
    // last composed, unless everything is composed afresh: then their hashes
    // are forgotten, so that the next change there is never taken for none.
    if (tiles.everythingDamaged) std::fill(hashes.begin(), hashes.end(), UnknownTileHash);
    std::fill(damaged.begin(), damaged.end(), std::uint8_t{0});
    const std::vector<std::uint8_t>& now = tiles.footprint;
    const std::vector<std::uint8_t>& before = tiles.previousFootprint;
    for (std::size_t tile = 0; tile < damaged.size(); ++tile) {
        if ((now[tile] | before[tile]) == 0) continue;
        const std::uint64_t hash = tiles.passHashes[tile];
        // A tile drawn last frame but not in this one has the hash 0 of an undrawn tile, which
        // differs from the stored one, so it is damaged and goes back to the clear colour.
        if (hash != hashes[tile]) damaged[tile] = 1;
        hashes[tile] = hash;
    }
    // Filled only after the loop, which still has to store the hashes of the tiles drawn.
    if (tiles.everythingDamaged) std::fill(damaged.begin(), damaged.end(), std::uint8_t{1});
}

// Only a quadrilateral is narrowed by the circle; any other outline damages every tile of its
// bounds.
void markOutlineTiles(DamageTiles& tiles, const SpriteOutline& outline)
{
    if (outline.quad)
        markQuadTiles(tiles, outline);
    else
        markTiles(tiles.damaged, tiles.tilesX, outline.bounds);
}

// Goes down the tile rows with the rectangles that reached the row above held in openRects, as
// indices into rects from left to right. Runs also come from left to right, so one forward pass
// over both finds the matches.
void collectRects(DamageTiles& tiles)
{
    std::vector<DamageRect>& rects = tiles.rects;
    std::vector<std::int32_t>& openRects = tiles.openRects;
    rects.clear();
    openRects.clear();
    for (std::int32_t ty = 0; ty < tiles.tilesY; ++ty) {
        tiles.nextOpenRects.clear();
        const std::uint8_t* row = tiles.damaged.data() + static_cast<std::size_t>(ty) * tiles.tilesX;
        std::size_t open = 0;
        for (TileRun run = nextTileRun(row, tiles.tilesX, 0); run.first < tiles.tilesX; run = nextTileRun(row, tiles.tilesX, run.end)) {
            const PixelBox box = runBox(tiles, ty, run);
            const std::int32_t width = box.x1 - box.x0;
            while (open < openRects.size() && rects[openRects[open]].x < box.x0) ++open;
            // Only the same left edge and width continue a rectangle. Tiles 2 to 4 damaged in rows
            // 0 and 1 give one of 48 x 32 pixels at x 32; if row 2 has only tiles 2 and 3, a new
            // one starts at y 32.
            if (open < openRects.size() && rects[openRects[open]].x == box.x0 && rects[openRects[open]].width == width) {
                // The run's own height, not TileSide, because the last row may be cut: on a screen
                // 600 high it adds 8.
                rects[openRects[open]].height += box.y1 - box.y0;
                tiles.nextOpenRects.push_back(openRects[open]);
                ++open;
            } else {
                tiles.nextOpenRects.push_back(static_cast<std::int32_t>(rects.size()));
                rects.push_back({box.x0, box.y0, width, box.y1 - box.y0});
            }
        }
        // A rectangle that found no match in this row drops out here and can't grow across the gap
        // later.
        openRects.swap(tiles.nextOpenRects);
    }
}
