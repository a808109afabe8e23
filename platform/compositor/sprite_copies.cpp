// Sprite copies: what is known of each image, its premultiplied copy, glyphs.
#include "platform/compositor/sprite_copies.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/compositor/compositor.h"
#include "platform/compositor/target.h"

namespace {

// A quarter of a level: straight and premultiplied filtering of a 2 x 2 block
// differ by at most (colour range x alpha range) / (4 x 255).
constexpr double MaxFilteringDisagreement = 0.25;

// Gives up the pixman image but leaves the pixels it was created over. The pointer is nulled so
// that a second call does nothing.
void releaseImage(ComposedCopy& copy)
{
    if (copy.premultipliedImage != nullptr) pixman_image_unref(static_cast<pixman_image_t*>(copy.premultipliedImage));
    copy.premultipliedImage = nullptr;
}

// The spread of one 8-bit channel over four texels, with `shift` choosing the byte: values 10, 40,
// 25 and 200 give 190.
std::uint32_t channelRange(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, int shift)
{
    const std::uint32_t values[4] = {(a >> shift) & 255u, (b >> shift) & 255u, (c >> shift) & 255u, (d >> shift) & 255u};
    return *std::max_element(values, values + 4) - *std::min_element(values, values + 4);
}

// Whether every 2 x 2 block of the image filters alike in both forms.
bool premultipliedFilteringAgrees(const SpriteImage& image)
{
    // The limit works out at 255: an alpha range of 1 passes with any colour range, while an alpha
    // range of 2 with a colour range of 128 gives 256 and fails. An image one texel wide or high
    // has no block to test and agrees.
    const double limit = MaxFilteringDisagreement * 4.0 * 255.0;
    for (std::int32_t y = 0; y + 1 < image.height; ++y) {
        const Color* top = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        const Color* bottom = top + image.width;
        for (std::int32_t x = 0; x + 1 < image.width; ++x) {
            const std::uint32_t alphaRange = channelRange(top[x], top[x + 1], bottom[x], bottom[x + 1], 24);
            // With equal alphas every product below is zero, so opaque areas skip the three colour
            // scans.
            if (alphaRange == 0) continue;
            for (int shift = 0; shift < 24; shift += 8)
                if (static_cast<double>(alphaRange) * channelRange(top[x], top[x + 1], bottom[x], bottom[x + 1], shift) > limit)
                    return false;
        }
    }
    return true;
}

// How far from the image's centre its visible texels reach (see ComposedCopy).
double contentRadius(const SpriteImage& image)
{
    // A sample one texel from a visible texel's centre can still take some of it.
    constexpr double FilterReach = 1.5;
    // Stays negative when no texel is visible, which tells an empty image apart from one whose
    // only texel lies at the centre (distance 0, radius 1.5).
    double farthestSquared = -1.0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const Color* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        // A row's farthest visible texel is its first or its last one.
        std::int32_t first = 0;
        while (first < image.width && alphaOf(row[first]) == 0) ++first;
        // Skipping a transparent row also guarantees that the backward scan below meets a visible
        // texel before it leaves the row.
        if (first == image.width) continue;
        std::int32_t last = image.width - 1;
        while (alphaOf(row[last]) == 0) --last;
        // Distances run between texel centres and the image's centre: in an image 4 high, row 0
        // lies at 0.5 - 2 = -1.5.
        const double dy = y + 0.5 - image.height / 2.0;
        for (const std::int32_t x : {first, last}) {
            const double dx = x + 0.5 - image.width / 2.0;
            farthestSquared = std::max(farthestSquared, dx * dx + dy * dy);
        }
    }
    return farthestSquared < 0.0 ? -1.0 : std::sqrt(farthestSquared) + FilterReach;
}

// At most one texel in this many coloured: the haze's specks, up to a few in
// a hundred; the glow is coloured nearly everywhere.
constexpr std::size_t TexelsPerColouredOne = 8;

bool mostlyGrey(const SpriteImage& image)
{
    std::size_t coloured = 0;
    for (const Color pixel : image.pixels) {
        const Color red = pixel & 255u;
        // Alpha is not looked at, so a transparent texel with unequal channels counts as coloured
        // too.
        coloured += ((pixel >> 8) & 255u) != red || ((pixel >> 16) & 255u) != red;
    }
    // The division rounds down: 100 texels allow 12 coloured ones, 7 allow none.
    return coloured <= image.pixels.size() / TexelsPerColouredOne;
}

}  // namespace

std::uint32_t premultiply(std::uint32_t straight)
{
    const std::uint32_t alpha = straight >> 24;
    std::uint32_t result = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        // Divides by 255 with rounding, using shifts only. Channel 200 at alpha 128 gives 25728,
        // then (25728 + 100) >> 8 = 100; 255 at alpha 255 stays 255.
        const std::uint32_t product = ((straight >> shift) & 255u) * alpha + 128;
        result |= ((product + (product >> 8)) >> 8) << shift;
    }
    return result;
}

// Brings only the size and the content radius up to date. The premultiplied pixels, filtering,
// greyness and colour shape each carry a revision of their own and are worked out when asked for.
// The result points into the sprite, and is null for an image without area.
ComposedCopy* refreshedCopy(Sprite& sprite, std::int64_t& refreshCount)
{
    const SpriteImage& image = sprite.image;
    if (image.width <= 0 || image.height <= 0) return nullptr;
    ComposedCopy* copy = &sprite.composed;
    if (copy->revision == sprite.revision && copy->width == image.width && copy->height == image.height) return copy;
    copy->width = image.width;
    copy->height = image.height;
    copy->contentRadius = contentRadius(image);
    copy->revision = sprite.revision;
    ++refreshCount;
    return copy;
}

pixman_image_t* premultipliedImage(Sprite& sprite)
{
    ComposedCopy& copy = sprite.composed;
    const SpriteImage& image = sprite.image;
    auto* existing = static_cast<pixman_image_t*>(copy.premultipliedImage);
    if (existing != nullptr && copy.premultipliedRevision == sprite.revision) return existing;
    const std::size_t pixelCount = static_cast<std::size_t>(image.width) * image.height;
    // A new revision of the same size rewrites the pixels under the existing image. The width is
    // compared as well as the count because 8 x 2 and 4 x 4 both hold 16 texels.
    if (existing == nullptr || copy.premultiplied.size() != pixelCount || pixman_image_get_width(existing) != image.width) {
        // Released before the vector is reassigned, which may move the storage the image points
        // to.
        releaseImage(copy);
        copy.premultiplied.assign(pixelCount, 0);
        copy.premultipliedImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                                           copy.premultiplied.data(), image.width * BytesPerPixel);
        // The revision is not stamped on failure, and the null image makes the next call try
        // again.
        if (copy.premultipliedImage == nullptr) return nullptr;
    }
    for (std::size_t i = 0; i < pixelCount; ++i) copy.premultiplied[i] = premultiply(toTargetPixel(image.pixels[i]));
    copy.premultipliedRevision = sprite.revision;
    return static_cast<pixman_image_t*>(copy.premultipliedImage);
}

void dropPremultipliedCopy(ComposedCopy& copy)
{
    releaseImage(copy);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<std::uint32_t>().swap(copy.premultiplied);
    copy.premultipliedRevision = 0;
}

// Scans the image at most once per revision and leaves the answer in `filtersPremultiplied`.
void refreshFiltering(Sprite& sprite)
{
    ComposedCopy& copy = sprite.composed;
    if (copy.filteringRevision == sprite.revision) return;
    copy.filtersPremultiplied = premultipliedFilteringAgrees(sprite.image);
    copy.filteringRevision = sprite.revision;
}

bool isMostlyGrey(Sprite& sprite)
{
    ComposedCopy& copy = sprite.composed;
    if (copy.greyRevision != sprite.revision) {
        copy.mostlyGrey = mostlyGrey(sprite.image);
        copy.greyRevision = sprite.revision;
    }
    return copy.mostlyGrey;
}

void refreshColourShape(Sprite& sprite)
{
    ComposedCopy& copy = sprite.composed;
    if (copy.shapeRevision == sprite.revision) return;
    const ColourShape shape = colourShapeOf(sprite.image.pixels.data(), sprite.image.pixels.size());
    std::copy(std::begin(shape.sameAs), std::end(shape.sameAs), copy.colourSameAs);
    copy.shapeRevision = sprite.revision;
}

// Never computes anything: unless refreshColourShape has run for the sprite's current revision,
// the caller gets a default shape rather than a stale one.
ColourShape knownColourShape(const Sprite& sprite)
{
    ColourShape shape;
    if (sprite.composed.shapeRevision == sprite.revision)
        std::copy(std::begin(sprite.composed.colourSameAs), std::end(sprite.composed.colourSameAs), shape.sameAs);
    return shape;
}

void forgetComposedSprite(Sprite& sprite)
{
    // Must come before the reset, which overwrites the pointer needed to release the image.
    releaseImage(sprite.composed);
    sprite.composed = ComposedCopy{};
}

// Copies and premultiplies the pixels, so the source is not needed afterwards. The caller owns the
// result and hands it to deleteComposedGlyphs.
ComposedGlyphs* makeComposedGlyphs(const void* argbPixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height)
{
    if (argbPixels == nullptr || width <= 0 || height <= 0) return nullptr;
    static std::uint64_t glyphsMade = 0;
    auto* glyphs = new ComposedGlyphs;
    // drawPassGlyphs mixes this number into the tile hashes, so new glyphs allocated at a freed
    // address still count as a change.
    glyphs->serial = ++glyphsMade;
    glyphs->width = width;
    glyphs->height = height;
    glyphs->pixels.resize(static_cast<std::size_t>(width) * height);
    const auto* bytes = static_cast<const unsigned char*>(argbPixels);
    for (std::int32_t y = 0; y < height; ++y) {
        // Source rows are found by their pitch in bytes, which may include padding: with width 5
        // and pitch 32, row 1 starts at byte 32, not 20. The copy is packed.
        const auto* source = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::size_t>(y) * pitchBytes);
        std::uint32_t* row = glyphs->pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) row[x] = premultiply(source[x]);
    }
    // The image uses the vector's storage directly, so `pixels` must not be resized while it
    // lives.
    glyphs->image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, glyphs->pixels.data(), width * BytesPerPixel);
    if (glyphs->image == nullptr) {
        delete glyphs;
        return nullptr;
    }
    return glyphs;
}

// Needs non-null glyphs. A screen pass may still have them in its log by pointer, so
// releasePassGlyphs has to run first.
void deleteComposedGlyphs(ComposedGlyphs* glyphs)
{
    pixman_image_unref(glyphs->image);
    delete glyphs;
}
