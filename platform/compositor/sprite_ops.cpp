// Op recording: where and how each sprite of a frame lands on screen.
#include "platform/compositor/sprite_ops.h"

#include <algorithm>
#include <cmath>

#include "platform/compositor/compositor.h"
#include "platform/compositor/sprite_copies.h"

namespace {

// Rotations are reduced modulo this, so 360 or -720 degrees leaves a remainder of zero and takes
// the unturned path in recordSprite.
constexpr double FullTurnDegrees = 360.0;
constexpr double DegreesPerRadian = 57.29577951308232;

// The one place where ops enter the frame, so call order is drawing order. The op stores a pointer
// to the sprite, which must stay valid for as long as the op lists are used.
void recordOp(FrameOps& frame, const PixelBox& screen, SpriteOp& op)
{
    // Boxes that miss the screen come out inverted here, which empty() also catches. Quad, circle
    // and transform stay unclipped, as they describe the whole sprite.
    op.outline.bounds = intersect(op.outline.bounds, screen);
    if (op.outline.bounds.empty()) return;
    // Set on exact ops too, so a filtering change makes them compare unequal to last frame's,
    // although mappingOf ignores the flag for them.
    op.bilinear = frame.bilinear;
    frame.ops.push_back(op);
}

// Pixels whose centres fall inside [left, right) along one axis.
std::int32_t firstCoveredPixel(double edge) { return static_cast<std::int32_t>(std::ceil(edge - 0.5)); }

// Clamps a bound so that boxes far off screen stay in int32.
double clampedCoordinate(double value)
{
    // Applied before the cast because converting a double outside int32's range is undefined; 2^24
    // is far beyond the edges yet exact in a double.
    constexpr double Limit = 1 << 24;
    return std::clamp(value, -Limit, Limit);
}

// Needs right > left and bottom > top, since both extents are divisors; the two callers check this
// first.
void recordUpright(FrameOps& frame, const PixelBox& screen, Sprite& sprite, double left, double top, double right, double bottom)
{
    const SpriteImage& image = sprite.image;
    SpriteOp op;
    op.sprite = &sprite;
    op.revision = sprite.revision;
    op.placement = Placement::Mapped;
    op.upright = true;
    refreshFiltering(sprite);
    // Texels per screen pixel. A 32-texel image shown from 100 to 164 gives scale 0.5 and offset
    // -50, so the pixel centre 100.5 reads u = 0.25.
    const double scaleX = image.width / (right - left);
    const double scaleY = image.height / (bottom - top);
    op.toSource[0] = scaleX;
    op.toSource[2] = -left * scaleX;
    op.toSource[4] = scaleY;
    op.toSource[5] = -top * scaleY;
    SpriteOutline& outline = op.outline;
    // Edges 10.5 and 12.5 give 10 and 12, so pixels 10 and 11 are covered. Sprites sharing an edge
    // therefore neither overlap nor leave a gap.
    outline.bounds = {firstCoveredPixel(clampedCoordinate(left)), firstCoveredPixel(clampedCoordinate(top)),
                      firstCoveredPixel(clampedCoordinate(right)), firstCoveredPixel(clampedCoordinate(bottom))};
    // Its visible texels lie in a circle (the glow's disc): damage follows
    // the circle's tiles, not the whole square, when the zoom moves it.
    const double content = sprite.composed.contentRadius;
    if (content >= 0.0) {
        outline.quad = true;
        const double cornersX[4] = {left, right, right, left};
        const double cornersY[4] = {top, top, bottom, bottom};
        std::copy(cornersX, cornersX + 4, outline.quadX);
        std::copy(cornersY, cornersY + 4, outline.quadY);
        outline.circleX = (left + right) / 2.0;
        outline.circleY = (top + bottom) / 2.0;
        // The inverse scales are screen pixels per texel; the larger keeps the circle big enough
        // under uneven zoom. Radius 10 at zooms 2 and 3 gives 10 * 3 + 1 = 31.
        outline.circleRadius = content * std::max(1.0 / scaleX, 1.0 / scaleY) + 1.0;
    }
    recordOp(frame, screen, op);
}

void recordExact(FrameOps& frame, const PixelBox& screen, Sprite& sprite, std::int32_t x, std::int32_t y)
{
    SpriteOp op;
    op.sprite = &sprite;
    op.revision = sprite.revision;
    op.placement = Placement::Exact;
    op.x = x;
    op.y = y;
    // Summed in 64 bits, as x near the int32 maximum plus the width would overflow; the minimum
    // with the screen edge brings the result back into range.
    const std::int64_t right = std::int64_t{x} + sprite.image.width;
    const std::int64_t bottom = std::int64_t{y} + sprite.image.height;
    op.outline.bounds = {x, y, static_cast<std::int32_t>(std::min<std::int64_t>(right, screen.x1)),
                         static_cast<std::int32_t>(std::min<std::int64_t>(bottom, screen.y1))};
    recordOp(frame, screen, op);
}

// A general affine placement: `toSource` maps screen points into the image;
// the box bounds the screen points `corners` span.
void recordMapped(FrameOps& frame, const PixelBox& screen, Sprite& sprite, const double toSource[6], const double cornersX[4],
                  const double cornersY[4], double circleX = 0.0, double circleY = 0.0, double circleRadius = HUGE_VAL)
{
    SpriteOp op;
    op.sprite = &sprite;
    op.revision = sprite.revision;
    op.placement = Placement::Mapped;
    op.upright = false;
    SpriteOutline& outline = op.outline;
    // With the default infinite radius the circle excludes nothing and only the quad limits the
    // outline.
    outline.quad = true;
    outline.circleX = circleX;
    outline.circleY = circleY;
    outline.circleRadius = circleRadius;
    std::copy(toSource, toSource + 6, op.toSource);
    std::copy(cornersX, cornersX + 4, outline.quadX);
    std::copy(cornersY, cornersY + 4, outline.quadY);
    const double minX = *std::min_element(cornersX, cornersX + 4);
    const double maxX = *std::max_element(cornersX, cornersX + 4);
    const double minY = *std::min_element(cornersY, cornersY + 4);
    const double maxY = *std::max_element(cornersY, cornersY + 4);
    // Rounded outwards, unlike the upright case: the box may hold pixels the quad misses, which is
    // why `upright` is false.
    outline.bounds = {static_cast<std::int32_t>(std::floor(clampedCoordinate(minX))),
                      static_cast<std::int32_t>(std::floor(clampedCoordinate(minY))),
                      static_cast<std::int32_t>(std::ceil(clampedCoordinate(maxX))),
                      static_cast<std::int32_t>(std::ceil(clampedCoordinate(maxY)))};
    recordOp(frame, screen, op);
}

}  // namespace

bool uprightRectangle(const Corner corners[4])
{
    // Corners run top-left, top-right, bottom-right, bottom-left. The strict comparisons reject
    // empty rectangles, and also mirrored or quarter-turned ones, which then go through the
    // general mapping.
    return corners[0].y == corners[1].y && corners[1].x == corners[2].x && corners[2].y == corners[3].y &&
           corners[3].x == corners[0].x && corners[1].x > corners[0].x && corners[3].y > corners[0].y;
}

void recordSprite(FrameOps& frame, const PixelBox& screen, Sprite& sprite, std::int32_t x, std::int32_t y)
{
    const double width = sprite.displayed.width;
    const double height = sprite.displayed.height;
    // Both sizes are divisors further down.
    if (width <= 0 || height <= 0) return;
    const double turnDegrees = std::fmod(sprite.rotationDegrees, FullTurnDegrees);
    if (turnDegrees == 0.0) {
        if (sprite.displayed.width == sprite.image.width && sprite.displayed.height == sprite.image.height)
            recordExact(frame, screen, sprite, x, y);
        else
            recordUpright(frame, screen, sprite, x, y, x + width, y + height);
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
    // Undoes the turn about the centre, moves the origin to the rectangle's corner, then scales to
    // texels. The centre maps to (centreX - x) * scaleX, half the image width, at any angle.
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
        // The forward turn, with y growing downwards. A 40 x 20 sprite at (0, 0) turned 90 degrees
        // has centre (20, 10), and its top-left corner lands at (30, -10).
        cornersX[i] = centreX + cosine * offsetsX[i] - sine * offsetsY[i];
        cornersY[i] = centreY + sine * offsetsX[i] + cosine * offsetsY[i];
    }
    // Screen pixels per texel, the larger way, and one pixel to spare.
    const double screenPerTexel = std::max(width / sprite.image.width, height / sprite.image.height);
    const double content = sprite.composed.contentRadius;
    if (content < 0.0) return;  // nothing visible to show
    // The circle is centred on the pivot, so turning the sprite leaves it unchanged.
    recordMapped(frame, screen, sprite, toSource, cornersX, cornersY, centreX, centreY, content * screenPerTexel + 1.0);
}

// The corners alone decide size and angle; the sprite's displayed size and rotation are not
// consulted.
void recordSpriteOnCorners(FrameOps& frame, const PixelBox& screen, Sprite& sprite, const Corner corners[4])
{
    const double left = corners[0].x;
    const double top = corners[0].y;
    if (uprightRectangle(corners)) {
        const double right = corners[1].x;
        const double bottom = corners[3].y;
        // Tested before the casts below, which would otherwise drop a fraction and shift the
        // sprite.
        const bool wholePixels = left == std::floor(left) && top == std::floor(top);
        if (wholePixels && right - left == sprite.image.width && bottom - top == sprite.image.height)
            recordExact(frame, screen, sprite, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top));
        else
            recordUpright(frame, screen, sprite, left, top, right, bottom);
        return;
    }
    // Any other quad is taken as the parallelogram on its top-left, top-right
    // and bottom-left corners: screen = c0 + s (c1 - c0) + t (c3 - c0).
    const double ax = corners[1].x - left;
    const double ay = corners[1].y - top;
    const double bx = corners[3].x - left;
    const double by = corners[3].y - top;
    const double determinant = ax * by - ay * bx;
    // Corners in one line have no inverse mapping. A negative determinant, from a mirrored quad,
    // is kept and inverts normally.
    if (determinant == 0.0) return;
    // With c0 (10, 10), c1 (30, 10), c3 (10, 50) the determinant is 20 * 40 = 800; a 10-texel
    // width gives u = 0.5 X - 5, so X = 30 reaches u = 10.
    const double width = sprite.image.width;
    const double height = sprite.image.height;
    // (s, t) = inverse * (X - left, Y - top); u = s * width, v = t * height.
    const double toSource[6] = {
        by / determinant * width,  -bx / determinant * width,  (-by * left + bx * top) / determinant * width,
        -ay / determinant * height, ax / determinant * height, (ay * left - ax * top) / determinant * height,
    };
    const double cornersX[4] = {corners[0].x, corners[1].x, corners[2].x, corners[3].x};
    const double cornersY[4] = {corners[0].y, corners[1].y, corners[2].y, corners[3].y};
    recordMapped(frame, screen, sprite, toSource, cornersX, cornersY);
}

// Gives both placements one form, so a reader can sample any op without checking its kind.
OpMapping mappingOf(const SpriteOp& op)
{
    OpMapping mapping;
    if (op.placement == Placement::Mapped) {
        std::copy(op.toSource, op.toSource + 6, mapping.toSource);
        mapping.bilinear = op.bilinear;
        return mapping;
    }
    // A pure shift: with x = 5, pixel centre 5.5 reads u = 0.5, the centre of texel 0. `bilinear`
    // stays false, as no filtering is needed.
    const double exact[6] = {1.0, 0.0, -static_cast<double>(op.x), 0.0, 1.0, -static_cast<double>(op.y)};
    std::copy(exact, exact + 6, mapping.toSource);
    return mapping;
}

// Points into the sprite's own pixels as they are now, whatever revision the op recorded, so they
// must not be replaced while the result is in use. The colour shape is only looked up;
// refreshColourShape has to run earlier to find it.
StraightImage straightImageOf(const SpriteOp& op)
{
    return {op.sprite->image.pixels.data(), op.sprite->image.width, op.sprite->image.height, knownColourShape(*op.sprite)};
}
