// Composing: the damage under the sprites by row bands, then the sprites over it.
#include "platform/compositor/compose_damage.h"

#include <algorithm>

#include "imagery/band_pool.h"
#include "platform/compositor/row_bands.h"
#include "platform/compositor/sprite_copies.h"

namespace {

// Damage below this is composed on the calling thread alone: waking helpers
// costs more than they save.
constexpr std::int64_t SharedComposingPixels = 256 * 1024;

PixelBox boxOf(const DamageRect& rect) { return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}; }

// pixman scales and blits the premultiplied copy where that shows the same
// picture; turned sprites and sharp-edged scaled ones take the straight blend.
void drawOp(const Target& target, const SpriteOp& op, const PixelBox& box)
{
    const ComposedCopy* copy = &op.sprite->composed;
    const std::int32_t width = box.x1 - box.x0;
    const std::int32_t height = box.y1 - box.y0;
    const double* m = op.toSource;
    if (op.placement == Placement::Mapped && (!op.upright || !copy->filtersPremultiplied)) {
        const StraightImage straight{op.sprite->image.pixels.data(), copy->width, copy->height};
        blendMappedImage(straight, m, op.bilinear, box.x0, box.y0, box.x1, box.y1, target.pixels, target.pitchPixels);
        return;
    }
    pixman_image_t* image = premultipliedImage(*op.sprite);
    if (image == nullptr) return;
    if (op.placement == Placement::Exact) {
        pixman_image_set_transform(image, nullptr);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
        pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, target.image, box.x0 - op.x, box.y0 - op.y, 0, 0, box.x0,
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
    pixman_image_set_transform(image, &fixed);
    pixman_image_set_filter(image, op.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, target.image, box.x0 - originX, box.y0 - originY, 0, 0, box.x0,
                             box.y0, width, height);
}

// What lies under the frame's other sprites in a box: the pass through the
// backdrop and the sprite composed over it, or the pass alone.
void composeUnderSprites(const FrameLayers& layers, const PixelBox& box)
{
    if (box.empty()) return;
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
    showBackdrop(layers.backdrop, over, layers.pass, target, box);
}

struct UnderSpritesJob {
    const FrameLayers* layers = nullptr;
    const std::vector<DamageRect>* rects = nullptr;
};

void composeUnderSpritesBand(std::int32_t band, std::int32_t, void* context)
{
    const auto& job = *static_cast<const UnderSpritesJob*>(context);
    const std::int32_t y0 = band * BandRows;
    const std::int32_t y1 = y0 + BandRows;
    for (const DamageRect& rect : *job.rects) {
        if (rect.y >= y1 || rect.y + rect.height <= y0) continue;
        composeUnderSprites(*job.layers, intersect(boxOf(rect), {rect.x, y0, rect.x + rect.width, y1}));
    }
}

}  // namespace

std::int64_t composeDamage(const FrameLayers& layers, const std::vector<DamageRect>& rects)
{
    std::int64_t pixels = 0;
    for (const DamageRect& rect : rects) pixels += std::int64_t{rect.width} * rect.height;
    UnderSpritesJob job{&layers, &rects};
    const std::int32_t threads = pixels >= SharedComposingPixels ? composeThreads() : 1;
    runBands(bandCount(layers.target.height), threads, composeUnderSpritesBand, &job);
    const std::size_t firstOver = layers.heldByBackdrop > 0 ? layers.heldByBackdrop + 1 : 0;
    for (const DamageRect& rect : rects) {
        const PixelBox box = boxOf(rect);
        for (std::size_t i = firstOver; i < layers.ops.size(); ++i) {
            const SpriteOp& op = layers.ops[i];
            const PixelBox part = intersect(op.outline.bounds, box);
            if (!part.empty()) drawOp(layers.target, op, part);
        }
    }
    return pixels;
}
