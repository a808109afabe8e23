/*
 * Builds the expected picture of a frame and measures how far another frame is from it.
 * composeReferenceFrame turns the screen pass into a canvas of doubles, blends the layers over it
 * back to front and rounds once at the end. Each layer ends in composeParallelogram or
 * composeTriangle, which map pixel centres back into the image, take a bilinear sample and blend
 * it. Positions come from the live viewState, planets, sun and sprite table, so compose and build
 * the mask while these still hold the compared frame's values. The comparison functions read only
 * their arguments.
 */
#include "tests/support/reference_compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/view_state.h"
#include "world/world.h"

namespace {

constexpr int ChannelsPerPixel = 3;
constexpr double MaxChannel = 255.0;
constexpr double PixelCentre = 0.5;
constexpr double DegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr double FullTurnDegrees = 360.0;
constexpr Color OpaqueAlpha = 0xFF000000u;

// Where the frame puts its layers, written out here rather than taken from the
// program's constants so that a changed constant shows as a difference.
constexpr std::int32_t InfoPictureRise = 100;  // picture's top = screen height - this
constexpr std::int32_t CursorOffset = 5;       // cursor's top-left = mouse - this

// Nearest integer, ties to even (the default rounding mode).
std::int32_t nearestTiesEven(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

// Shifts 0, 8, 16 and 24 pick red, green, blue and alpha: 0x80FF4020 at shift 8 gives 0x40, or 64.
double channelOf(Color pixel, int shift) { return static_cast<double>((pixel >> shift) & 255u); }

// Texel (x, y) with indices clamped to the image.
Color clampedTexel(const SpriteImage& image, std::int64_t x, std::int64_t y)
{
    // Needs an image of at least one texel: a width of 0 would put the upper bound at -1, below
    // the lower one, which std::clamp does not allow. sampleBilinear turns such images away first.
    const std::int64_t cx = std::clamp<std::int64_t>(x, 0, image.width - 1);
    const std::int64_t cy = std::clamp<std::int64_t>(y, 0, image.height - 1);
    return image.pixels[static_cast<std::size_t>(cy * image.width + cx)];
}

// There is no bounds check here: x and y must be on the canvas, which the spans from pixelsAcross
// ensure. Red 200 with alpha 51 over 100 gives 200 * 0.2 + 100 * 0.8 = 120.
void blendOver(ReferenceCanvas& canvas, std::int32_t x, std::int32_t y, const ReferenceSample& sample)
{
    const double coverage = sample.alpha / MaxChannel;
    double* pixel = &canvas.channels[(static_cast<std::size_t>(y) * canvas.width + x) * ChannelsPerPixel];
    pixel[0] = sample.red * coverage + pixel[0] * (1.0 - coverage);
    pixel[1] = sample.green * coverage + pixel[1] * (1.0 - coverage);
    pixel[2] = sample.blue * coverage + pixel[2] * (1.0 - coverage);
}

// Pixel rows or columns whose centres can lie in [low, high], clipped to [0, limit).
struct PixelSpan {
    // The defaults form an empty span, since a loop from 0 to -1 does not run.
    std::int32_t first = 0;
    std::int32_t last = -1;
};
// The span may hold pixels at either end whose centres are outside, so the drawing loops test each
// centre again. Low 10 and high 12 with limit 100 give 9 to 12, though only the centres of 10 and
// 11 are inside. A box ending at -5 gives last = -1, and one starting at 105 gives first = 100
// with last = 99; both are empty.
PixelSpan pixelsAcross(double low, double high, std::int32_t limit)
{
    // Clamped in double first: a box far off the screen must not overflow the cast.
    PixelSpan span;
    span.first = static_cast<std::int32_t>(std::clamp(std::floor(low - PixelCentre), 0.0, static_cast<double>(limit)));
    span.last = static_cast<std::int32_t>(std::clamp(std::ceil(high), -1.0, static_cast<double>(limit - 1)));
    return span;
}

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Affine map from the screen to image coordinates: image = origin + s * axisS + t * axisT
// solved for (s, t) through the inverse of the 2 x 2 matrix of the axes.
struct AffineMap {
    Point origin;
    double inverse[4] = {};  // s = i0 * dx + i1 * dy, t = i2 * dx + i3 * dy
    // Stays false when the axes are parallel or one has no length; the inverse is then all zeros
    // and must not be used.
    bool valid = false;
};
// Axes (20, 0) and (0, 10) have determinant 200 and diagonal inverse entries 0.05 and 0.1, so a
// point 5 right of and 5 below the origin has s = 0.25 and t = 0.5.
AffineMap affineFrom(Point origin, Point axisS, Point axisT)
{
    AffineMap map;
    map.origin = origin;
    const double determinant = axisS.x * axisT.y - axisS.y * axisT.x;
    // An exact test: a sprite squeezed to a line is left out by the callers, while a very thin one
    // is still drawn where it covers a pixel centre.
    if (determinant == 0.0) return map;
    map.inverse[0] = axisT.y / determinant;
    map.inverse[1] = -axisT.x / determinant;
    map.inverse[2] = -axisS.y / determinant;
    map.inverse[3] = axisS.x / determinant;
    map.valid = true;
    return map;
}
Point parametersAt(const AffineMap& map, Point screen)
{
    const double dx = screen.x - map.origin.x;
    const double dy = screen.y - map.origin.y;
    return {map.inverse[0] * dx + map.inverse[1] * dy, map.inverse[2] * dx + map.inverse[3] * dy};
}

void composeParallelogram(ReferenceCanvas& canvas, const SpriteImage& image, const Point corners[4])
{
    // Corner 2 only widens the bounds below. The map assumes it lies at corner 1 + corner 3 -
    // corner 0, so callers must pass a true parallelogram.
    const AffineMap map = affineFrom(corners[0], {corners[1].x - corners[0].x, corners[1].y - corners[0].y},
                                     {corners[3].x - corners[0].x, corners[3].y - corners[0].y});
    if (!map.valid) return;
    // A turned sprite can have any corner furthest left or highest, so the bounds are taken over
    // all four.
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, corners[i].x);
        maxX = std::max(maxX, corners[i].x);
        minY = std::min(minY, corners[i].y);
        maxY = std::max(maxY, corners[i].y);
    }
    const PixelSpan rows = pixelsAcross(minY, maxY, canvas.height);
    const PixelSpan columns = pixelsAcross(minX, maxX, canvas.width);
    for (std::int32_t y = rows.first; y <= rows.last; ++y)
        for (std::int32_t x = columns.first; x <= columns.last; ++x) {
            const Point st = parametersAt(map, {x + PixelCentre, y + PixelCentre});
            // A box from 10 to 12 takes the centres 10.5 and 11.5 (s = 0.25 and 0.75) and leaves
            // 12.5 (s = 1.25). A centre exactly on the right or bottom edge has s or t = 1 and
            // belongs to the neighbour.
            if (st.x < 0.0 || st.x >= 1.0 || st.y < 0.0 || st.y >= 1.0) continue;
            blendOver(canvas, x, y, sampleBilinear(image, st.x * image.width, st.y * image.height));
        }
}

// One triangle of a general quadrilateral: screen corners a, b, c carry the
// image points ia, ib, ic; pixels whose centres lie inside or on its edges.
void composeTriangle(ReferenceCanvas& canvas, const SpriteImage& image, const Point screen[3], const Point imagePoints[3],
                     std::vector<bool>& taken)
{
    // The axes are the sides from a to b and from a to c, so s and t are the weights of b and c,
    // and 1 - s - t is the weight of a.
    const AffineMap map = affineFrom(screen[0], {screen[1].x - screen[0].x, screen[1].y - screen[0].y},
                                     {screen[2].x - screen[0].x, screen[2].y - screen[0].y});
    if (!map.valid) return;
    const double minX = std::min({screen[0].x, screen[1].x, screen[2].x});
    const double maxX = std::max({screen[0].x, screen[1].x, screen[2].x});
    const double minY = std::min({screen[0].y, screen[1].y, screen[2].y});
    const double maxY = std::max({screen[0].y, screen[1].y, screen[2].y});
    const PixelSpan rows = pixelsAcross(minY, maxY, canvas.height);
    const PixelSpan columns = pixelsAcross(minX, maxX, canvas.width);
    for (std::int32_t y = rows.first; y <= rows.last; ++y)
        for (std::int32_t x = columns.first; x <= columns.last; ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * canvas.width + x;
            // A centre exactly on the shared diagonal passes the test of both triangles. Without
            // the flag a translucent sprite would be blended twice there and show a seam.
            if (taken[index]) continue;
            const Point st = parametersAt(map, {x + PixelCentre, y + PixelCentre});
            // The sum keeps the half of the axes' parallelogram on a's side. All three edges count
            // as inside, unlike the half-open test in composeParallelogram.
            if (st.x < 0.0 || st.y < 0.0 || st.x + st.y > 1.0) continue;
            taken[index] = true;
            // The image point uses the same weights: with image points (0, 0), (w, 0) and (w, h),
            // s = 0.25 and t = 0.5 give u = 0.75 w and v = 0.5 h.
            const double u = imagePoints[0].x + st.x * (imagePoints[1].x - imagePoints[0].x) +
                             st.y * (imagePoints[2].x - imagePoints[0].x);
            const double v = imagePoints[0].y + st.x * (imagePoints[1].y - imagePoints[0].y) +
                             st.y * (imagePoints[2].y - imagePoints[0].y);
            blendOver(canvas, x, y, sampleBilinear(image, u, v));
        }
}

// A sprite from the table at its displayed size and rotation, top-left at (x, y).
void composeTableSprite(ReferenceCanvas& canvas, SpriteSlot slot, std::int32_t x, std::int32_t y)
{
    const SpriteImage* image = spriteImage(slot);
    // A slot without an image leaves out its layer; the others are still composed.
    if (image == nullptr) return;
    const DisplayedSize size = spriteDisplaySize(slot);
    composeSprite(canvas, *image, x, y, size.width, size.height, spriteRotation(slot));
}

// Top-left of a square of half side `halfSide` (at scale 1) centred on the screen.
void centredTopLeft(std::int32_t halfSide, std::int32_t& x, std::int32_t& y)
{
    // Only the final corner is rounded, not the scaled half side. On a screen 800 wide, a half
    // side of 50 at zoom 1.5 gives x = 400 - 75 = 325; a result of 324.5 would become 324, the
    // even neighbour.
    const double scaledHalf = halfSide * viewState.zoomScale;
    x = nearestTiesEven(viewState.screenWidth / 2 - scaledHalf);
    y = nearestTiesEven(viewState.screenHeight / 2 - scaledHalf);
}

// Off a corner of the screen: every edge coordinate outside its axis's range.
bool offScreenCorner(std::int64_t x, std::int64_t y, std::int64_t side)
{
    const auto outside = [](std::int64_t value, std::int64_t limit) { return value < 0 || value > limit; };
    // A square beyond just one side of the screen is not dropped here; pixelsAcross clips it
    // later. A square that encloses the screen does count: on 800 x 600, x = y = -100 with side
    // 1000 has the edges -100 and 900, outside on both axes.
    return outside(x, viewState.screenWidth) && outside(x + side, viewState.screenWidth) &&
           outside(y, viewState.screenHeight) && outside(y + side, viewState.screenHeight);
}

// The corners at which planet i is displayed this frame; false for an empty
// slot or a square off a corner of the screen.
bool displayedPlanetCorners(std::int32_t i, Corner corners[4])
{
    const Planet& planet = planets[static_cast<std::size_t>(i)];
    if (planet.kind == EmptyOrbit) return false;
    // The side is rounded to whole pixels, while the corners below keep the fraction of the
    // planet's position. Radius 10.3 at zoom 1.5 gives 30.9, so a side of 31.
    const std::int32_t side = nearestTiesEven(planet.radius * viewState.zoomScale * 2.0);
    if (offScreenCorner(nearestTiesEven(planet.screenX), nearestTiesEven(planet.screenY), side)) return false;
    const float right = static_cast<float>(planet.screenX + static_cast<double>(side));
    const float bottom = static_cast<float>(planet.screenY + static_cast<double>(side));
    // The corners reuse the same four edge values, so the exact parallelogram test in
    // composeSpriteOnCorners holds however these were rounded.
    corners[0] = {planet.screenX, planet.screenY};
    corners[1] = {right, planet.screenY};
    corners[2] = {right, bottom};
    corners[3] = {planet.screenX, bottom};
    return true;
}

// lastPlanetIndex is inclusive, so -1 means no planets. The cap at the table's size keeps
// displayedPlanetCorners from indexing past its end.
std::int32_t planetCount() { return std::min(lastPlanetIndex + 1, static_cast<std::int32_t>(planets.size())); }

void composePlanets(ReferenceCanvas& canvas)
{
    for (std::int32_t i = 0; i < planetCount(); ++i) {
        Corner corners[4];
        if (!displayedPlanetCorners(i, corners)) continue;
        // The planet's index is also its sprite slot.
        if (const SpriteImage* image = spriteImage(i)) composeSpriteOnCorners(canvas, *image, corners);
        // Drawn straight after its planet and on the same corners, so planets later in the table
        // cover the highlight where they overlap it. It appears even if the planet has no image.
        if (viewState.selection == i)
            if (const SpriteImage* highlight = spriteImage(HighlightSprite))
                composeSpriteOnCorners(canvas, *highlight, corners);
    }
}

// Marks the box [left, right) x [top, bottom) widened by one pixel.
void markBox(std::vector<bool>& mask, double left, double top, double right, double bottom)
{
    // The mask must hold screenWidth * screenHeight flags. Boxes partly or wholly off the screen
    // need no check here, as pixelsAcross clips them.
    const std::int32_t width = viewState.screenWidth;
    const std::int32_t height = viewState.screenHeight;
    const PixelSpan rows = pixelsAcross(top - 1.0, bottom + 1.0, height);
    const PixelSpan columns = pixelsAcross(left - 1.0, right + 1.0, width);
    for (std::int32_t y = rows.first; y <= rows.last; ++y)
        for (std::int32_t x = columns.first; x <= columns.last; ++x) mask[static_cast<std::size_t>(y) * width + x] = true;
}

}  // namespace

std::vector<bool> bodyPixelMask()
{
    const std::int32_t width = viewState.screenWidth;
    const std::int32_t height = viewState.screenHeight;
    // Sized from viewState, so the masked comparisons accept it only for frames of the screen's
    // size; for others they return an empty histogram.
    std::vector<bool> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false);
    for (std::int32_t i = 0; i < planetCount(); ++i) {
        Corner corners[4];
        if (displayedPlanetCorners(i, corners)) markBox(mask, corners[0].x, corners[0].y, corners[2].x, corners[2].y);
    }
    std::int32_t sunX = 0, sunY = 0;
    // The same call as in composeReferenceFrame, so the marked box starts where the sun is drawn.
    // Its extent comes from the sprite table, as in composeTableSprite.
    centredTopLeft(sun.size / 2, sunX, sunY);
    const DisplayedSize sunSize = spriteDisplaySize(SunSprite);
    markBox(mask, sunX, sunY, sunX + sunSize.width, sunY + sunSize.height);

    const SpriteImage* cursor = spriteImage(CursorSprite);
    if (cursor == nullptr) return mask;
    // The cursor clears flags after all boxes are marked; done earlier, the boxes would set them
    // again.
    const std::int32_t cursorLeft = viewState.mouseX - CursorOffset;
    const std::int32_t cursorTop = viewState.mouseY - CursorOffset;
    for (std::int32_t cy = 0; cy < cursor->height; ++cy)
        for (std::int32_t cx = 0; cx < cursor->width; ++cx) {
            const std::int32_t x = cursorLeft + cx;
            const std::int32_t y = cursorTop + cy;
            // The bounds come first, because with the mouse at (2, 2) the cursor starts at -3.
            // Cursor pixels that are not fully opaque keep their flag, since the body still shows
            // through them.
            if (x >= 0 && y >= 0 && x < width && y < height && alphaOf(cursor->at(cx, cy)) == 255u)
                mask[static_cast<std::size_t>(y) * width + x] = false;
        }
    return mask;
}

ReferenceCanvas canvasFromFrame(const FrameImage& frame)
{
    ReferenceCanvas canvas;
    canvas.width = frame.width;
    canvas.height = frame.height;
    // Only three channels are kept: the frame's alpha is dropped and the background treated as
    // opaque.
    canvas.channels.resize(frame.pixels.size() * ChannelsPerPixel);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        canvas.channels[i * ChannelsPerPixel + 0] = channelOf(frame.pixels[i], 0);
        canvas.channels[i * ChannelsPerPixel + 1] = channelOf(frame.pixels[i], 8);
        canvas.channels[i * ChannelsPerPixel + 2] = channelOf(frame.pixels[i], 16);
    }
    return canvas;
}

FrameImage frameFromCanvas(const ReferenceCanvas& canvas)
{
    FrameImage frame;
    frame.width = canvas.width;
    frame.height = canvas.height;
    frame.pixels.resize(static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height));
    const auto rounded = [](double value) {
        // Halves go up here, so 100.5 becomes 101, where nearestTiesEven would give 100. The clamp
        // keeps a value just above 255 from spilling into the next channel's bits when the
        // channels are joined.
        return static_cast<std::uint32_t>(std::clamp(std::floor(value + 0.5), 0.0, MaxChannel));
    };
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const double* pixel = &canvas.channels[i * ChannelsPerPixel];
        frame.pixels[i] = rounded(pixel[0]) | rounded(pixel[1]) << 8 | rounded(pixel[2]) << 16 | OpaqueAlpha;
    }
    return frame;
}

ReferenceSample sampleBilinear(const SpriteImage& image, double u, double v)
{
    // The default sample has alpha 0, so blending it leaves the canvas as it was.
    if (image.width <= 0 || image.height <= 0) return {};
    // Shifts the grid so that texel centres fall on whole numbers. For u = 2.25, s is 1.75: texels
    // 1 and 2 are mixed with weights 0.25 and 0.75.
    const double s = u - PixelCentre;
    const double t = v - PixelCentre;
    // A plain cast would round towards zero. For u = 0.2, s is -0.3 and must give texel -1 with
    // fraction 0.7; clampedTexel then turns -1 into 0, so the edge colour continues outwards.
    const double floorS = std::floor(s);
    const double floorT = std::floor(t);
    const double fs = s - floorS;
    const double ft = t - floorT;
    const auto x0 = static_cast<std::int64_t>(floorS);
    const auto y0 = static_cast<std::int64_t>(floorT);
    const Color texels[4] = {clampedTexel(image, x0, y0), clampedTexel(image, x0 + 1, y0),
                             clampedTexel(image, x0, y0 + 1), clampedTexel(image, x0 + 1, y0 + 1)};
    // In the order of texels. The weights add up to 1, so an evenly coloured image keeps its
    // colour.
    const double weights[4] = {(1.0 - fs) * (1.0 - ft), fs * (1.0 - ft), (1.0 - fs) * ft, fs * ft};
    ReferenceSample sample;
    for (int i = 0; i < 4; ++i) {
        sample.red += weights[i] * channelOf(texels[i], 0);
        sample.green += weights[i] * channelOf(texels[i], 8);
        sample.blue += weights[i] * channelOf(texels[i], 16);
        sample.alpha += weights[i] * channelOf(texels[i], 24);
    }
    return sample;
}

void composeSprite(ReferenceCanvas& canvas, const SpriteImage& image, double left, double top, double width,
                   double height, double rotationDegrees)
{
    if (width <= 0.0 || height <= 0.0 || image.width <= 0 || image.height <= 0) return;
    // Whole turns such as 360 or -720 leave 0 and take the exact branch, free of sine and cosine
    // rounding that could move an edge across a pixel centre.
    const double turn = std::fmod(rotationDegrees, FullTurnDegrees);
    if (turn == 0.0) {
        const Point corners[4] = {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
        composeParallelogram(canvas, image, corners);
        return;
    }
    // The box's corners turned about its centre; clockwise on a y-down screen.
    const double cosine = std::cos(turn * DegreesToRadians);
    const double sine = std::sin(turn * DegreesToRadians);
    const Point centre{left + width / 2.0, top + height / 2.0};
    // At 90 degrees the offset (1, 0) becomes (0, 1): the right side moves to the bottom.
    const auto turned = [&](double dx, double dy) {
        return Point{centre.x + dx * cosine - dy * sine, centre.y + dx * sine + dy * cosine};
    };
    // The corners keep their order from before the turn, top-left first. composeParallelogram
    // takes 0 to 1 as the image's width and 0 to 3 as its height, so the picture turns with the
    // box.
    const Point corners[4] = {turned(-width / 2.0, -height / 2.0), turned(width / 2.0, -height / 2.0),
                              turned(width / 2.0, height / 2.0), turned(-width / 2.0, height / 2.0)};
    composeParallelogram(canvas, image, corners);
}

void composeSpriteOnCorners(ReferenceCanvas& canvas, const SpriteImage& image, const Corner corners[4])
{
    const Point points[4] = {{corners[0].x, corners[0].y}, {corners[1].x, corners[1].y}, {corners[2].x, corners[2].y},
                             {corners[3].x, corners[3].y}};
    // The diagonals of a parallelogram share a midpoint. The test is exact, so a corner off by the
    // last bit takes the triangle path, whose edges are all inclusive.
    const bool parallelogram = points[0].x + points[2].x == points[1].x + points[3].x &&
                               points[0].y + points[2].y == points[1].y + points[3].y;
    if (parallelogram) {
        composeParallelogram(canvas, image, points);
        return;
    }
    const double w = image.width;
    const double h = image.height;
    // Shared by the two triangles of this one sprite and new on each call, so separate sprites can
    // still blend over each other.
    std::vector<bool> taken(static_cast<std::size_t>(canvas.width) * static_cast<std::size_t>(canvas.height), false);
    const Point first[3] = {points[0], points[1], points[2]};
    const Point firstImage[3] = {{0.0, 0.0}, {w, 0.0}, {w, h}};
    composeTriangle(canvas, image, first, firstImage, taken);
    // Both triangles give corners 0 and 2 the same image points, so the picture may bend along the
    // diagonal but does not tear.
    const Point second[3] = {points[0], points[2], points[3]};
    const Point secondImage[3] = {{0.0, 0.0}, {w, h}, {0.0, h}};
    composeTriangle(canvas, image, second, secondImage, taken);
}

FrameImage composeReferenceFrame(const FrameImage& screenPass)
{
    ReferenceCanvas canvas = canvasFromFrame(screenPass);
    composeTableSprite(canvas, HazeSprite, 0, 0);

    std::int32_t glowX = 0, glowY = 0;
    // The glow's half side is half the screen height before zoom: 600 high at zoom 1 gives 300 and
    // a top edge at 0.
    centredTopLeft(viewState.screenHeight / 2, glowX, glowY);
    composeTableSprite(canvas, SunGlowSprite, glowX, glowY);

    std::int32_t sunX = 0, sunY = 0;
    centredTopLeft(sun.size / 2, sunX, sunY);
    composeTableSprite(canvas, SunSprite, sunX, sunY);

    composePlanets(canvas);

    // Comes after the planets, so it lies over any that pass in front of the sun, unlike a
    // planet's own highlight. Here the highlight has its table size; on a planet it is stretched
    // to the square.
    if (viewState.selection == SunSelected) composeTableSprite(canvas, HighlightSprite, sunX, sunY);
    // A negative selection shows no picture.
    if (viewState.selection >= 0)
        composeTableSprite(canvas, InfoPictureSprite, 0, viewState.screenHeight - InfoPictureRise);
    composeTableSprite(canvas, CursorSprite, viewState.mouseX - CursorOffset, viewState.mouseY - CursorOffset);
    return frameFromCanvas(canvas);
}

// ---- Comparing frames --------------------------------------------------------

double DifferenceHistogram::fractionWithin1() const
{
    // Gives 1.0 when nothing was compared, which includes frames of different size. Check
    // pixelCount to tell that from a real match.
    return pixelCount == 0 ? 1.0 : static_cast<double>(pixels[0] + pixels[1]) / pixelCount;
}

double DifferenceHistogram::fractionWithin3() const
{
    return pixelCount == 0 ? 1.0 : static_cast<double>(pixels[0] + pixels[1] + pixels[2] + pixels[3]) / pixelCount;
}

DifferenceHistogram compareFrames(const FrameImage& a, const FrameImage& b)
{
    return compareFrames(a, b, PixelBox{0, 0, a.width, a.height});
}

namespace {

std::int32_t largestChannelDifference(Color a, Color b)
{
    std::int32_t difference = 0;
    // Stops before shift 24, so alpha is not compared. The channels are made signed first, because
    // 10 - 20 would wrap in unsigned arithmetic.
    for (int shift = 0; shift < 24; shift += 8)
        difference = std::max(difference, std::abs(static_cast<std::int32_t>((a >> shift) & 255u) -
                                                   static_cast<std::int32_t>((b >> shift) & 255u)));
    return difference;
}

void count(DifferenceHistogram& histogram, std::int32_t difference)
{
    // Differences 0 to 3 have a bin each; 9 goes to bin 5 and 16 or more to bin 6. The difference
    // must not be negative, as it is used as the index.
    const int bin = difference <= 3 ? difference : difference <= 7 ? 4 : difference <= 15 ? 5 : 6;
    ++histogram.pixels[bin];
    ++histogram.pixelCount;
    histogram.maxDifference = std::max(histogram.maxDifference, difference);
}

}  // namespace

DifferenceHistogram compareFrames(const FrameImage& a, const FrameImage& b, const PixelBox& box)
{
    DifferenceHistogram histogram;
    if (a.width != b.width || a.height != b.height) return histogram;
    const std::int32_t left = std::max(box.left, 0);
    const std::int32_t top = std::max(box.top, 0);
    // Uses the unclipped left edge, so clipping cuts the box rather than moving it: left -5 with
    // width 10 compares columns 0 to 4. A box wholly outside gives an empty histogram.
    const std::int32_t right = std::min(box.left + box.width, a.width);
    const std::int32_t bottom = std::min(box.top + box.height, a.height);
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < right; ++x) count(histogram, largestChannelDifference(a.at(x, y), b.at(x, y)));
    return histogram;
}

DifferenceHistogram compareFramesMasked(const FrameImage& a, const FrameImage& b, const std::vector<bool>& mask,
                                        bool where)
{
    DifferenceHistogram histogram;
    // One index runs through both frames and the mask, so all three must have the same number of
    // pixels.
    if (a.width != b.width || a.height != b.height || mask.size() != a.pixels.size()) return histogram;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (mask[i] == where) count(histogram, largestChannelDifference(a.pixels[i], b.pixels[i]));
    return histogram;
}

DifferenceHistogram compareFramesShifted(const FrameImage& a, const FrameImage& b, const std::vector<bool>& mask,
                                         bool where, std::int32_t reach)
{
    DifferenceHistogram histogram;
    if (a.width != b.width || a.height != b.height || mask.size() != a.pixels.size()) return histogram;
    for (std::int32_t y = 0; y < a.height; ++y)
        for (std::int32_t x = 0; x < a.width; ++x) {
            if (mask[static_cast<std::size_t>(y) * a.width + x] != where) continue;
            // The largest possible difference, so any candidate replaces or equals it. With reach
            // 0 or more the pixel's own position is among the candidates, so the result is never
            // worse than without a shift.
            std::int32_t best = 255;
            // The window is cut at the frame's edges; reach 1 tries up to 9 pixels. The mask
            // applies to the pixel of a alone, and swapping a and b can change the result.
            for (std::int32_t by = std::max(0, y - reach); by <= std::min(a.height - 1, y + reach); ++by)
                for (std::int32_t bx = std::max(0, x - reach); bx <= std::min(a.width - 1, x + reach); ++bx)
                    best = std::min(best, largestChannelDifference(a.at(x, y), b.at(bx, by)));
            count(histogram, best);
        }
    return histogram;
}

std::string describeHistogram(const DifferenceHistogram& histogram)
{
    char line[256];
    // The counts are cast because %lld needs long long, which need not be the type behind int64_t.
    std::snprintf(line, sizeof line, "0:%lld 1:%lld 2:%lld 3:%lld 4-7:%lld 8-15:%lld >=16:%lld max:%d within1:%.6f within3:%.6f",
                  static_cast<long long>(histogram.pixels[0]), static_cast<long long>(histogram.pixels[1]),
                  static_cast<long long>(histogram.pixels[2]), static_cast<long long>(histogram.pixels[3]),
                  static_cast<long long>(histogram.pixels[4]), static_cast<long long>(histogram.pixels[5]),
                  static_cast<long long>(histogram.pixels[6]), histogram.maxDifference, histogram.fractionWithin1(),
                  histogram.fractionWithin3());
    return line;
}

bool writeFramePpm(const FrameImage& frame, const std::string& path)
{
    // Binary mode matters: text mode on Windows would put an extra byte before each pixel byte of
    // value 10.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", frame.width, frame.height);
    std::vector<unsigned char> bytes;
    bytes.reserve(frame.pixels.size() * ChannelsPerPixel);
    for (Color pixel : frame.pixels) {
        bytes.push_back(static_cast<unsigned char>(pixel & 255u));
        bytes.push_back(static_cast<unsigned char>((pixel >> 8) & 255u));
        bytes.push_back(static_cast<unsigned char>((pixel >> 16) & 255u));
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, since buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}

FrameImage differencePicture(const FrameImage& a, const FrameImage& b)
{
    constexpr std::int32_t Magnification = 16;
    FrameImage picture;
    if (a.width != b.width || a.height != b.height) return picture;
    picture.width = a.width;
    picture.height = a.height;
    picture.pixels.resize(a.pixels.size());
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        Color out = OpaqueAlpha;
        for (int shift = 0; shift < 24; shift += 8) {
            const std::int32_t difference = std::abs(static_cast<std::int32_t>((a.pixels[i] >> shift) & 255u) -
                                                     static_cast<std::int32_t>((b.pixels[i] >> shift) & 255u));
            // A difference of 5 shows as 80, and 16 or more as 255. Each channel keeps its own
            // difference, so the tint tells which one is off.
            out |= static_cast<Color>(std::min(difference * Magnification, 255)) << shift;
        }
        picture.pixels[i] = out;
    }
    return picture;
}
