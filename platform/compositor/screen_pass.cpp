// The screen pass: its buffer, and each drawing call in it and in the damage tiles.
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

// Points a pass lists one by one; past that (a pass plotting a sixteenth of
// the screen) clearing its tiles costs no more than clearing its pixels.
std::size_t maxListedPoints(const ScreenPass& pass) { return pass.pixels.size() / 16; }

// This pass's writes become the last pass's (a pass that restarts its frame
// adds to them instead), and nothing is written yet.
void beginPassWrites(ScreenPass& pass, bool restartingFrame)
{
    if (!restartingFrame) {
        pass.previousPoints.swap(pass.points);
        pass.previousBoxTiles.swap(pass.boxTiles);
        pass.previousPointsUnlisted = pass.pointsUnlisted;
    } else {
        pass.previousPoints.insert(pass.previousPoints.end(), pass.points.begin(), pass.points.end());
        for (std::size_t tile = 0; tile < pass.boxTiles.size(); ++tile) pass.previousBoxTiles[tile] |= pass.boxTiles[tile];
        pass.previousPointsUnlisted = pass.previousPointsUnlisted || pass.pointsUnlisted ||
                                      pass.previousPoints.size() > maxListedPoints(pass);
    }
    if (pass.previousPointsUnlisted) pass.previousPoints.clear();  // its footprint stands for them
    pass.points.clear();
    std::fill(pass.boxTiles.begin(), pass.boxTiles.end(), std::uint8_t{0});
    pass.pointsUnlisted = false;
}

void clearTiles(ScreenPass& pass, const DamageTiles& tiles, const std::vector<std::uint8_t>& written, std::uint32_t value)
{
    for (std::int32_t ty = 0; ty < tiles.tilesY; ++ty)
        for (std::int32_t tx = 0; tx < tiles.tilesX; ++tx)
            if (written[static_cast<std::size_t>(ty) * tiles.tilesX + tx] != 0) fillBox(pass, tileBox(tiles, tx, ty), value);
}

}  // namespace

bool startScreenPass(ScreenPass& pass, std::int32_t width, std::int32_t height)
{
    pass.width = width;
    pass.height = height;
    pass.pixels.assign(static_cast<std::size_t>(width) * height, OpaqueBits);
    pass.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pass.pixels.data(), width * BytesPerPixel);
    pass.clearedTo = 0;
    pass.points.clear();
    pass.previousPoints.clear();
    pass.pointsUnlisted = false;
    pass.previousPointsUnlisted = false;
    const std::size_t tileCount = static_cast<std::size_t>((width + TileSide - 1) / TileSide) * ((height + TileSide - 1) / TileSide);
    pass.boxTiles.assign(tileCount, 0);
    pass.previousBoxTiles.assign(tileCount, 0);
    return pass.image != nullptr;
}

void stopScreenPass(ScreenPass& pass)
{
    if (pass.image != nullptr) pixman_image_unref(pass.image);
    pass = ScreenPass{};
}

void clearPass(ScreenPass& pass, DamageTiles& tiles, Color color, bool restartingFrame)
{
    const std::uint32_t value = toTargetPixel(color) | OpaqueBits;
    beginPassTiles(tiles, restartingFrame);
    beginPassWrites(pass, restartingFrame);
    if (pass.clearedTo != color) {
        fillBox(pass, passBox(pass), value);
        pass.clearedTo = color;
        tiles.everythingDamaged = true;
        return;
    }
    if (pass.previousPointsUnlisted) {
        clearTiles(pass, tiles, tiles.previousFootprint, value);
        return;
    }
    clearTiles(pass, tiles, pass.previousBoxTiles, value);
    std::uint32_t* pixels = pass.pixels.data();
    for (const std::uint32_t index : pass.previousPoints) pixels[index] = value;
}

void drawPassPoints(ScreenPass& pass, DamageTiles& tiles, const ScreenPoint* points, std::int32_t count, Color color)
{
    const std::uint32_t value = toTargetPixel(color) | OpaqueBits;
    std::uint32_t* pixels = pass.pixels.data();
    const std::int32_t width = pass.width;
    const std::int32_t height = pass.height;
    const PassPixelMarks marks = passPixelMarks(tiles);
    if (pass.points.size() + static_cast<std::size_t>(count) > maxListedPoints(pass)) pass.pointsUnlisted = true;
    const bool listed = !pass.pointsUnlisted;
    for (std::int32_t i = 0; i < count; ++i) {
        const ScreenPoint point = points[i];
        if (point.x < 0 || point.y < 0 || point.x >= width || point.y >= height) continue;
        const auto index = static_cast<std::uint32_t>(point.y * width + point.x);
        pixels[index] = value;
        if (listed) pass.points.push_back(index);
        constexpr int Field = 16;
        markPassPixel(marks, point.x, point.y,
                      static_cast<std::uint64_t>(point.x) | (static_cast<std::uint64_t>(point.y) << Field) |
                          (std::uint64_t{value} << (2 * Field)));
    }
}

void drawPassBox(ScreenPass& pass, DamageTiles& tiles, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, Color color)
{
    if (width <= 0 || height <= 0) return;
    const PixelBox box = intersect({left, top, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{left} + width, pass.width)),
                                    static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{top} + height, pass.height))},
                                   passBox(pass));
    if (box.empty()) return;
    const std::uint32_t value = toTargetPixel(color) | OpaqueBits;
    fillBox(pass, box, value);
    markTiles(pass.boxTiles, tiles.tilesX, box);
    markPassCall(tiles, box, mixedHash(boxCall(box), value));
}

void drawPassGlyphs(ScreenPass& pass, DamageTiles& tiles, std::int32_t x, std::int32_t y, const ComposedGlyphs& glyphs)
{
    pixman_image_composite32(PIXMAN_OP_OVER, glyphs.image, nullptr, pass.image, 0, 0, 0, 0, x, y, glyphs.width, glyphs.height);
    const PixelBox box{x, y, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{x} + glyphs.width, pass.width)),
                       static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{y} + glyphs.height, pass.height))};
    markTiles(pass.boxTiles, tiles.tilesX, intersect(box, passBox(pass)));
    markPassCall(tiles, box, mixedHash(boxCall(box), glyphs.serial));
}
