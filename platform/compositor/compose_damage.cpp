// Composing: the damage by row bands, each band's rows composed completely.
#include "platform/compositor/compose_damage.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "imagery/band_pool.h"
#include "platform/compositor/row_bands.h"
#include "platform/compositor/sprite_copies.h"

namespace {

// Damage below this is composed on the calling thread alone: waking helpers
// costs more than they save.
constexpr std::int64_t SharedComposingPixels = 256 * 1024;
// Larger damage is shared when the calling thread would take longer than
// this alone: a third of a 60 Hz frame, which leaves the rest of the frame
// (the world's painting, the present) its time. A 1920 x 1080 zoom frame
// takes 3-4 ms on one 2 GHz server core with AVX-512; 3840 x 2160, or a
// processor without AVX2, takes far more.
constexpr double SlowComposingNanoseconds = 5.5e6;
// Damage in more rectangles than this (a ring's arcs: some 370 at
// 1920 x 1080, 2100 at 3840 x 2160) costs by its rectangles more than by its
// pixels, which the cost per pixel of a zoom's few large ones does not tell:
// shared whenever it is large, and not measured.
constexpr std::size_t MostRectanglesByCost = 128;

PixelBox boxOf(const DamageRect& rect) { return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}; }

// pixman scales and blits the premultiplied copy where that shows the same
// picture; turned sprites and sharp-edged scaled ones take the straight blend.
bool drawnByPixman(const SpriteOp& op)
{
    return op.placement == Placement::Exact || (op.upright && op.sprite->composed.filtersPremultiplied);
}

// pixman's images one worker draws with. pixman writes into the images it
// composites (their transform, filter and repeat, and its flags when it
// validates them), so no two threads share one: the calling thread (worker
// 0) draws through the compositor's own, each helper through images of its
// own over the same pixels.
struct WorkerImages {
    pixman_image_t* target = nullptr;
    std::vector<pixman_image_t*> copies;  // per op: its premultiplied copy, null where pixman does not draw it
};

// Kept from frame to frame, so that a frame allocates nothing once the lists
// have grown.
WorkerImages workerImages[MaxBandWorkers];

pixman_image_t* imageOverSamePixels(pixman_image_t* image)
{
    return pixman_image_create_bits(pixman_image_get_format(image), pixman_image_get_width(image),
                                    pixman_image_get_height(image), pixman_image_get_data(image),
                                    pixman_image_get_stride(image));
}

bool touchesDamage(const SpriteOp& op, const std::vector<DamageRect>& rects)
{
    return std::any_of(rects.begin(), rects.end(),
                       [&](const DamageRect& rect) { return !intersect(op.outline.bounds, boxOf(rect)).empty(); });
}

// Makes on the calling thread, before the bands start, all that they would
// otherwise make or share: the premultiplied copy of every sprite pixman
// draws over the damage (made or refreshed when first needed), and each
// helper's own images.
void prepareWorkerImages(const FrameLayers& layers, const std::vector<DamageRect>& rects, std::size_t firstOver,
                         std::int32_t workers)
{
    WorkerImages& caller = workerImages[0];
    caller.target = layers.target.image;
    caller.copies.assign(layers.ops.size(), nullptr);
    for (std::size_t i = firstOver; i < layers.ops.size(); ++i) {
        const SpriteOp& op = layers.ops[i];
        if (drawnByPixman(op) && touchesDamage(op, rects)) caller.copies[i] = premultipliedImage(*op.sprite);
    }
    for (std::int32_t worker = 1; worker < workers; ++worker) {
        WorkerImages& helper = workerImages[worker];
        helper.target = imageOverSamePixels(caller.target);
        helper.copies.assign(caller.copies.size(), nullptr);
        for (std::size_t i = 0; i < caller.copies.size(); ++i)
            if (caller.copies[i] != nullptr) helper.copies[i] = imageOverSamePixels(caller.copies[i]);
    }
}

void releaseHelperImages(std::int32_t workers)
{
    for (std::int32_t worker = 1; worker < workers; ++worker) {
        WorkerImages& helper = workerImages[worker];
        if (helper.target != nullptr) pixman_image_unref(helper.target);
        helper.target = nullptr;
        for (pixman_image_t*& copy : helper.copies) {
            if (copy != nullptr) pixman_image_unref(copy);
            copy = nullptr;
        }
    }
}

// Draws an op over a box of the target: the straight blend, or pixman
// from `copy` (the op's premultiplied copy) into `destination`.
void drawOp(const Target& target, const SpriteOp& op, pixman_image_t* destination, pixman_image_t* copy, const PixelBox& box)
{
    const std::int32_t width = box.x1 - box.x0;
    const std::int32_t height = box.y1 - box.y0;
    const double* m = op.toSource;
    if (!drawnByPixman(op)) {
        const ComposedCopy& composed = op.sprite->composed;
        const StraightImage straight{op.sprite->image.pixels.data(), composed.width, composed.height, ColourShape{}};
        blendMappedImage(straight, m, op.bilinear, box.x0, box.y0, box.x1, box.y1, target.pixels, target.pitchPixels);
        return;
    }
    if (copy == nullptr || destination == nullptr) return;
    if (op.placement == Placement::Exact) {
        pixman_image_set_transform(copy, nullptr);
        pixman_image_set_filter(copy, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(copy, PIXMAN_REPEAT_NONE);
        pixman_image_composite32(PIXMAN_OP_OVER, copy, nullptr, destination, box.x0 - op.x, box.y0 - op.y, 0, 0, box.x0,
                                 box.y0, width, height);
        return;
    }
    // pixman asks the transform for the source point of (i + 0.5, j + 0.5)
    // counted from the sprite's own corner on screen: small fixed-point terms,
    // and the same sample points however the screen is split into boxes.
    const std::int32_t originX = op.outline.bounds.x0;
    const std::int32_t originY = op.outline.bounds.y0;
    pixman_f_transform mapping{};
    mapping.m[0][0] = m[0];
    mapping.m[0][2] = m[0] * originX + m[2];
    mapping.m[1][1] = m[4];
    mapping.m[1][2] = m[4] * originY + m[5];
    mapping.m[2][2] = 1.0;
    pixman_transform fixed{};
    if (!pixman_transform_from_pixman_f_transform(&fixed, &mapping)) return;
    pixman_image_set_transform(copy, &fixed);
    pixman_image_set_filter(copy, op.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(copy, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_OVER, copy, nullptr, destination, box.x0 - originX, box.y0 - originY, 0, 0, box.x0,
                             box.y0, width, height);
}

// What lies under the frame's other sprites in a box: the pass through the
// backdrop and the sprite composed over it, or the pass alone.
void composeUnderSprites(const FrameLayers& layers, const PixelBox& box)
{
    const Target& target = layers.target;
    if (layers.heldByBackdrop == 0) {
        const std::uint32_t* pass = layers.pass.pixels.data();
        for (std::int32_t y = box.y0; y < box.y1; ++y)
            std::copy(pass + static_cast<std::size_t>(y) * layers.pass.width + box.x0,
                      pass + static_cast<std::size_t>(y) * layers.pass.width + box.x1,
                      target.pixels + static_cast<std::size_t>(y) * target.pitchPixels + box.x0);
        return;
    }
    const SpriteOp* over = layers.heldByBackdrop < layers.ops.size() ? &layers.ops[layers.heldByBackdrop] : nullptr;
    const auto show = [&](const PixelBox& part) { showBackdrop(layers.backdrop, over, layers.pass, target, part); };
    if (layers.keptUnder != nullptr) composeWithKeptTiles(*layers.keptUnder, target, box, show);
    else show(box);
}

struct DamageJob {
    const FrameLayers* layers = nullptr;
    const std::vector<DamageRect>* rects = nullptr;
    std::int32_t bandRows = 0;
    std::size_t firstOver = 0;  // the first op drawn over what lies under the sprites
    // The rectangles each band meets, band by band: those of band b are
    // bandRects[bandStarts[b] .. bandStarts[b + 1]).
    const std::vector<std::int32_t>* bandStarts = nullptr;
    const std::vector<std::int32_t>* bandRects = nullptr;
    std::atomic<std::int64_t>* nanoseconds = nullptr;  // the bands' time so far, summed
    std::int64_t (*clock)() = nullptr;
};

// Kept from frame to frame, as workerImages are.
std::vector<std::int32_t> bandStarts;
std::vector<std::int32_t> bandRects;
std::vector<std::int32_t> bandFill;

// Lists, for each band of `bandRows`, the rectangles it meets, in their order.
void listBandRects(const std::vector<DamageRect>& rects, std::int32_t bands, std::int32_t bandRows)
{
    const auto firstBand = [&](const DamageRect& rect) { return rect.y / bandRows; };
    const auto lastBand = [&](const DamageRect& rect) { return std::min((rect.y + rect.height - 1) / bandRows, bands - 1); };
    bandStarts.assign(static_cast<std::size_t>(bands) + 1, 0);
    for (const DamageRect& rect : rects)
        for (std::int32_t band = firstBand(rect); band <= lastBand(rect); ++band) ++bandStarts[static_cast<std::size_t>(band) + 1];
    for (std::size_t band = 1; band < bandStarts.size(); ++band) bandStarts[band] += bandStarts[band - 1];
    bandRects.resize(static_cast<std::size_t>(bandStarts.back()));
    bandFill.assign(bandStarts.begin(), bandStarts.end() - 1);
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::int32_t band = firstBand(rects[i]); band <= lastBand(rects[i]); ++band)
            bandRects[static_cast<std::size_t>(bandFill[static_cast<std::size_t>(band)]++)] = static_cast<std::int32_t>(i);
}

// Asks for the cache line at `address`, to read or to write. In asm: GCC
// deletes a loop that does nothing but __builtin_prefetch. prefetchw is a
// no-op on processors without it.
void prefetchLine(const void* address, bool forWriting)
{
    const auto* line = static_cast<const char*>(address);
    if (forWriting) asm volatile("prefetchw %0" : : "m"(*line));
    else asm volatile("prefetcht0 %0" : : "m"(*line));
}

// Asks the caches for the start of each of the first rows of `box` (a band's
// worth) in what composing it reads and writes first: the pass, the
// backdrop's two planes (small boxes, a ring's arcs, are seldom over black
// rows, and read both) and the target. Further along a row the processor's
// own prefetching follows; further down a taller box (damage composed by one
// thread) the lines asked for would only leave the caches before their row
// comes.
void prefetchBox(const FrameLayers& layers, const PixelBox& box)
{
    constexpr std::int32_t LinePixels = 16;  // 64-byte lines of 4-byte pixels
    constexpr std::int32_t MostLines = 4;
    const bool withBackdrop = layers.heldByBackdrop > 0 && !layers.backdrop.greys.empty();
    const std::int32_t rowEnd = std::min(box.x1, box.x0 + MostLines * LinePixels);
    const std::int32_t rowsEnd = std::min(box.y1, box.y0 + BandRows);
    for (std::int32_t y = box.y0; y < rowsEnd; ++y) {
        const std::uint32_t* pass = layers.pass.pixels.data() + static_cast<std::size_t>(y) * layers.pass.width;
        const std::size_t backdropAt = static_cast<std::size_t>(y) * layers.backdrop.width;
        std::uint32_t* target = layers.target.pixels + static_cast<std::size_t>(y) * layers.target.pitchPixels;
        for (std::int32_t x = box.x0; x < rowEnd + LinePixels - 1; x += LinePixels) {
            const std::int32_t at = std::min(x, rowEnd - 1);
            prefetchLine(pass + at, false);
            if (withBackdrop) {
                prefetchLine(layers.backdrop.greys.data() + backdropAt + at, false);
                prefetchLine(layers.backdrop.keeps.data() + backdropAt + at, false);
            }
            prefetchLine(target + at, true);
        }
    }
}

// A band's rows of every rectangle, composed completely: what lies under the
// sprites, then every other sprite over it in order. Rectangles do not
// overlap, so each pixel sees that order whichever band or thread has it.
// The rectangles of a band lie apart (a ring's arcs through it), so the
// first reads of each would miss the caches one after another: the next
// one's rows are asked for while one is composed.
void composeBand(std::int32_t band, std::int32_t worker, void* context)
{
    const auto& job = *static_cast<const DamageJob*>(context);
    const FrameLayers& layers = *job.layers;
    const WorkerImages& images = workerImages[worker];
    const std::int32_t y0 = band * job.bandRows;
    const PixelBox rows{0, y0, layers.target.width, y0 + job.bandRows};
    const std::int32_t first = (*job.bandStarts)[static_cast<std::size_t>(band)];
    const std::int32_t end = (*job.bandStarts)[static_cast<std::size_t>(band) + 1];
    const std::int64_t start = job.clock();
    const auto boxAt = [&](std::int32_t i) {
        return intersect(boxOf((*job.rects)[static_cast<std::size_t>((*job.bandRects)[static_cast<std::size_t>(i)])]), rows);
    };
    if (first < end) prefetchBox(layers, boxAt(first));
    for (std::int32_t listed = first; listed < end; ++listed) {
        const PixelBox box = boxAt(listed);
        if (listed + 1 < end) prefetchBox(layers, boxAt(listed + 1));
        composeUnderSprites(layers, box);
        for (std::size_t i = job.firstOver; i < layers.ops.size(); ++i) {
            const SpriteOp& op = layers.ops[i];
            const PixelBox part = intersect(op.outline.bounds, box);
            if (!part.empty()) drawOp(layers.target, op, images.target, images.copies[i], part);
        }
    }
    job.nanoseconds->fetch_add(job.clock() - start, std::memory_order_relaxed);
}

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

DamageComposed composeDamage(const FrameLayers& layers, const std::vector<DamageRect>& rects, BandSharing sharing,
                             ComposingCost& cost)
{
    std::int64_t pixels = 0;
    std::int32_t rowsDamaged = 0;  // down to the lowest damaged row
    for (const DamageRect& rect : rects) {
        pixels += std::int64_t{rect.width} * rect.height;
        rowsDamaged = std::max(rowsDamaged, rect.y + rect.height);
    }
    if (pixels == 0) return {};
    // Shared, the damage goes by bands of BandRows; alone, the whole screen
    // is one band.
    const bool shared = composedByBands(pixels, rects.size(), sharing, cost);
    const std::int32_t height = layers.target.height;
    const std::int32_t workers = shared ? std::min(composeThreads(), MaxBandWorkers) : 1;
    const std::int32_t bandRows = shared ? BandRows : height;
    const std::int32_t bands = shared ? bandCount(height) : 1;
    listBandRects(rects, bands, bandRows);
    std::atomic<std::int64_t> nanoseconds{0};
    DamageJob job{&layers,     &rects,     bandRows, layers.heldByBackdrop > 0 ? layers.heldByBackdrop + 1 : 0,
                  &bandStarts, &bandRects, &nanoseconds, cost.clock != nullptr ? cost.clock : steadyNanoseconds};
    prepareWorkerImages(layers, rects, job.firstOver, workers);
    if (layers.waitForFreeRows == nullptr) {
        runBands(bands, workers, composeBand, &job);
    } else {
        // The helpers take each band once the reader has freed its rows,
        // while this thread waits on the reader; then it joins them.
        std::atomic<std::int32_t> bandsFree{0};
        startBands(bands, workers, composeBand, &job, &bandsFree);
        for (std::int32_t rows = 0; rows < rowsDamaged;) {
            rows = layers.waitForFreeRows();
            bandsFree.store(rows >= rowsDamaged ? bands : rows / job.bandRows, std::memory_order_release);
            bandsFree.notify_all();
        }
        finishBands();
    }
    releaseHelperImages(workers);
    if (sharing == BandSharing::WhenSlow && pixels >= SharedComposingPixels && rects.size() <= MostRectanglesByCost)
        noteComposingCost(cost, nanoseconds.load(), pixels);
    return {pixels, shared};
}

void noteComposingCost(ComposingCost& cost, std::int64_t nanoseconds, std::int64_t pixels)
{
    constexpr double Fading = 0.75;
    cost.nanosecondsPerPixel =
        std::max(static_cast<double>(nanoseconds) / static_cast<double>(pixels), cost.nanosecondsPerPixel * Fading);
}

bool composedByBands(std::int64_t pixels, std::size_t rectangles, BandSharing sharing, const ComposingCost& cost)
{
    if (sharing == BandSharing::Never || pixels < SharedComposingPixels) return false;
    if (sharing == BandSharing::WhenLarge || cost.nanosecondsPerPixel == 0 || rectangles > MostRectanglesByCost)
        return true;
    return static_cast<double>(pixels) * cost.nanosecondsPerPixel > SlowComposingNanoseconds;
}
