// The CPU screen: frames composed with pixman, redrawn only where they changed.
#include "platform/compositor/compositor.h"

#include <pixman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <sched.h>

#include "imagery/band_pool.h"
#include "platform/compositor/mapped_blend.h"
#include "platform/internal/sprite_store.h"

namespace {

// Damage is kept per tile of TileSide x TileSide pixels: a changed star costs
// one small tile, a moved planet the tiles of its old and new square.
constexpr std::int32_t TileSide = 16;
constexpr std::size_t ReservedSpriteOps = 64;
constexpr std::uint32_t OpaqueBits = 0xFF000000u;
constexpr double FullTurnDegrees = 360.0;
constexpr double DegreesPerRadian = 57.29577951308232;
constexpr std::int32_t BytesPerPixel = 4;
// A quarter of a level: straight and premultiplied filtering of a 2 x 2 block
// differ by at most (colour range x alpha range) / (4 x 255).
constexpr double MaxFilteringDisagreement = 0.25;
// A tile hash that no content is taken to have.
constexpr std::uint64_t UnknownTileHash = 0x5EED5EED5EED5EEDull;

// Half-open box of pixels [x0, x1) x [y0, y1).
struct PixelBox {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool operator==(const PixelBox&) const = default;
};

PixelBox intersect(const PixelBox& a, const PixelBox& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// The screen pass: pixels of the screen's size and pixman's view of them.
struct Layer {
    std::vector<std::uint32_t> pixels;
    pixman_image_t* image = nullptr;
};

using SpriteCopy = ComposedCopy;

// How a sprite lands: pixel for pixel at an integer position, or mapped
// through an affine transform with filtering.
enum class Placement : std::uint8_t { Exact, Mapped };

struct SpriteOp {
    Sprite* sprite = nullptr;
    std::uint64_t revision = 0;
    Placement placement = Placement::Exact;
    bool bilinear = false;
    bool upright = false;  // an upright rectangle: `bounds` are exactly the pixels it covers
    std::int32_t x = 0;     // Exact: top-left
    std::int32_t y = 0;
    // Mapped: source point of a screen point, u = a X + b Y + c, v = d X + e Y + f.
    double toSource[6] = {};
    PixelBox bounds;  // screen pixels it may touch, clipped to the screen
    // Turned or skewed: the screen quadrilateral (convex), so damage follows
    // its outline instead of its bounding box.
    bool quad = false;
    double quadX[4] = {};
    double quadY[4] = {};
    // A turned sprite's visible texels lie in this screen circle, which bounds
    // its damage further (a turning disc damages no corners of its square).
    double circleX = 0.0;
    double circleY = 0.0;
    double circleRadius = HUGE_VAL;
    bool operator==(const SpriteOp&) const = default;
};

struct Compositor {
    bool active = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t tilesX = 0;
    std::int32_t tilesY = 0;
    pixman_image_t* target = nullptr;
    std::uint32_t* targetPixels = nullptr;
    std::int32_t targetPitchPixels = 0;

    // The screen pass; the tiles this frame and the last one wrote, a hash of
    // what this frame drew into each tile (the drawing calls, in order: the
    // same calls give the same pixels), and that hash as last composed, to
    // tell which changed without reading the pixels.
    Layer pass;
    std::vector<std::uint8_t> footprint;
    std::vector<std::uint8_t> previousFootprint;
    std::vector<std::uint64_t> passHashes;
    std::vector<std::uint64_t> tileHashes;
    Color passClear = 0;
    bool frameOpen = false;
    Color clearColor = 0;

    std::vector<BackdropPixel> backdrop;
    std::vector<ColourBackdropPixel> colouredBackdrop;  // indexed by the coloured pixels of `backdrop`
    std::vector<SpriteOp> backdropOps;
    std::int32_t previousBackdropCount = 0;

    std::vector<SpriteOp> ops;
    std::vector<SpriteOp> previousOps;
    bool bilinear = false;

    std::vector<std::uint8_t> damage;
    bool everythingDamaged = true;
    std::vector<DamageRect> rects;
    std::vector<std::int32_t> openRects;
    std::vector<std::int32_t> nextOpenRects;

    std::int64_t composedPixels = 0;
    std::int64_t backdropBuilds = 0;
    std::int64_t spriteRefreshes = 0;
};

Compositor compositor;
CompositorChecks checks;

std::uint32_t toTargetPixel(Color color)
{
    // Colour layout has red low; the target has blue low.
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

bool allocateLayer(Layer& layer, pixman_format_code_t format)
{
    layer.pixels.assign(static_cast<std::size_t>(compositor.width) * compositor.height, 0);
    layer.image = pixman_image_create_bits(format, compositor.width, compositor.height, layer.pixels.data(),
                                           compositor.width * BytesPerPixel);
    return layer.image != nullptr;
}

void freeLayer(Layer& layer)
{
    if (layer.image != nullptr) pixman_image_unref(layer.image);
    layer = Layer{};
}

std::uint32_t* passPixels() { return compositor.pass.pixels.data(); }

// One more drawing call in a tile's hash.
std::uint64_t mixedHash(std::uint64_t hash, std::uint64_t value)
{
    constexpr std::uint64_t Multiplier = 0x9E3779B97F4A7C15ull;
    hash = (hash ^ value) * Multiplier;
    return hash ^ (hash >> 29);
}

void markTiles(std::vector<std::uint8_t>& tiles, const PixelBox& box)
{
    if (box.empty()) return;
    // Boxes are clipped to the screen, so the divisions never meet a negative.
    const std::int32_t tx0 = box.x0 / TileSide;
    const std::int32_t ty0 = box.y0 / TileSide;
    const std::int32_t tx1 = (box.x1 - 1) / TileSide;
    const std::int32_t ty1 = (box.y1 - 1) / TileSide;
    for (std::int32_t ty = ty0; ty <= ty1; ++ty)
        std::memset(tiles.data() + static_cast<std::size_t>(ty) * compositor.tilesX + tx0, 1,
                    static_cast<std::size_t>(tx1 - tx0 + 1));
}

PixelBox screenBox() { return {0, 0, compositor.width, compositor.height}; }

// Tiles that a convex quadrilateral touches, tile row by tile row: its extent
// inside each band comes from the corners in the band and the crossings of its
// edges with the band's top and bottom.
void markQuadTiles(std::vector<std::uint8_t>& tiles, const double quadX[4], const double quadY[4], const PixelBox& bounds,
                   double circleX, double circleY, double circleRadius)
{
    if (bounds.empty()) return;
    for (std::int32_t ty = bounds.y0 / TileSide; ty <= (bounds.y1 - 1) / TileSide; ++ty) {
        const double bandTop = ty * TileSide;
        const double bandBottom = bandTop + TileSide;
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
                if (edgeY < low || edgeY > high || high == low) continue;
                take(quadX[i] + (quadX[j] - quadX[i]) * (edgeY - quadY[i]) / (quadY[j] - quadY[i]));
            }
        }
        // Within the circle too: its extent at the band's row nearest the centre.
        if (circleRadius != HUGE_VAL) {
            const double rows = circleY < bandTop ? bandTop - circleY : (circleY > bandBottom ? circleY - bandBottom : 0.0);
            if (rows >= circleRadius) continue;
            const double half = std::sqrt(circleRadius * circleRadius - rows * rows);
            left = std::max(left, circleX - half);
            right = std::min(right, circleX + half);
        }
        if (left > right) continue;
        const PixelBox band = intersect({static_cast<std::int32_t>(std::floor(left)), static_cast<std::int32_t>(bandTop),
                                         static_cast<std::int32_t>(std::ceil(right)) + 1, static_cast<std::int32_t>(bandBottom)},
                                        bounds);
        markTiles(tiles, band);
    }
}

PixelBox tileBox(std::int32_t tx, std::int32_t ty)
{
    return intersect({tx * TileSide, ty * TileSide, (tx + 1) * TileSide, (ty + 1) * TileSide}, screenBox());
}

void fillBox(std::uint32_t* pixels, const PixelBox& box, std::uint32_t value)
{
    for (std::int32_t y = box.y0; y < box.y1; ++y) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * compositor.width;
        std::fill(row + box.x0, row + box.x1, value);
    }
}

// Makes the pass hold only `color` again: it holds the last frame's pass, so
// only the tiles that frame wrote need clearing (their hashes keep what was
// composed). A clear that restarts a frame also clears this frame's tiles.
void preparePass(Color color)
{
    const std::uint32_t value = toTargetPixel(color) | OpaqueBits;
    std::vector<std::uint8_t>& footprint = compositor.footprint;
    if (!compositor.frameOpen) compositor.previousFootprint.swap(footprint);
    else
        for (std::size_t tile = 0; tile < footprint.size(); ++tile) compositor.previousFootprint[tile] |= footprint[tile];
    if (compositor.passClear != color) {
        fillBox(passPixels(), screenBox(), value);
        compositor.passClear = color;
        compositor.everythingDamaged = true;
    } else {
        const std::vector<std::uint8_t>& written = compositor.previousFootprint;
        for (std::int32_t ty = 0; ty < compositor.tilesY; ++ty)
            for (std::int32_t tx = 0; tx < compositor.tilesX; ++tx)
                if (written[static_cast<std::size_t>(ty) * compositor.tilesX + tx] != 0)
                    fillBox(passPixels(), tileBox(tx, ty), value);
    }
    std::fill(footprint.begin(), footprint.end(), std::uint8_t{0});
    std::fill(compositor.passHashes.begin(), compositor.passHashes.end(), std::uint64_t{0});
    compositor.clearColor = color;
    compositor.ops.clear();
    compositor.frameOpen = true;
}

void openFrame()
{
    if (!compositor.frameOpen) preparePass(compositor.clearColor);
}

void releaseCopy(SpriteCopy& copy)
{
    if (copy.premultipliedImage != nullptr) pixman_image_unref(static_cast<pixman_image_t*>(copy.premultipliedImage));
    copy.premultipliedImage = nullptr;
}

std::uint32_t premultiply(std::uint32_t straight)
{
    const std::uint32_t alpha = straight >> 24;
    std::uint32_t result = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t product = ((straight >> shift) & 255u) * alpha + 128;
        result |= ((product + (product >> 8)) >> 8) << shift;
    }
    return result;
}

std::uint32_t channelRange(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, int shift)
{
    const std::uint32_t values[4] = {(a >> shift) & 255u, (b >> shift) & 255u, (c >> shift) & 255u, (d >> shift) & 255u};
    return *std::max_element(values, values + 4) - *std::min_element(values, values + 4);
}

// Whether every 2 x 2 block of the image filters alike in both forms.
bool premultipliedFilteringAgrees(const SpriteImage& image)
{
    const double limit = MaxFilteringDisagreement * 4.0 * 255.0;
    for (std::int32_t y = 0; y + 1 < image.height; ++y) {
        const Color* top = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        const Color* bottom = top + image.width;
        for (std::int32_t x = 0; x + 1 < image.width; ++x) {
            const std::uint32_t alphaRange = channelRange(top[x], top[x + 1], bottom[x], bottom[x + 1], 24);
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
    double farthestSquared = -1.0;
    for (std::int32_t y = 0; y < image.height; ++y) {
        const Color* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        const double dy = y + 0.5 - image.height / 2.0;
        for (std::int32_t x = 0; x < image.width; ++x) {
            if (alphaOf(row[x]) == 0) continue;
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
        coloured += ((pixel >> 8) & 255u) != red || ((pixel >> 16) & 255u) != red;
    }
    return coloured <= image.pixels.size() / TexelsPerColouredOne;
}

// What the compositor keeps of the sprite, up to date with its image; null
// when the image has no pixels.
SpriteCopy* refreshedCopy(Sprite& sprite)
{
    const SpriteImage& image = sprite.image;
    if (image.width <= 0 || image.height <= 0) return nullptr;
    SpriteCopy* copy = &sprite.composed;
    if (copy->revision == sprite.revision && copy->width == image.width && copy->height == image.height) return copy;
    copy->width = image.width;
    copy->height = image.height;
    copy->filtersPremultiplied = premultipliedFilteringAgrees(image);
    copy->contentRadius = contentRadius(image);
    copy->revision = sprite.revision;
    ++compositor.spriteRefreshes;
    return copy;
}

// The premultiplied copy of the sprite's current image, for pixman.
pixman_image_t* premultipliedImage(SpriteCopy& copy, const Sprite& sprite)
{
    const SpriteImage& image = sprite.image;
    auto* existing = static_cast<pixman_image_t*>(copy.premultipliedImage);
    if (existing != nullptr && copy.premultipliedRevision == sprite.revision) return existing;
    const std::size_t pixelCount = static_cast<std::size_t>(image.width) * image.height;
    if (existing == nullptr || copy.premultiplied.size() != pixelCount || pixman_image_get_width(existing) != image.width) {
        releaseCopy(copy);
        copy.premultiplied.assign(pixelCount, 0);
        copy.premultipliedImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, image.width, image.height,
                                                           copy.premultiplied.data(), image.width * BytesPerPixel);
        if (copy.premultipliedImage == nullptr) return nullptr;
    }
    for (std::size_t i = 0; i < pixelCount; ++i) copy.premultiplied[i] = premultiply(toTargetPixel(image.pixels[i]));
    copy.premultipliedRevision = sprite.revision;
    return static_cast<pixman_image_t*>(copy.premultipliedImage);
}

// A drawing call over `box`, standing for its pixels by `call` (what it drew
// and where), in the footprint and the hash of every tile it touches.
void markPass(const PixelBox& drawn, std::uint64_t call)
{
    const PixelBox box = intersect(drawn, screenBox());
    if (box.empty()) return;
    markTiles(compositor.footprint, box);
    for (std::int32_t ty = box.y0 / TileSide; ty <= (box.y1 - 1) / TileSide; ++ty)
        for (std::int32_t tx = box.x0 / TileSide; tx <= (box.x1 - 1) / TileSide; ++tx) {
            std::uint64_t& hash = compositor.passHashes[static_cast<std::size_t>(ty) * compositor.tilesX + tx];
            hash = mixedHash(hash, call);
        }
}

std::uint64_t boxCall(const PixelBox& box)
{
    constexpr int Field = 16;
    const auto field = [](std::int32_t value, int index) {
        return (static_cast<std::uint64_t>(value) & 0xFFFFu) << (Field * index);
    };
    return field(box.x0, 0) | field(box.y0, 1) | field(box.x1, 2) | field(box.y1, 3);
}

void recordOp(SpriteOp& op)
{
    op.bounds = intersect(op.bounds, screenBox());
    if (op.bounds.empty()) return;
    op.bilinear = compositor.bilinear;
    compositor.ops.push_back(op);
}

// Pixels whose centres fall inside [left, right) along one axis.
std::int32_t firstCoveredPixel(double edge) { return static_cast<std::int32_t>(std::ceil(edge - 0.5)); }

// Clamps a bound so that boxes far off screen stay in int32.
double clampedCoordinate(double value)
{
    constexpr double Limit = 1 << 24;
    return std::clamp(value, -Limit, Limit);
}

void recordUpright(Sprite& sprite, double left, double top, double right, double bottom)
{
    const SpriteImage& image = sprite.image;
    SpriteOp op;
    op.sprite = &sprite;
    op.revision = sprite.revision;
    op.placement = Placement::Mapped;
    op.upright = true;
    const double scaleX = image.width / (right - left);
    const double scaleY = image.height / (bottom - top);
    op.toSource[0] = scaleX;
    op.toSource[2] = -left * scaleX;
    op.toSource[4] = scaleY;
    op.toSource[5] = -top * scaleY;
    op.bounds = {firstCoveredPixel(clampedCoordinate(left)), firstCoveredPixel(clampedCoordinate(top)),
                 firstCoveredPixel(clampedCoordinate(right)), firstCoveredPixel(clampedCoordinate(bottom))};
    // Its visible texels lie in a circle (the glow's disc): damage follows
    // the circle's tiles, not the whole square, when the zoom moves it.
    const double content = sprite.composed.contentRadius;
    if (content >= 0.0) {
        op.quad = true;
        const double cornersX[4] = {left, right, right, left};
        const double cornersY[4] = {top, top, bottom, bottom};
        std::copy(cornersX, cornersX + 4, op.quadX);
        std::copy(cornersY, cornersY + 4, op.quadY);
        op.circleX = (left + right) / 2.0;
        op.circleY = (top + bottom) / 2.0;
        op.circleRadius = content * std::max(1.0 / scaleX, 1.0 / scaleY) + 1.0;
    }
    recordOp(op);
}

void recordExact(Sprite& sprite, std::int32_t x, std::int32_t y)
{
    SpriteOp op;
    op.sprite = &sprite;
    op.revision = sprite.revision;
    op.placement = Placement::Exact;
    op.x = x;
    op.y = y;
    const std::int64_t right = std::int64_t{x} + sprite.image.width;
    const std::int64_t bottom = std::int64_t{y} + sprite.image.height;
    op.bounds = {x, y, static_cast<std::int32_t>(std::min<std::int64_t>(right, compositor.width)),
                 static_cast<std::int32_t>(std::min<std::int64_t>(bottom, compositor.height))};
    recordOp(op);
}

// A general affine placement: `toSource` maps screen points into the image;
// the box bounds the screen points `corners` span.
void recordMapped(Sprite& sprite, const double toSource[6], const double cornersX[4], const double cornersY[4],
                  double circleX = 0.0, double circleY = 0.0, double circleRadius = HUGE_VAL)
{
    SpriteOp op;
    op.sprite = &sprite;
    op.revision = sprite.revision;
    op.placement = Placement::Mapped;
    op.upright = false;
    op.quad = true;
    op.circleX = circleX;
    op.circleY = circleY;
    op.circleRadius = circleRadius;
    std::copy(toSource, toSource + 6, op.toSource);
    std::copy(cornersX, cornersX + 4, op.quadX);
    std::copy(cornersY, cornersY + 4, op.quadY);
    const double minX = *std::min_element(cornersX, cornersX + 4);
    const double maxX = *std::max_element(cornersX, cornersX + 4);
    const double minY = *std::min_element(cornersY, cornersY + 4);
    const double maxY = *std::max_element(cornersY, cornersY + 4);
    op.bounds = {static_cast<std::int32_t>(std::floor(clampedCoordinate(minX))),
                 static_cast<std::int32_t>(std::floor(clampedCoordinate(minY))),
                 static_cast<std::int32_t>(std::ceil(clampedCoordinate(maxX))),
                 static_cast<std::int32_t>(std::ceil(clampedCoordinate(maxY)))};
    recordOp(op);
}

// pixman scales and blits the premultiplied copy where that shows the same
// picture; turned sprites and sharp-edged scaled ones take the straight blend.
void markOpTiles(std::vector<std::uint8_t>& tiles, const SpriteOp& op)
{
    if (op.quad)
        markQuadTiles(tiles, op.quadX, op.quadY, op.bounds, op.circleX, op.circleY, op.circleRadius);
    else
        markTiles(tiles, op.bounds);
}

void drawOp(const SpriteOp& op, const PixelBox& box)
{
    const SpriteCopy* copy = &op.sprite->composed;
    const std::int32_t width = box.x1 - box.x0;
    const std::int32_t height = box.y1 - box.y0;
    const double* m = op.toSource;
    if (op.placement == Placement::Mapped && (!op.upright || !copy->filtersPremultiplied)) {
        const StraightImage straight{op.sprite->image.pixels.data(), copy->width, copy->height};
        blendMappedImage(straight, m, op.bilinear, box.x0, box.y0, box.x1, box.y1, compositor.targetPixels,
                         compositor.targetPitchPixels);
        return;
    }
    pixman_image_t* image = premultipliedImage(op.sprite->composed, *op.sprite);
    if (image == nullptr) return;
    if (op.placement == Placement::Exact) {
        pixman_image_set_transform(image, nullptr);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
        pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, compositor.target, box.x0 - op.x, box.y0 - op.y, 0, 0,
                                 box.x0, box.y0, width, height);
        return;
    }
    // pixman asks the transform for the source point of (i + 0.5, j + 0.5)
    // counted from the sprite's own corner on screen: small fixed-point terms,
    // and the same sample points however the screen is split into boxes.
    const std::int32_t originX = op.bounds.x0;
    const std::int32_t originY = op.bounds.y0;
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
    pixman_image_composite32(PIXMAN_OP_OVER, image, nullptr, compositor.target, box.x0 - originX, box.y0 - originY, 0, 0,
                             box.x0, box.y0, width, height);
}


// Pixel for pixel is the mapping that moves by whole pixels.
struct OpMapping {
    double toSource[6] = {};
    bool bilinear = false;
};

OpMapping mappingOf(const SpriteOp& op)
{
    OpMapping mapping;
    if (op.placement == Placement::Mapped) {
        std::copy(op.toSource, op.toSource + 6, mapping.toSource);
        mapping.bilinear = op.bilinear;
        return mapping;
    }
    const double exact[6] = {1.0, 0.0, -static_cast<double>(op.x), 0.0, 1.0, -static_cast<double>(op.y)};
    std::copy(exact, exact + 6, mapping.toSource);
    return mapping;
}

StraightImage straightImageOf(const SpriteOp& op)
{
    return {op.sprite->image.pixels.data(), op.sprite->image.width, op.sprite->image.height};
}

// Adds an op's rows y0..y1 to backdrop rows held in full (`rows` starts at y0).
void accumulateOp(const SpriteOp& op, std::int32_t y0, std::int32_t y1, ColourBackdropPixel* rows)
{
    const OpMapping mapping = mappingOf(op);
    const std::int32_t top = std::max(op.bounds.y0, y0);
    const std::int32_t bottom = std::min(op.bounds.y1, y1);
    if (top >= bottom) return;
    accumulateMappedImage(straightImageOf(op), mapping.toSource, mapping.bilinear, op.bounds.x0, top, op.bounds.x1,
                          bottom, rows, y0, compositor.width);
}

// Helper threads share the rows of large jobs (the backdrop, a frame's
// damage when the zoom moves the glow): a few, on the processors this
// process may run on, with the caller as one of them.
constexpr std::int32_t MaxComposeThreads = 4;
// Rows a thread takes at a time: enough that a band costs far more than
// handing it out, few enough to even out a preempted thread.
constexpr std::int32_t BandRows = 32;

std::int32_t composeThreads()
{
    static const std::int32_t threads = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int processors = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        return std::clamp(processors, 1, MaxComposeThreads);
    }();
    return threads;
}

std::int32_t bandCount(std::int32_t rows) { return (rows + BandRows - 1) / BandRows; }

// A coloured backdrop pixel found while building, before it has its index.
struct ColouredPixel {
    std::size_t at = 0;
    ColourBackdropPixel layers;
};

struct BackdropBuild {
    std::vector<ColourBackdropPixel> rows[MaxBandWorkers];  // per worker: one band in full
    std::vector<std::vector<ColouredPixel>> coloured;       // per band
};

void buildBackdropBand(std::int32_t band, std::int32_t worker, void* context)
{
    auto& build = *static_cast<BackdropBuild*>(context);
    const std::int32_t y0 = band * BandRows;
    const std::int32_t y1 = std::min(y0 + BandRows, compositor.height);
    std::vector<ColourBackdropPixel>& rows = build.rows[worker];
    rows.assign(static_cast<std::size_t>(y1 - y0) * compositor.width, ColourBackdropPixel{0, 0, 0, BackdropKeepAll});
    for (const SpriteOp& op : compositor.backdropOps) accumulateOp(op, y0, y1, rows.data());
    const std::size_t start = static_cast<std::size_t>(y0) * compositor.width;
    std::vector<ColouredPixel>& coloured = build.coloured[static_cast<std::size_t>(band)];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ColourBackdropPixel& full = rows[i];
        if (full.red == full.green && full.green == full.blue)
            compositor.backdrop[start + i] = {full.red, full.keep};
        else
            coloured.push_back({start + i, full});
    }
}

// The backdrop from the sprites it holds, by row bands. Rows are independent
// and each samples the same points however the rows are split.
void buildBackdrop()
{
    BackdropBuild build;
    const std::int32_t bands = bandCount(compositor.height);
    build.coloured.resize(static_cast<std::size_t>(bands));
    runBands(bands, composeThreads(), buildBackdropBand, &build);
    compositor.colouredBackdrop.clear();
    for (const std::vector<ColouredPixel>& band : build.coloured)
        for (const ColouredPixel& pixel : band) {
            const std::size_t index = compositor.colouredBackdrop.size();
            compositor.colouredBackdrop.push_back(pixel.layers);
            compositor.backdrop[pixel.at] = {static_cast<std::uint16_t>(index & 0xFFFFu),
                                             static_cast<std::uint16_t>(ColouredBackdrop | (index >> 16))};
        }
}

BackdropView backdropView()
{
    return {compositor.backdrop.data(), compositor.width, compositor.colouredBackdrop.data()};
}

// Worked out once per image revision, and only for sprites that may go into
// the backdrop (the sun, which changes every other frame, never does).
bool isMostlyGrey(Sprite& sprite)
{
    ComposedCopy& copy = sprite.composed;
    if (copy.greyRevision != sprite.revision) {
        copy.mostlyGrey = mostlyGrey(sprite.image);
        copy.greyRevision = sprite.revision;
    }
    return copy.mostlyGrey;
}

// Leading sprites that are mostly grey (the haze: the glow, which follows
// the zoom, is not) and stayed as they were since the last frame, or cover
// the whole screen (the haze, from the first frame that shows it, so it is
// never drawn any other way).
std::size_t stableGreyPrefix(const std::vector<SpriteOp>& a, const std::vector<SpriteOp>& b)
{
    std::size_t length = 0;
    while (length < a.size() && isMostlyGrey(*a[length].sprite) &&
           ((length < b.size() && a[length] == b[length]) || a[length].bounds == screenBox()))
        ++length;
    return length;
}

// Keeps the backdrop while the frame starts with its sprites; rebuilds it from
// the grey sprites that stayed as they were since the last frame otherwise,
// or when more of them did. Returns the number of leading sprites it holds.
// The first sprite after them (the glow over the haze) is composed over it
// where damaged, in the same precision, so the backdrop never follows the zoom.
std::size_t settleBackdrop()
{
    std::vector<SpriteOp>& ops = compositor.ops;
    const std::size_t held = compositor.backdropOps.size();
    const bool stillHeld =
        ops.size() >= held && std::equal(compositor.backdropOps.begin(), compositor.backdropOps.end(), ops.begin());
    const std::size_t stable = checks.withoutBackdrop ? 0 : stableGreyPrefix(ops, compositor.previousOps);
    if (stillHeld && stable <= held) return held;

    compositor.backdropOps.assign(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(stable));
    buildBackdrop();
    // Held in the backdrop, a sprite is not drawn by pixman: its premultiplied
    // copy (the haze's is screen-sized / 4) is made again if it ever is.
    for (const SpriteOp& op : compositor.backdropOps) {
        releaseCopy(op.sprite->composed);
        std::vector<std::uint32_t>().swap(op.sprite->composed.premultiplied);
        op.sprite->composed.premultipliedRevision = 0;
    }
    ++compositor.backdropBuilds;
    compositor.everythingDamaged = true;
    return stable;
}

void markDamage(std::size_t backdropCount)
{
    std::vector<std::uint8_t>& damage = compositor.damage;
    std::vector<std::uint64_t>& hashes = compositor.tileHashes;
    // Tiles outside both footprints hold the clear colour now and held it when
    // last composed, unless everything is composed afresh: then their hashes
    // are forgotten, so that the next change there is never taken for none.
    if (compositor.everythingDamaged) std::fill(hashes.begin(), hashes.end(), UnknownTileHash);
    std::fill(damage.begin(), damage.end(), std::uint8_t{0});
    const std::vector<std::uint8_t>& now = compositor.footprint;
    const std::vector<std::uint8_t>& before = compositor.previousFootprint;
    for (std::int32_t ty = 0; ty < compositor.tilesY; ++ty)
        for (std::int32_t tx = 0; tx < compositor.tilesX; ++tx) {
            const std::size_t tile = static_cast<std::size_t>(ty) * compositor.tilesX + tx;
            if ((now[tile] | before[tile]) == 0) continue;
            const std::uint64_t hash = compositor.passHashes[tile];
            if (hash != hashes[tile]) damage[tile] = 1;
            hashes[tile] = hash;
        }
    if (compositor.everythingDamaged) {
        std::fill(damage.begin(), damage.end(), std::uint8_t{1});
        return;
    }
    const std::vector<SpriteOp>& ops = compositor.ops;
    const std::vector<SpriteOp>& previous = compositor.previousOps;
    const std::size_t previousStart = static_cast<std::size_t>(compositor.previousBackdropCount);
    const std::size_t count = std::max(ops.size() - backdropCount, previous.size() - previousStart);
    for (std::size_t i = 0; i < count; ++i) {
        const SpriteOp* newer = backdropCount + i < ops.size() ? &ops[backdropCount + i] : nullptr;
        const SpriteOp* older = previousStart + i < previous.size() ? &previous[previousStart + i] : nullptr;
        if (newer != nullptr && older != nullptr && *newer == *older) continue;
        if (newer != nullptr) markOpTiles(damage, *newer);
        if (older != nullptr) markOpTiles(damage, *older);
    }
}

// Runs of damaged tiles per tile row, merged downward while a run below has
// the same columns.
void collectRects()
{
    std::vector<DamageRect>& rects = compositor.rects;
    rects.clear();
    compositor.openRects.clear();
    for (std::int32_t ty = 0; ty < compositor.tilesY; ++ty) {
        compositor.nextOpenRects.clear();
        const std::uint8_t* row = compositor.damage.data() + static_cast<std::size_t>(ty) * compositor.tilesX;
        const std::int32_t top = ty * TileSide;
        const std::int32_t rowHeight = std::min(TileSide, compositor.height - top);
        std::size_t open = 0;
        for (std::int32_t tx = 0; tx < compositor.tilesX;) {
            if (row[tx] == 0) {
                ++tx;
                continue;
            }
            const std::int32_t first = tx;
            while (tx < compositor.tilesX && row[tx] != 0) ++tx;
            const std::int32_t left = first * TileSide;
            const std::int32_t width = std::min(tx * TileSide, compositor.width) - left;
            while (open < compositor.openRects.size() && rects[compositor.openRects[open]].x < left) ++open;
            if (open < compositor.openRects.size() && rects[compositor.openRects[open]].x == left &&
                rects[compositor.openRects[open]].width == width) {
                rects[compositor.openRects[open]].height += rowHeight;
                compositor.nextOpenRects.push_back(compositor.openRects[open]);
                ++open;
            } else {
                compositor.nextOpenRects.push_back(static_cast<std::int32_t>(rects.size()));
                rects.push_back({left, top, width, rowHeight});
            }
        }
        compositor.openRects.swap(compositor.nextOpenRects);
    }
}

// What lies under the frame's other sprites in a box: the pass through the
// backdrop and the sprite composed over it, or the pass alone.
void composeUnderSprites(const PixelBox& box, std::size_t backdropCount)
{
    if (box.empty()) return;
    if (backdropCount == 0) {
        for (std::int32_t y = box.y0; y < box.y1; ++y)
            std::copy(passPixels() + static_cast<std::size_t>(y) * compositor.width + box.x0,
                      passPixels() + static_cast<std::size_t>(y) * compositor.width + box.x1,
                      compositor.targetPixels + static_cast<std::size_t>(y) * compositor.targetPitchPixels + box.x0);
        return;
    }
    const auto alone = [&](const PixelBox& strip) {
        if (!strip.empty())
            applyBackdrop(backdropView(), passPixels(), compositor.width, strip.x0, strip.y0, strip.x1, strip.y1,
                          compositor.targetPixels, compositor.targetPitchPixels);
    };
    const PixelBox part = backdropCount < compositor.ops.size() ? intersect(compositor.ops[backdropCount].bounds, box) : PixelBox{};
    if (part.empty()) {
        alone(box);
        return;
    }
    // Round the sprite's part of the box, the backdrop alone; in it, both.
    alone({box.x0, box.y0, box.x1, part.y0});
    alone({box.x0, part.y1, box.x1, box.y1});
    alone({box.x0, part.y0, part.x0, part.y1});
    alone({part.x1, part.y0, box.x1, part.y1});
    const SpriteOp& over = compositor.ops[backdropCount];
    const OpMapping mapping = mappingOf(over);
    applyBackdropWithImage(backdropView(), straightImageOf(over), mapping.toSource, mapping.bilinear, passPixels(), compositor.width, part.x0, part.y0, part.x1, part.y1,
                           compositor.targetPixels, compositor.targetPitchPixels);
}

struct UnderSpritesJob {
    std::size_t backdropCount = 0;
};

void composeUnderSpritesBand(std::int32_t band, std::int32_t, void* context)
{
    const auto& job = *static_cast<const UnderSpritesJob*>(context);
    const std::int32_t y0 = band * BandRows;
    const std::int32_t y1 = y0 + BandRows;
    for (const DamageRect& rect : compositor.rects) {
        if (rect.y >= y1 || rect.y + rect.height <= y0) continue;
        composeUnderSprites(intersect({rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}, {rect.x, y0, rect.x + rect.width, y1}),
                            job.backdropCount);
    }
}

// Damage below this is composed on the calling thread alone: waking helpers
// costs more than they save.
constexpr std::int64_t SharedComposingPixels = 256 * 1024;

// The damage of the frame: first what lies under the sprites (the bulk of a
// large damage: haze, glow, the pass), by row bands when there is enough of
// it, then the other sprites over it, rectangle by rectangle. Rectangles do
// not overlap, so the order of the two steps changes no pixel.
void composeDamage(std::size_t backdropCount)
{
    std::int64_t pixels = 0;
    for (const DamageRect& rect : compositor.rects) pixels += std::int64_t{rect.width} * rect.height;
    compositor.composedPixels = pixels;
    UnderSpritesJob job{backdropCount};
    const std::int32_t threads = pixels >= SharedComposingPixels ? composeThreads() : 1;
    runBands(bandCount(compositor.height), threads, composeUnderSpritesBand, &job);
    const std::size_t firstOver = backdropCount > 0 ? backdropCount + 1 : 0;
    for (const DamageRect& rect : compositor.rects) {
        const PixelBox box{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
        for (std::size_t i = firstOver; i < compositor.ops.size(); ++i) {
            const SpriteOp& op = compositor.ops[i];
            const PixelBox part = intersect(op.bounds, box);
            if (!part.empty()) drawOp(op, part);
        }
    }
}

}  // namespace

bool uprightRectangle(const Corner corners[4])
{
    return corners[0].y == corners[1].y && corners[1].x == corners[2].x && corners[2].y == corners[3].y &&
           corners[3].x == corners[0].x && corners[1].x > corners[0].x && corners[3].y > corners[0].y;
}

bool startCompositor(void* pixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height)
{
    stopCompositor();
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    compositor.width = width;
    compositor.height = height;
    compositor.tilesX = (width + TileSide - 1) / TileSide;
    compositor.tilesY = (height + TileSide - 1) / TileSide;
    compositor.targetPixels = static_cast<std::uint32_t*>(pixels);
    compositor.targetPitchPixels = pitchBytes / BytesPerPixel;
    compositor.target = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, compositor.targetPixels, pitchBytes);
    const bool allocated = compositor.target != nullptr && allocateLayer(compositor.pass, PIXMAN_x8r8g8b8);
    if (!allocated) {
        stopCompositor();
        return false;
    }
    const std::size_t tiles = static_cast<std::size_t>(compositor.tilesX) * compositor.tilesY;
    compositor.footprint.assign(tiles, 0);
    compositor.previousFootprint.assign(tiles, 0);
    compositor.passHashes.assign(tiles, 0);
    compositor.tileHashes.assign(tiles, UnknownTileHash);
    compositor.damage.assign(tiles, 0);
    compositor.rects.reserve(tiles);
    compositor.openRects.reserve(static_cast<std::size_t>(compositor.tilesX));
    compositor.nextOpenRects.reserve(static_cast<std::size_t>(compositor.tilesX));
    compositor.ops.reserve(ReservedSpriteOps);
    compositor.previousOps.reserve(ReservedSpriteOps);
    compositor.backdropOps.reserve(ReservedSpriteOps);
    compositor.backdrop.assign(static_cast<std::size_t>(width) * height, BackdropPixel{0, BackdropKeepAll});
    compositor.colouredBackdrop.clear();
    compositor.passClear = 0;
    fillBox(passPixels(), screenBox(), OpaqueBits);
    compositor.active = true;
    return true;
}

void stopCompositor()
{
    if (compositor.target != nullptr) pixman_image_unref(compositor.target);
    freeLayer(compositor.pass);
    compositor = Compositor{};
}

bool compositorActive() { return compositor.active; }

void composeClear(Color color)
{
    if (compositor.active) preparePass(color & 0x00FFFFFFu);
}

void composePoints(const ScreenPoint* points, std::int32_t count, Color color)
{
    if (!compositor.active) return;
    openFrame();
    const std::uint32_t value = toTargetPixel(color) | OpaqueBits;
    std::uint32_t* pixels = passPixels();
    std::uint8_t* footprint = compositor.footprint.data();
    std::uint64_t* hashes = compositor.passHashes.data();
    for (std::int32_t i = 0; i < count; ++i) {
        const ScreenPoint point = points[i];
        if (point.x < 0 || point.y < 0 || point.x >= compositor.width || point.y >= compositor.height) continue;
        pixels[static_cast<std::size_t>(point.y) * compositor.width + point.x] = value;
        const std::size_t tile = static_cast<std::size_t>(point.y / TileSide) * compositor.tilesX + point.x / TileSide;
        footprint[tile] = 1;
        constexpr int Field = 16;
        hashes[tile] = mixedHash(hashes[tile], static_cast<std::uint64_t>(point.x) | (static_cast<std::uint64_t>(point.y) << Field) |
                                                   (std::uint64_t{value} << (2 * Field)));
    }
}

void composeFilledBox(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color)
{
    if (!compositor.active || width <= 0 || height <= 0) return;
    openFrame();
    const PixelBox box = intersect({left, top, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{left} + width, compositor.width)),
                                    static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{top} + height, compositor.height))},
                                   screenBox());
    if (box.empty()) return;
    const std::uint32_t value = toTargetPixel(color) | OpaqueBits;
    fillBox(passPixels(), box, value);
    markPass(box, mixedHash(boxCall(box), value));
}

struct ComposedGlyphs {
    std::uint64_t serial = 0;  // tells glyphs apart in the pass's tile hashes
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    pixman_image_t* image = nullptr;
};

ComposedGlyphs* makeComposedGlyphs(const void* argbPixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height)
{
    if (argbPixels == nullptr || width <= 0 || height <= 0) return nullptr;
    static std::uint64_t glyphsMade = 0;
    auto* glyphs = new ComposedGlyphs;
    glyphs->serial = ++glyphsMade;
    glyphs->width = width;
    glyphs->height = height;
    glyphs->pixels.resize(static_cast<std::size_t>(width) * height);
    const auto* bytes = static_cast<const unsigned char*>(argbPixels);
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::size_t>(y) * pitchBytes);
        std::uint32_t* row = glyphs->pixels.data() + static_cast<std::size_t>(y) * width;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = source[x];
            const std::uint32_t alpha = pixel >> 24;
            const auto premultiply = [alpha](std::uint32_t channel) {
                const std::uint32_t product = channel * alpha + 128;
                return (product + (product >> 8)) >> 8;
            };
            row[x] = (alpha << 24) | (premultiply((pixel >> 16) & 255u) << 16) | (premultiply((pixel >> 8) & 255u) << 8) |
                     premultiply(pixel & 255u);
        }
    }
    glyphs->image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, glyphs->pixels.data(), width * BytesPerPixel);
    if (glyphs->image == nullptr) {
        delete glyphs;
        return nullptr;
    }
    return glyphs;
}

void freeComposedGlyphs(ComposedGlyphs* glyphs)
{
    if (glyphs == nullptr) return;
    pixman_image_unref(glyphs->image);
    delete glyphs;
}

void composeGlyphs(std::int32_t x, std::int32_t y, const ComposedGlyphs* glyphs)
{
    if (!compositor.active || glyphs == nullptr) return;
    openFrame();
    pixman_image_composite32(PIXMAN_OP_OVER, glyphs->image, nullptr, compositor.pass.image, 0, 0, 0,
                             0, x, y, glyphs->width, glyphs->height);
    const PixelBox box{x, y, static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{x} + glyphs->width, compositor.width)),
                       static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{y} + glyphs->height, compositor.height))};
    markPass(box, mixedHash(boxCall(box), glyphs->serial));
}

void composeSprite(Sprite& sprite, std::int32_t x, std::int32_t y)
{
    if (!compositor.active) return;
    openFrame();
    if (refreshedCopy(sprite) == nullptr) return;
    const double width = sprite.displayed.width;
    const double height = sprite.displayed.height;
    if (width <= 0 || height <= 0) return;
    const double turnDegrees = std::fmod(sprite.rotationDegrees, FullTurnDegrees);
    if (turnDegrees == 0.0) {
        if (sprite.displayed.width == sprite.image.width && sprite.displayed.height == sprite.image.height)
            recordExact(sprite, x, y);
        else
            recordUpright(sprite, x, y, x + width, y + height);
        return;
    }
    // Turned clockwise on screen about the displayed rectangle's centre; the
    // inverse turn takes a screen point back into the upright rectangle.
    const double turn = turnDegrees / DegreesPerRadian;
    const double cosine = std::cos(turn);
    const double sine = std::sin(turn);
    const double centreX = x + width / 2.0;
    const double centreY = y + height / 2.0;
    const double scaleX = sprite.image.width / width;
    const double scaleY = sprite.image.height / height;
    const double toSource[6] = {
        cosine * scaleX,
        sine * scaleX,
        (centreX - x - cosine * centreX - sine * centreY) * scaleX,
        -sine * scaleY,
        cosine * scaleY,
        (centreY - y + sine * centreX - cosine * centreY) * scaleY,
    };
    double cornersX[4];
    double cornersY[4];
    const double offsetsX[4] = {-width / 2.0, width / 2.0, width / 2.0, -width / 2.0};
    const double offsetsY[4] = {-height / 2.0, -height / 2.0, height / 2.0, height / 2.0};
    for (int i = 0; i < 4; ++i) {
        cornersX[i] = centreX + cosine * offsetsX[i] - sine * offsetsY[i];
        cornersY[i] = centreY + sine * offsetsX[i] + cosine * offsetsY[i];
    }
    // Screen pixels per texel, the larger way, and one pixel to spare.
    const double screenPerTexel = std::max(width / sprite.image.width, height / sprite.image.height);
    const double content = sprite.composed.contentRadius;
    if (content < 0.0) return;  // nothing visible to show
    recordMapped(sprite, toSource, cornersX, cornersY, centreX, centreY, content * screenPerTexel + 1.0);
}

void composeSpriteOnCorners(Sprite& sprite, const Corner corners[4])
{
    if (!compositor.active) return;
    openFrame();
    if (refreshedCopy(sprite) == nullptr) return;
    const double left = corners[0].x;
    const double top = corners[0].y;
    if (uprightRectangle(corners)) {
        const double right = corners[1].x;
        const double bottom = corners[3].y;
        const bool wholePixels = left == std::floor(left) && top == std::floor(top);
        if (wholePixels && right - left == sprite.image.width && bottom - top == sprite.image.height)
            recordExact(sprite, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top));
        else
            recordUpright(sprite, left, top, right, bottom);
        return;
    }
    // Any other quad is taken as the parallelogram on its top-left, top-right
    // and bottom-left corners: screen = c0 + s (c1 - c0) + t (c3 - c0).
    const double ax = corners[1].x - left;
    const double ay = corners[1].y - top;
    const double bx = corners[3].x - left;
    const double by = corners[3].y - top;
    const double determinant = ax * by - ay * bx;
    if (determinant == 0.0) return;
    const double width = sprite.image.width;
    const double height = sprite.image.height;
    // (s, t) = inverse * (X - left, Y - top); u = s * width, v = t * height.
    const double toSource[6] = {
        by / determinant * width,  -bx / determinant * width,  (-by * left + bx * top) / determinant * width,
        -ay / determinant * height, ax / determinant * height, (ay * left - ax * top) / determinant * height,
    };
    const double cornersX[4] = {corners[0].x, corners[1].x, corners[2].x, corners[3].x};
    const double cornersY[4] = {corners[0].y, corners[1].y, corners[2].y, corners[3].y};
    recordMapped(sprite, toSource, cornersX, cornersY);
}

void setComposedFiltering(bool bilinear) { compositor.bilinear = bilinear; }

void forgetComposedSprite(Sprite& sprite)
{
    releaseCopy(sprite.composed);
    sprite.composed = ComposedCopy{};
}

void finishComposedFrame(const DamageRect*& rects, std::int32_t& count)
{
    rects = nullptr;
    count = 0;
    if (!compositor.active) return;
    openFrame();
    const std::size_t backdropCount = settleBackdrop();
    if (checks.wholeFrames) compositor.everythingDamaged = true;
    markDamage(backdropCount);
    collectRects();
    composeDamage(backdropCount);

    compositor.previousOps.swap(compositor.ops);
    compositor.ops.clear();
    compositor.previousBackdropCount = static_cast<std::int32_t>(backdropCount);
    compositor.frameOpen = false;
    compositor.everythingDamaged = false;
    rects = compositor.rects.data();
    count = static_cast<std::int32_t>(compositor.rects.size());
}

const std::uint32_t* composedScreenPass()
{
    if (!compositor.active) return nullptr;
    return passPixels();
}

void setCompositorChecks(const CompositorChecks& wanted) { checks = wanted; }

std::int64_t lastComposedPixelCount() { return compositor.composedPixels; }
std::int64_t backdropBuildCount() { return compositor.backdropBuilds; }
std::int64_t composedSpriteRefreshCount() { return compositor.spriteRefreshes; }
