// The backdrop: the kept haze, built by row bands, and the glow over it.
#include "platform/compositor/backdrop.h"

#include <algorithm>

#include "imagery/band_pool.h"
#include "platform/compositor/row_bands.h"
#include "platform/compositor/sprite_copies.h"

namespace {

PixelBox backdropBox(const Backdrop& backdrop) { return {0, 0, backdrop.width, backdrop.height}; }

// Adds an op's rows y0..y1 to backdrop rows held in full (`rows` starts at y0).
void accumulateOp(const Backdrop& backdrop, const SpriteOp& op, std::int32_t y0, std::int32_t y1, ColourBackdropPixel* rows)
{
    const OpMapping mapping = mappingOf(op);
    const PixelBox& bounds = op.outline.bounds;
    const std::int32_t top = std::max(bounds.y0, y0);
    const std::int32_t bottom = std::min(bounds.y1, y1);
    if (top >= bottom) return;
    accumulateMappedImage(straightImageOf(op), mapping.toSource, mapping.bilinear, bounds.x0, top, bounds.x1, bottom, rows,
                          y0, backdrop.width);
}

void keepPixel(Backdrop& backdrop, std::size_t at, const BackdropPixel& pixel)
{
    backdrop.greys[at] = pixel.grey;
    backdrop.keeps[at] = pixel.keep;
}

// A coloured backdrop pixel found while building, before it has its index.
struct ColouredPixel {
    std::size_t at = 0;
    ColourBackdropPixel layers;
};

struct BackdropBuild {
    Backdrop* backdrop = nullptr;
    std::vector<ColourBackdropPixel> rows[MaxBandWorkers];  // per worker: one band in full
    std::vector<std::vector<ColouredPixel>> coloured;       // per band
};

void buildBackdropBand(std::int32_t band, std::int32_t worker, void* context)
{
    auto& build = *static_cast<BackdropBuild*>(context);
    Backdrop& backdrop = *build.backdrop;
    const std::int32_t y0 = band * BandRows;
    const std::int32_t y1 = std::min(y0 + BandRows, backdrop.height);
    std::vector<ColourBackdropPixel>& rows = build.rows[worker];
    rows.assign(static_cast<std::size_t>(y1 - y0) * backdrop.width, ColourBackdropPixel{0, 0, 0, BackdropKeepAll});
    for (const SpriteOp& op : backdrop.ops) accumulateOp(backdrop, op, y0, y1, rows.data());
    const std::size_t start = static_cast<std::size_t>(y0) * backdrop.width;
    std::vector<ColouredPixel>& coloured = build.coloured[static_cast<std::size_t>(band)];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ColourBackdropPixel& full = rows[i];
        if (full.red == full.green && full.green == full.blue)
            keepPixel(backdrop, start + i, {full.red, full.keep});
        else
            coloured.push_back({start + i, full});
    }
}

// The backdrop from the sprites it holds, by row bands. Rows are independent
// and each samples the same points however the rows are split.
void buildBackdrop(Backdrop& backdrop)
{
    // Every pixel is written below, so new ones need no value of their own.
    const std::size_t pixels = static_cast<std::size_t>(backdrop.width) * backdrop.height;
    backdrop.greys.resize(pixels);
    backdrop.keeps.resize(pixels);
    BackdropBuild build;
    build.backdrop = &backdrop;
    const std::int32_t bands = bandCount(backdrop.height);
    build.coloured.resize(static_cast<std::size_t>(bands));
    runBands(bands, composeThreads(), buildBackdropBand, &build);
    // The bands list their coloured pixels in order, so row by row.
    backdrop.colours.clear();
    backdrop.colourRows.assign(static_cast<std::size_t>(backdrop.height), 0);
    std::size_t rowsStarted = 0;
    const auto startRowsUpTo = [&](std::size_t lastRow) {
        for (; rowsStarted <= lastRow && rowsStarted < backdrop.colourRows.size(); ++rowsStarted)
            backdrop.colourRows[rowsStarted] = static_cast<std::uint32_t>(backdrop.colours.size());
    };
    for (const std::vector<ColouredPixel>& band : build.coloured)
        for (const ColouredPixel& pixel : band) {
            const std::size_t row = pixel.at / static_cast<std::size_t>(backdrop.width);
            startRowsUpTo(row);
            keepPixel(backdrop, pixel.at, colouredBackdropPixel(backdrop.colours.size() - backdrop.colourRows[row]));
            backdrop.colours.push_back(pixel.layers);
        }
    startRowsUpTo(backdrop.colourRows.size());
}

BackdropView viewOf(const Backdrop& backdrop)
{
    return {{backdrop.greys.data(), backdrop.keeps.data()}, backdrop.width, backdrop.colours.data(),
            backdrop.colourRows.data()};
}

// Leading sprites that are mostly grey (the haze: the glow, which follows
// the zoom, is not) and stayed as they were since the last frame, or cover
// the whole screen (the haze, from the first frame that shows it, so it is
// never drawn any other way). The sun, which changes every other frame, is
// never asked whether it is grey.
std::size_t stableGreyPrefix(const Backdrop& backdrop, const std::vector<SpriteOp>& a, const std::vector<SpriteOp>& b)
{
    std::size_t length = 0;
    while (length < a.size() && isMostlyGrey(*a[length].sprite) &&
           ((length < b.size() && a[length] == b[length]) || a[length].outline.bounds == backdropBox(backdrop)))
        ++length;
    return length;
}

}  // namespace

void startBackdrop(Backdrop& backdrop, std::int32_t width, std::int32_t height)
{
    backdrop.width = width;
    backdrop.height = height;
    // Allocated by the first build: until the backdrop holds a sprite nothing
    // reads it, and the screen's first frames come sooner without it.
    backdrop.greys = {};
    backdrop.keeps = {};
    backdrop.colours.clear();
    backdrop.colourRows.clear();
    backdrop.ops.clear();
    backdrop.ops.reserve(ReservedSpriteOps);
}

std::size_t settleBackdrop(Backdrop& backdrop, const std::vector<SpriteOp>& ops, const std::vector<SpriteOp>& previousOps,
                           bool withoutBackdrop, DamageTiles& tiles)
{
    const std::size_t held = backdrop.ops.size();
    const bool stillHeld = ops.size() >= held && std::equal(backdrop.ops.begin(), backdrop.ops.end(), ops.begin());
    const std::size_t stable = withoutBackdrop ? 0 : stableGreyPrefix(backdrop, ops, previousOps);
    if (stillHeld && stable <= held) return held;

    backdrop.ops.assign(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(stable));
    buildBackdrop(backdrop);
    // Held in the backdrop, a sprite is not drawn by pixman: its premultiplied
    // copy (the haze's is screen-sized / 4) is made again if it ever is.
    for (const SpriteOp& op : backdrop.ops) dropPremultipliedCopy(op.sprite->composed);
    ++backdrop.builds;
    tiles.everythingDamaged = true;
    return stable;
}

void showBackdrop(const Backdrop& backdrop, const SpriteOp* over, const ScreenPass& pass, const Target& target,
                  const PixelBox& box)
{
    static_assert(UnderRowsTile == TileSide);
    const BackdropView view = viewOf(backdrop);
    // The rows the buffer holds anything in are among those its last frame's
    // calls and this frame's may have written.
    const UnderPixels under{pass.pixels.data(), pass.width, {pass.heldRows.data(), pass.drawnRows.data()},
                            (pass.width + TileSide - 1) / TileSide, pass.plainRow.data()};
    const auto alone = [&](const PixelBox& strip) {
        if (!strip.empty())
            applyBackdrop(view, under, strip.x0, strip.y0, strip.x1, strip.y1, target.pixels, target.pitchPixels);
    };
    const PixelBox part = over != nullptr ? intersect(over->outline.bounds, box) : PixelBox{};
    if (part.empty()) {
        alone(box);
        return;
    }
    // Round the sprite's part of the box, the backdrop alone; in it, both.
    alone({box.x0, box.y0, box.x1, part.y0});
    alone({box.x0, part.y1, box.x1, box.y1});
    alone({box.x0, part.y0, part.x0, part.y1});
    alone({part.x1, part.y0, box.x1, part.y1});
    const OpMapping mapping = mappingOf(*over);
    applyBackdropWithImage(view, straightImageOf(*over), mapping.toSource, mapping.bilinear, under, part.x0,
                           part.y0, part.x1, part.y1, target.pixels, target.pitchPixels);
}
