// The screen pass: its buffer, each drawing call marked in the damage tiles
// and logged, and the log drawn into the tiles that changed.
#include "platform/compositor/screen_pass.h"

#include <algorithm>

#include "platform/compositor/sprite_copies.h"
#include "platform/compositor/target.h"

namespace {

void fillBox(ScreenPass& pass, const PixelBox& box, std::uint32_t value)
{
    std::uint32_t* pixels = pass.pixels.data();
    const std::int32_t width = pass.width;
    for (std::int32_t y = box.y0; y < box.y1; ++y) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
        std::fill(row + box.x0, row + box.x1, value);
    }
}

PixelBox passBox(const ScreenPass& pass) { return {0, 0, pass.width, pass.height}; }

std::uint32_t passPixel(Color color) { return toTargetPixel(color) | OpaqueBits; }

// Entries the log takes (points and calls): a sixteenth of the screen, past
// which drawing as issued costs no more than filling the tiles.
std::size_t maxLoggedEntries(const ScreenPass& pass) { return pass.pixels.size() / 16; }

// Whether a call of `points` points is logged, not drawn: a log it would
// fill is applied first.
bool logs(ScreenPass& pass, const DamageTiles& tiles, std::size_t points)
{
    if (pass.drawingAsIssued) return false;
    if (pass.calls.size() + pass.loggedPointCount + points + 1 <= maxLoggedEntries(pass)) return true;
    applyPass(pass, tiles);
    return false;
}

// Each piece of `box` (on screen) in a run of changed tiles.
template <typename Piece>
void forChangedPieces(const DamageTiles& tiles, const std::vector<std::uint8_t>& changed, const PixelBox& box, Piece piece)
{
    if (box.empty()) return;
    const std::int32_t firstColumn = box.x0 / TileSide;
    const std::int32_t endColumn = (box.x1 - 1) / TileSide + 1;
    for (std::int32_t ty = box.y0 / TileSide; ty <= (box.y1 - 1) / TileSide; ++ty) {
        const std::uint8_t* row = changed.data() + static_cast<std::size_t>(ty) * tiles.tilesX;
        for (TileRun run = nextTileRun(row, endColumn, firstColumn); run.first < endColumn;
             run = nextTileRun(row, endColumn, run.end))
            piece(intersect(box, runBox(tiles, ty, run)));
    }
}

// Rows `top` to `bottom` of a tile, both included, as its row bits.
constexpr std::uint16_t AllRows = 0xFFFF;
std::uint16_t rowsBetween(std::uint32_t top, std::uint32_t bottom)
{
    return static_cast<std::uint16_t>(((2u << bottom) - 1u) & ~((1u << top) - 1u));
}

// The on-screen points of a call, each marked with what it writes and handed
// to `onScreen` (with whether it opens a tile the one before did not lie in,
// and which), and the rows they lie in taken into each tile's.
template <typename OnScreen>
void markPoints(ScreenPass& pass, DamageTiles& tiles, const ScreenPoint* points, std::int32_t count,
                std::uint32_t value, OnScreen onScreen)
{
    const std::int32_t width = pass.width;
    const std::int32_t height = pass.height;
    PassPixelMarks marks = passPixelMarks(tiles);
    // The rows of the open tile's pixels so far, from `top` to `bottom`.
    std::uint16_t* drawnRows = pass.drawnRows.data();
    std::size_t rowsTile = 0;
    std::uint32_t top = TileSide;
    std::uint32_t bottom = 0;
    const auto takeRows = [&] {
        if (top <= bottom) drawnRows[rowsTile] = static_cast<std::uint16_t>(drawnRows[rowsTile] | rowsBetween(top, bottom));
    };
    for (std::int32_t i = 0; i < count; ++i) {
        const ScreenPoint point = points[i];
        if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) continue;
        constexpr int Field = 16;
        const bool opensTile = markPassPixel(marks, point.x, point.y,
                                             static_cast<std::uint64_t>(point.x) | (static_cast<std::uint64_t>(point.y) << Field) |
                                                 (std::uint64_t{value} << (2 * Field)));
        onScreen(point, opensTile, marks.openTile);
        if (opensTile) {
            takeRows();
            rowsTile = marks.openTile;
            top = TileSide;
            bottom = 0;
        }
        const std::uint32_t row = static_cast<std::uint32_t>(point.y) % TileSide;
        top = std::min(top, row);
        bottom = std::max(bottom, row);
    }
    takeRows();
    closePassPixelMarks(marks);
}

// Every row of the tiles `box` (on screen) touches, for calls that cover boxes.
void markAllRows(ScreenPass& pass, const DamageTiles& tiles, const PixelBox& box)
{
    if (box.empty()) return;
    for (std::int32_t ty = box.y0 / TileSide; ty <= (box.y1 - 1) / TileSide; ++ty)
        std::fill_n(pass.drawnRows.begin() + static_cast<std::ptrdiff_t>(ty) * tiles.tilesX + box.x0 / TileSide,
                    (box.x1 - 1) / TileSide - box.x0 / TileSide + 1, AllRows);
}

// The changed tiles filled with the clear colour in the rows that what the
// buffer holds there may have written; everything when that is not known.
void fillChangedTiles(ScreenPass& pass, const DamageTiles& tiles)
{
    const std::uint32_t cleared = passPixel(pass.clearedTo);
    if (pass.heldUnknown) {
        fillBox(pass, passBox(pass), cleared);
        return;
    }
    const std::uint8_t* changed = pass.changedTiles.data();
    const std::uint16_t* heldRows = pass.heldRows.data();
    for (std::int32_t ty = 0; ty < tiles.tilesY; ++ty)
        for (std::int32_t tx = 0; tx < tiles.tilesX; ++tx) {
            const std::size_t tile = static_cast<std::size_t>(ty) * tiles.tilesX + tx;
            if (changed[tile] == 0) continue;
            const PixelBox box = tileBox(tiles, tx, ty);
            for (std::int32_t y = box.y0; y < box.y1; ++y)
                if ((heldRows[tile] >> (y - box.y0) & 1u) != 0) fillBox(pass, {box.x0, y, box.x1, y + 1}, cleared);
        }
}

// Where glyphs drawn at (x, y) land, clipped at the right and bottom only, as
// their tile hashes take it.
PixelBox glyphsBox(const ScreenPass& pass, std::int32_t x, std::int32_t y, const ComposedGlyphs& glyphs)
{
    return {x, y, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{x} + glyphs.width, pass.width)),
            static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{y} + glyphs.height, pass.height))};
}

// Glyphs whose top left lands at (x, y) blended over `piece` of the buffer.
void blendGlyphs(ScreenPass& pass, std::int32_t x, std::int32_t y, const ComposedGlyphs& glyphs, const PixelBox& piece)
{
    if (piece.empty()) return;
    pixman_image_composite32(PIXMAN_OP_OVER, glyphs.image, nullptr, pass.image, piece.x0 - x, piece.y0 - y, 0, 0, piece.x0,
                             piece.y0, piece.x1 - piece.x0, piece.y1 - piece.y0);
}

// The tiles whose footprint or hash differ from what the buffer holds, or all
// of them when that is not known.
void findChangedTiles(ScreenPass& pass, const DamageTiles& tiles)
{
    std::vector<std::uint8_t>& changed = pass.changedTiles;
    if (pass.heldUnknown) {
        std::fill(changed.begin(), changed.end(), std::uint8_t{1});
        return;
    }
    std::uint8_t* changedTiles = changed.data();
    const std::uint8_t* footprint = tiles.footprint.data();
    const std::uint8_t* heldFootprint = pass.heldFootprint.data();
    const std::uint64_t* hashes = tiles.passHashes.data();
    const std::uint64_t* heldHashes = pass.heldHashes.data();
    for (std::size_t tile = 0; tile < changed.size(); ++tile)
        changedTiles[tile] = static_cast<std::uint8_t>((footprint[tile] != heldFootprint[tile]) | (hashes[tile] != heldHashes[tile]));
}

// The log drawn in order into the changed tiles only.
void replayCalls(ScreenPass& pass, const DamageTiles& tiles)
{
    const std::vector<std::uint8_t>& changed = pass.changedTiles;
    const std::uint8_t* changedTiles = changed.data();
    std::uint32_t* pixels = pass.pixels.data();
    const auto width = static_cast<std::uint32_t>(pass.width);
    const ScreenPoint* logged = pass.loggedPoints.data();
    const PointRun* runs = pass.loggedRuns.data();
    for (const PassCall& call : pass.calls) {
        switch (call.kind) {
        case PassCallKind::Points:
            for (std::uint32_t run = call.firstRun; run < call.endRun; ++run) {
                if (changedTiles[runs[run].tile] == 0) continue;
                const std::uint32_t end = run + 1 < call.endRun ? runs[run + 1].firstPoint : call.endPoint;
                for (const ScreenPoint* point = logged + runs[run].firstPoint; point != logged + end; ++point)
                    pixels[static_cast<std::uint32_t>(point->y) * width + static_cast<std::uint32_t>(point->x)] = call.value;
            }
            break;
        case PassCallKind::Box:
            forChangedPieces(tiles, changed, call.box, [&](const PixelBox& piece) { fillBox(pass, piece, call.value); });
            break;
        case PassCallKind::Glyphs:
            forChangedPieces(tiles, changed, intersect(call.box, passBox(pass)), [&](const PixelBox& piece) {
                blendGlyphs(pass, call.box.x0, call.box.y0, *call.glyphs, piece);
            });
            break;
        }
    }
}

void forgetLog(ScreenPass& pass)
{
    pass.calls.clear();
    pass.loggedPointCount = 0;
    pass.loggedRunCount = 0;
}

}  // namespace

bool startScreenPass(ScreenPass& pass, std::int32_t width, std::int32_t height)
{
    pass.width = width;
    pass.height = height;
    // Left unwritten: nothing is known of it yet, so the first apply fills it
    // whole, as the first frame's new clear colour would have it do anyway.
    pass.pixels.clear();
    pass.pixels.resize(static_cast<std::size_t>(width) * height);
    pass.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pass.pixels.data(), width * BytesPerPixel);
    pass.clearedTo = 0;
    pass.plainRow.assign(static_cast<std::size_t>(width), passPixel(pass.clearedTo));
    const std::size_t tileCount = static_cast<std::size_t>((width + TileSide - 1) / TileSide) * ((height + TileSide - 1) / TileSide);
    pass.heldHashes.assign(tileCount, 0);
    pass.heldFootprint.assign(tileCount, 0);
    pass.heldUnknown = true;
    pass.heldRows.assign(tileCount, 0);
    pass.drawnRows.assign(tileCount, 0);
    pass.drawingAsIssued = false;
    forgetLog(pass);
    pass.changedTiles.assign(tileCount, 0);
    return pass.image != nullptr;
}

void stopScreenPass(ScreenPass& pass)
{
    if (pass.image != nullptr) pixman_image_unref(pass.image);
    pass = ScreenPass{};
}

void clearPass(ScreenPass& pass, DamageTiles& tiles, Color color, bool restartingFrame)
{
    // Calls drawn as issued are in the buffer: their hashes, about to be
    // reset, are what it holds. Calls only logged never reach it.
    if (pass.drawingAsIssued) {
        std::copy(tiles.passHashes.begin(), tiles.passHashes.end(), pass.heldHashes.begin());
        std::copy(tiles.footprint.begin(), tiles.footprint.end(), pass.heldFootprint.begin());
        pass.heldRows.swap(pass.drawnRows);
        pass.heldUnknown = false;
    }
    std::fill(pass.drawnRows.begin(), pass.drawnRows.end(), std::uint16_t{0});
    pass.drawingAsIssued = false;
    forgetLog(pass);
    beginPassTiles(tiles, restartingFrame);
    if (pass.clearedTo != color) {
        pass.clearedTo = color;
        std::fill(pass.plainRow.begin(), pass.plainRow.end(), passPixel(color));
        pass.heldUnknown = true;
        tiles.everythingDamaged = true;
    }
}

void drawPassPoints(ScreenPass& pass, DamageTiles& tiles, const ScreenPoint* points, std::int32_t count, Color color)
{
    if (count <= 0) return;
    const std::uint32_t value = passPixel(color);
    if (!logs(pass, tiles, static_cast<std::size_t>(count))) {
        std::uint32_t* pixels = pass.pixels.data();
        const auto width = static_cast<std::size_t>(pass.width);
        markPoints(pass, tiles, points, count, value,
                   [=](ScreenPoint point, bool, std::size_t) { pixels[static_cast<std::size_t>(point.y) * width + point.x] = value; });
        return;
    }
    std::vector<ScreenPoint>& logged = pass.loggedPoints;
    const std::size_t first = pass.loggedPointCount;
    const std::size_t end = first + static_cast<std::size_t>(count);
    const auto grown = [&](auto& entries, std::size_t wanted) {
        if (entries.size() < wanted) entries.resize(std::min(std::max(wanted, 2 * entries.size()), maxLoggedEntries(pass)));
    };
    grown(logged, end);
    // A call has at most as many runs as points.
    std::vector<PointRun>& runs = pass.loggedRuns;
    const std::size_t firstRun = pass.loggedRunCount;
    grown(runs, firstRun + static_cast<std::size_t>(count));
    ScreenPoint* next = logged.data() + first;
    PointRun* nextRun = runs.data() + firstRun;
    markPoints(pass, tiles, points, count, value, [&](ScreenPoint point, bool opensTile, std::size_t tile) {
        if (opensTile) *nextRun++ = {static_cast<std::uint32_t>(tile), static_cast<std::uint32_t>(next - logged.data())};
        *next++ = point;
    });
    pass.loggedPointCount = static_cast<std::size_t>(next - logged.data());
    pass.loggedRunCount = static_cast<std::size_t>(nextRun - runs.data());
    if (pass.loggedPointCount == first) return;
    pass.calls.push_back({PassCallKind::Points, value, static_cast<std::uint32_t>(first),
                          static_cast<std::uint32_t>(pass.loggedPointCount), static_cast<std::uint32_t>(firstRun),
                          static_cast<std::uint32_t>(pass.loggedRunCount), {}, nullptr});
}

void drawPassBox(ScreenPass& pass, DamageTiles& tiles, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, Color color)
{
    if (width <= 0 || height <= 0) return;
    const PixelBox box = intersect({left, top, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{left} + width, pass.width)),
                                    static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{top} + height, pass.height))},
                                   passBox(pass));
    if (box.empty()) return;
    const std::uint32_t value = passPixel(color);
    if (logs(pass, tiles, 0)) pass.calls.push_back({PassCallKind::Box, value, 0, 0, 0, 0, box, nullptr});
    else fillBox(pass, box, value);
    markAllRows(pass, tiles, box);
    markPassCall(tiles, box, mixedHash(boxCall(box), value));
}

void drawPassGlyphs(ScreenPass& pass, DamageTiles& tiles, std::int32_t x, std::int32_t y, const ComposedGlyphs& glyphs)
{
    const PixelBox box = glyphsBox(pass, x, y, glyphs);
    if (logs(pass, tiles, 0)) pass.calls.push_back({PassCallKind::Glyphs, 0, 0, 0, 0, 0, box, &glyphs});
    else blendGlyphs(pass, x, y, glyphs, intersect(box, passBox(pass)));
    markAllRows(pass, tiles, intersect(box, passBox(pass)));
    markPassCall(tiles, box, mixedHash(boxCall(box), glyphs.serial));
}

void applyPass(ScreenPass& pass, const DamageTiles& tiles)
{
    if (pass.drawingAsIssued) return;
    findChangedTiles(pass, tiles);
    fillChangedTiles(pass, tiles);
    replayCalls(pass, tiles);
    forgetLog(pass);
    pass.drawingAsIssued = true;
}

void releasePassGlyphs(ScreenPass& pass, const DamageTiles& tiles, const ComposedGlyphs* glyphs)
{
    if (pass.drawingAsIssued) return;
    const bool logged = std::any_of(pass.calls.begin(), pass.calls.end(), [glyphs](const PassCall& call) {
        return call.kind == PassCallKind::Glyphs && call.glyphs == glyphs;
    });
    if (logged) applyPass(pass, tiles);
}
