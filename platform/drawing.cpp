#include "platform/drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/fonts.h"
#include "platform/internal/screen_target.h"
#include "platform/internal/sprite_store.h"

namespace {

constexpr Color ColorChannels = 0x00FFFFFFu;
constexpr Color AlphaChannel = 0xFF000000u;
// Points of one colour are handed to the renderer in batches of at most this many.
constexpr std::size_t MaxBatchedScreenPoints = 4096;

struct CircularGradient {
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    std::int32_t radius = 0;
    GradientStop stops[MaxGradientStops] = {};
    std::int32_t stopCount = 0;
};

struct DrawingPass {
    bool open = false;
    bool onScreen = false;
    Sprite* sprite = nullptr;  // target of a sprite pass; the table keeps it at a fixed address
    bool pixelsChanged = false;
    std::uint32_t modeFlags = DrawDefault;
    PixelFilter filter = nullptr;
    CircularGradient gradient;
};

DrawingPass pass;
// These two outlive a pass on purpose: callers set them once for several passes.
Color frontColour = OpaqueWhite;
std::int32_t drawingFont = 0;

std::vector<ScreenPoint> screenBatch;
Color screenBatchColour = 0;

// The on-screen pixels of a ring, kept from one screen pass to the next: the
// orbit rings stay where they are frame after frame, and walking them again
// cost as much as composing the frame. Which pixels a ring has depends only on
// its centre, its radius and the screen's size; the colour is the pass's own.
struct KeptRing {
    std::int64_t centreX = 0;
    std::int64_t centreY = 0;
    std::int64_t radius = 0;
    std::int32_t targetWidth = 0;
    std::int32_t targetHeight = 0;
    std::uint64_t lastPass = 0;  // the screen pass that last drew it
    std::vector<ScreenPoint> points;
};

// Rings drawn in the last two screen passes (the frame loop draws one a frame);
// older ones are dropped.
std::vector<KeptRing> keptRings;
std::uint64_t screenPassNumber = 0;

enum class PixelSource { FrontColour, Gradient, Filter };

PixelSource pixelSource()
{
    if (pass.modeFlags & DrawFilter) return PixelSource::Filter;
    if (pass.modeFlags & DrawGradient) return PixelSource::Gradient;
    return PixelSource::FrontColour;
}

// Channels of the pixel that a write keeps (the channel rule as a mask).
Color keptChannels()
{
    if (pass.modeFlags & DrawAllChannels) return 0u;
    if (pass.modeFlags & DrawAlphaOnly) return ColorChannels;
    return AlphaChannel;
}

Color applyChannelRule(Color pixel, Color colour, Color kept) { return (pixel & kept) | (colour & ~kept); }

std::int32_t targetWidth()
{
    if (!pass.open) return 0;
    return pass.onScreen ? screenPixelWidth() : pass.sprite->image.width;
}

std::int32_t targetHeight()
{
    if (!pass.open) return 0;
    return pass.onScreen ? screenPixelHeight() : pass.sprite->image.height;
}

Color gradientColourAt(std::int32_t x, std::int32_t y)
{
    const CircularGradient& gradient = pass.gradient;
    if (gradient.stopCount == 0) return TransparentBlack;
    const std::int64_t dx = std::int64_t{x} - gradient.centreX;
    const std::int64_t dy = std::int64_t{y} - gradient.centreY;
    const std::int64_t distanceSquared = dx * dx + dy * dy;
    const std::int64_t radiusSquared = std::int64_t{gradient.radius} * gradient.radius;
    const double position = (gradient.radius <= 0 || distanceSquared >= radiusSquared)
                                ? 1.0
                                : std::sqrt(static_cast<double>(distanceSquared)) / gradient.radius;

    const GradientStop* stops = gradient.stops;
    if (position < stops[0].position) return stops[0].color;
    for (std::int32_t i = 0; i + 1 < gradient.stopCount; ++i) {
        if (position >= stops[i + 1].position) continue;
        // position lies in [stops[i], stops[i + 1]), a segment of non-zero width.
        const double fraction = (position - stops[i].position) / (stops[i + 1].position - stops[i].position);
        Color mixed = 0;
        for (std::uint32_t shift = 0; shift < 32; shift += 8) {
            const double from = static_cast<double>((stops[i].color >> shift) & 255u);
            const double to = static_cast<double>((stops[i + 1].color >> shift) & 255u);
            mixed |= static_cast<Color>(static_cast<std::int32_t>(from + (to - from) * fraction)) << shift;
        }
        return mixed;
    }
    return stops[gradient.stopCount - 1].color;
}

// Sprite pass: colours pixels left..right (inclusive, inside the sprite) of row y
// in the current mode. The source is chosen once per row; filters see the pixels
// in place, so one already rewritten in this pass gives its new colour.
void fillSpriteRow(std::int32_t y, std::int32_t left, std::int32_t right)
{
    SpriteImage& image = pass.sprite->image;
    Color* row = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    const Color kept = keptChannels();
    Color difference = 0;
    switch (pixelSource()) {
    case PixelSource::FrontColour: {
        const Color colour = frontColour;  // a local: pixel stores cannot alias it
        for (std::int32_t x = left; x <= right; ++x) {
            const Color written = applyChannelRule(row[x], colour, kept);
            difference |= written ^ row[x];
            row[x] = written;
        }
        break;
    }
    case PixelSource::Gradient:
        for (std::int32_t x = left; x <= right; ++x) {
            const Color written = applyChannelRule(row[x], gradientColourAt(x, y), kept);
            difference |= written ^ row[x];
            row[x] = written;
        }
        break;
    case PixelSource::Filter: {
        const PixelFilter filter = pass.filter;
        const Color source = frontColour;
        if (filter == nullptr) return;
        for (std::int32_t x = left; x <= right; ++x) {
            const Color written = filter(x, y, source, row[x]);
            difference |= written ^ row[x];
            row[x] = written;
        }
        break;
    }
    }
    if (difference != 0) pass.pixelsChanged = true;
}

// The screen has no alpha channel: what it shows is the colour made opaque.
Color opaque(Color colour) { return colour | AlphaChannel; }

// The screen shows only plain colours; an alpha-only write changes nothing visible.
bool screenShowsWrites()
{
    return pixelSource() == PixelSource::FrontColour &&
           ((pass.modeFlags & DrawAllChannels) || !(pass.modeFlags & DrawAlphaOnly));
}

void flushScreenPoints()
{
    if (screenBatch.empty()) return;
    screenDrawPoints(screenBatch.data(), static_cast<std::int32_t>(screenBatch.size()), screenBatchColour);
    screenBatch.clear();
}

void batchScreenPoint(std::int32_t x, std::int32_t y, Color colour)
{
    if (!screenBatch.empty() && (colour != screenBatchColour || screenBatch.size() >= MaxBatchedScreenPoints)) {
        flushScreenPoints();
    }
    screenBatchColour = colour;
    screenBatch.push_back({x, y});
}

// The same batches as handing each point to batchScreenPoint in turn.
void batchScreenPoints(const std::vector<ScreenPoint>& points, Color colour)
{
    if (points.empty()) return;
    if (!screenBatch.empty() && colour != screenBatchColour) flushScreenPoints();
    screenBatchColour = colour;
    for (std::size_t taken = 0; taken < points.size();) {
        if (screenBatch.size() >= MaxBatchedScreenPoints) flushScreenPoints();
        const std::size_t count = std::min(points.size() - taken, MaxBatchedScreenPoints - screenBatch.size());
        screenBatch.insert(screenBatch.end(), points.begin() + static_cast<std::ptrdiff_t>(taken),
                           points.begin() + static_cast<std::ptrdiff_t>(taken + count));
        taken += count;
    }
}

// One pixel of a shape in the current mode; outside the target it is skipped.
void shapePixel(std::int64_t x, std::int64_t y)
{
    if (x < 0 || y < 0 || x >= targetWidth() || y >= targetHeight()) return;
    const auto pixelX = static_cast<std::int32_t>(x);
    const auto pixelY = static_cast<std::int32_t>(y);
    if (!pass.onScreen) {
        fillSpriteRow(pixelY, pixelX, pixelX);
    } else if (screenShowsWrites()) {
        batchScreenPoint(pixelX, pixelY, opaque(frontColour));
    }
}

// A rectangle of shape pixels in the current mode, clipped to the target.
void shapeRect(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height)
{
    const std::int64_t clippedLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t clippedTop = std::max<std::int64_t>(top, 0);
    const std::int64_t clippedRight = std::min<std::int64_t>(left + width, targetWidth());
    const std::int64_t clippedBottom = std::min<std::int64_t>(top + height, targetHeight());
    if (clippedLeft >= clippedRight || clippedTop >= clippedBottom) return;
    if (pass.onScreen) {
        if (!screenShowsWrites()) return;
        flushScreenPoints();
        screenFillRect(static_cast<std::int32_t>(clippedLeft), static_cast<std::int32_t>(clippedTop),
                       static_cast<std::int32_t>(clippedRight - clippedLeft),
                       static_cast<std::int32_t>(clippedBottom - clippedTop), opaque(frontColour));
        return;
    }
    for (std::int64_t y = clippedTop; y < clippedBottom; ++y) {
        fillSpriteRow(static_cast<std::int32_t>(y), static_cast<std::int32_t>(clippedLeft),
                      static_cast<std::int32_t>(clippedRight - 1));
    }
}

// Largest w >= 0 with w * w <= value (value >= 0).
std::int64_t floorSqrt(std::int64_t value)
{
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(value)));
    while (root > 0 && root * root > value) --root;
    while ((root + 1) * (root + 1) <= value) ++root;
    return root;
}

// The midpoint ring of radius r, first octant (0 <= x <= y): the row it sets in
// column x. It is the largest y with x² + (y - 1/2)² < r², which is what the
// incremental midpoint algorithm picks; in integers, y (y - 1) < r² - x².
std::int64_t ringRowAt(std::int64_t radius, std::int64_t x)
{
    const std::int64_t room = radius * radius - x * x;
    if (room <= 0) return 0;
    std::int64_t y = static_cast<std::int64_t>(std::sqrt(static_cast<double>(room)) + 0.5);
    while (y > 0 && y * (y - 1) >= room) --y;
    while ((y + 1) * y < room) ++y;
    return y;
}

// Last column of the first octant: the largest x with x <= ringRowAt(r, x).
std::int64_t ringOctantEnd(std::int64_t radius)
{
    std::int64_t inside = 0;
    std::int64_t outside = radius + 1;
    while (outside - inside > 1) {
        const std::int64_t middle = inside + (outside - inside) / 2;
        if (middle <= ringRowAt(radius, middle)) inside = middle;
        else outside = middle;
    }
    return inside;
}

struct IndexRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

// Values v with 0 <= origin + sign * v < extent.
IndexRange onTargetValues(std::int64_t origin, std::int64_t sign, std::int64_t extent)
{
    if (sign > 0) return {-origin, extent - 1 - origin};
    return {origin - (extent - 1), origin};
}

// One of the eight mirror images of the first octant: the point for column x
// and ring row y is centre + (xSign * x, ySign * y), or with x and y swapped.
// Columns the image shares with a neighbour image (x = 0, x = y) are left to it.
struct RingOctant {
    bool swapped;
    std::int64_t xSign;
    std::int64_t ySign;
    bool skipsAxis;
    bool skipsDiagonal;
};

constexpr RingOctant RingOctants[] = {
    {false, 1, -1, false, false}, {false, -1, -1, true, false}, {false, 1, 1, false, false},
    {false, -1, 1, true, false},  {true, 1, -1, false, true},   {true, -1, -1, false, true},
    {true, 1, 1, true, true},     {true, -1, 1, true, true},
};

// The columns of the first octant (within 0..octantEnd) whose ring row lies
// within `rows`; ring rows fall as the column grows, so that is one interval.
IndexRange columnsWithRingRowIn(std::int64_t radius, std::int64_t octantEnd, IndexRange rows)
{
    // First column whose row is at most rows.last.
    std::int64_t low = 0;
    std::int64_t high = octantEnd + 1;
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (ringRowAt(radius, middle) <= rows.last) high = middle;
        else low = middle + 1;
    }
    const std::int64_t first = low;
    // Last column whose row is at least rows.first.
    low = -1;
    high = octantEnd;
    while (low < high) {
        const std::int64_t middle = high - (high - low) / 2;
        if (ringRowAt(radius, middle) >= rows.first) low = middle;
        else high = middle - 1;
    }
    return {first, low};
}

// Each pixel of the ring once, in octant order; only the columns that can land
// on the target are walked, so a ring far larger than the screen costs what is
// visible of it. `pixel` takes each (x, y), on the target or not.
template <typename Pixel>
void walkRing(std::int64_t centreX, std::int64_t centreY, std::int64_t radius, Pixel pixel)
{
    if (radius == 0) {
        pixel(centreX, centreY);
        return;
    }
    const std::int64_t width = targetWidth();
    const std::int64_t height = targetHeight();
    const std::int64_t octantEnd = ringOctantEnd(radius);
    for (const RingOctant& octant : RingOctants) {
        // Which target axis the column index drives directly, and which the ring row.
        const IndexRange columnRange = octant.swapped ? onTargetValues(centreY, octant.ySign, height)
                                                      : onTargetValues(centreX, octant.xSign, width);
        const IndexRange rowRange = octant.swapped ? onTargetValues(centreX, octant.xSign, width)
                                                   : onTargetValues(centreY, octant.ySign, height);
        const IndexRange rowColumns = columnsWithRingRowIn(radius, octantEnd, rowRange);
        const std::int64_t first = std::max({columnRange.first, rowColumns.first, std::int64_t{0}});
        const std::int64_t last = std::min({columnRange.last, rowColumns.last, octantEnd});
        for (std::int64_t column = first; column <= last; ++column) {
            const std::int64_t row = ringRowAt(radius, column);
            if (octant.skipsAxis && column == 0) continue;
            if (octant.skipsDiagonal && column == row) continue;
            if (octant.swapped) pixel(centreX + octant.xSign * row, centreY + octant.ySign * column);
            else pixel(centreX + octant.xSign * column, centreY + octant.ySign * row);
        }
    }
}

// The ring's on-screen pixels as kept from an earlier pass, or walked now and kept.
const std::vector<ScreenPoint>& screenRingPoints(std::int64_t centreX, std::int64_t centreY, std::int64_t radius)
{
    const std::int32_t width = targetWidth();
    const std::int32_t height = targetHeight();
    for (KeptRing& ring : keptRings) {
        if (ring.centreX == centreX && ring.centreY == centreY && ring.radius == radius && ring.targetWidth == width &&
            ring.targetHeight == height) {
            ring.lastPass = screenPassNumber;
            return ring.points;
        }
    }
    KeptRing& ring = keptRings.emplace_back();
    ring = KeptRing{centreX, centreY, radius, width, height, screenPassNumber, {}};
    walkRing(centreX, centreY, radius, [&ring, width, height](std::int64_t x, std::int64_t y) {
        if (x >= 0 && y >= 0 && x < width && y < height)
            ring.points.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    });
    return ring.points;
}

void drawRing(std::int64_t centreX, std::int64_t centreY, std::int64_t radius)
{
    if (pass.onScreen) {
        if (screenShowsWrites()) batchScreenPoints(screenRingPoints(centreX, centreY, radius), opaque(frontColour));
        return;
    }
    walkRing(centreX, centreY, radius, [](std::int64_t x, std::int64_t y) { shapePixel(x, y); });
}

// Row by row, top to bottom, each row left to right: in-place filters rely on
// a fixed order.
void drawDisc(std::int64_t centreX, std::int64_t centreY, std::int64_t radius)
{
    const std::int64_t firstRow = std::max<std::int64_t>(centreY - radius, 0);
    const std::int64_t lastRow = std::min<std::int64_t>(centreY + radius, std::int64_t{targetHeight()} - 1);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        const std::int64_t dy = y - centreY;
        const std::int64_t halfWidth = floorSqrt(radius * radius - dy * dy);
        shapeRect(centreX - halfWidth, y, 2 * halfWidth + 1, 1);
    }
}

bool isBoundary(Color pixel, Color boundary) { return ((pixel ^ boundary) & ColorChannels) == 0; }

}  // namespace

bool beginDrawingOnSprite(SpriteSlot slot)
{
    endDrawing();
    Sprite* sprite = findSprite(slot);
    if (sprite == nullptr) return false;
    pass = DrawingPass{};
    pass.open = true;
    pass.sprite = sprite;
    return true;
}

bool beginDrawingOnScreen()
{
    endDrawing();
    if (!screenAvailable()) return false;
    pass = DrawingPass{};
    pass.open = true;
    pass.onScreen = true;
    ++screenPassNumber;
    std::erase_if(keptRings, [](const KeptRing& ring) { return ring.lastPass + 1 < screenPassNumber; });
    return true;
}

void endDrawing()
{
    if (!pass.open) return;
    if (pass.onScreen) {
        flushScreenPoints();
        screenPassEnded();
    } else if (pass.pixelsChanged) ++pass.sprite->revision;
    pass = DrawingPass{};
}

std::int32_t drawingTargetWidth() { return targetWidth(); }
std::int32_t drawingTargetHeight() { return targetHeight(); }

void setDrawMode(std::uint32_t modeFlags) { pass.modeFlags = modeFlags; }
std::uint32_t drawMode() { return pass.modeFlags; }
void setFrontColor(Color color) { frontColour = color; }
Color frontColor() { return frontColour; }
void setPixelFilter(PixelFilter filter) { pass.filter = filter; }

void setCircularGradient(std::int32_t centreX, std::int32_t centreY, std::int32_t radius,
                         const GradientStop* stops, std::int32_t stopCount)
{
    CircularGradient& gradient = pass.gradient;
    gradient.centreX = centreX;
    gradient.centreY = centreY;
    gradient.radius = radius;
    gradient.stopCount = stops == nullptr ? 0 : std::clamp(stopCount, 0, MaxGradientStops);
    std::copy(stops, stops + gradient.stopCount, gradient.stops);
}

void plot(std::int32_t x, std::int32_t y)
{
    if (pass.open) shapePixel(x, y);
}

void plotSpan(std::int32_t x, std::int32_t y, const Color* colors, std::int32_t count)
{
    if (!pass.open || y < 0 || y >= targetHeight()) return;
    const std::int64_t first = std::max<std::int64_t>(x, 0);
    const std::int64_t end = std::min<std::int64_t>(std::int64_t{x} + count, targetWidth());
    if (first >= end) return;
    const Color* source = colors + (first - x);
    if (pass.onScreen) {
        if ((pass.modeFlags & DrawAlphaOnly) && !(pass.modeFlags & DrawAllChannels)) return;
        for (std::int64_t column = first; column < end; ++column) {
            batchScreenPoint(static_cast<std::int32_t>(column), y, opaque(*source++));
        }
        return;
    }
    SpriteImage& image = pass.sprite->image;
    Color* row = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
    const Color kept = keptChannels();
    Color difference = 0;
    for (std::int64_t column = first; column < end; ++column) {
        const Color written = applyChannelRule(row[column], *source++, kept);
        difference |= written ^ row[column];
        row[column] = written;
    }
    if (difference != 0) pass.pixelsChanged = true;
}

Color readPoint(std::int32_t x, std::int32_t y)
{
    if (!pass.open || pass.onScreen) return 0;
    const SpriteImage& image = pass.sprite->image;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0;
    return image.at(x, y);
}

void drawBox(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    if (!pass.open || width <= 0 || height <= 0) return;
    if (!(pass.modeFlags & DrawOutline)) {
        shapeRect(left, top, width, height);
        return;
    }
    const std::int64_t bottomRow = std::int64_t{top} + height - 1;
    const std::int64_t rightColumn = std::int64_t{left} + width - 1;
    shapeRect(left, top, width, 1);
    if (height > 1) shapeRect(left, bottomRow, width, 1);
    if (height > 2) {
        shapeRect(left, std::int64_t{top} + 1, 1, height - 2);
        if (width > 1) shapeRect(rightColumn, std::int64_t{top} + 1, 1, height - 2);
    }
}

void drawCircle(std::int32_t centreX, std::int32_t centreY, std::int32_t radius)
{
    if (!pass.open || radius < 0) return;
    if (pass.modeFlags & DrawOutline) drawRing(centreX, centreY, radius);
    else drawDisc(centreX, centreY, radius);
}

void floodFill(std::int32_t x, std::int32_t y, Color boundary)
{
    if (!pass.open || pass.onScreen) return;
    SpriteImage& image = pass.sprite->image;
    const std::int32_t width = image.width;
    const std::int32_t height = image.height;
    if (x < 0 || y < 0 || x >= width || y >= height) return;

    // Writes may leave a pixel's colour as it was (alpha-only), so reached
    // pixels are remembered here rather than recognised by their colour.
    std::vector<std::uint8_t> reached(image.pixels.size(), 0);
    auto index = [width](std::int32_t column, std::int32_t row) {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(column);
    };
    auto fillable = [&](std::int32_t column, std::int32_t row) {
        const std::size_t at = index(column, row);
        return reached[at] == 0 && !isBoundary(image.pixels[at], boundary);
    };

    const Color kept = keptChannels();
    Color difference = 0;
    std::vector<ScreenPoint> seeds;
    seeds.push_back({x, y});
    while (!seeds.empty()) {
        const ScreenPoint seed = seeds.back();
        seeds.pop_back();
        if (!fillable(seed.x, seed.y)) continue;
        std::int32_t left = seed.x;
        while (left > 0 && fillable(left - 1, seed.y)) --left;
        std::int32_t right = seed.x;
        while (right + 1 < width && fillable(right + 1, seed.y)) ++right;
        for (std::int32_t column = left; column <= right; ++column) {
            const std::size_t at = index(column, seed.y);
            reached[at] = 1;
            const Color written = applyChannelRule(image.pixels[at], frontColour, kept);
            difference |= written ^ image.pixels[at];
            image.pixels[at] = written;
        }
        // One seed per run of fillable pixels in the rows above and below.
        for (const std::int32_t row : {seed.y - 1, seed.y + 1}) {
            if (row < 0 || row >= height) continue;
            bool inRun = false;
            for (std::int32_t column = left; column <= right; ++column) {
                const bool open = fillable(column, row);
                if (open && !inRun) seeds.push_back({column, row});
                inRun = open;
            }
        }
    }
    if (difference != 0) pass.pixelsChanged = true;
}

void setDrawingFont(std::int32_t fontSlot) { drawingFont = fontSlot; }

void drawText(std::int32_t x, std::int32_t y, std::string_view text)
{
    if (!pass.open || !pass.onScreen) return;
    flushScreenPoints();
    screenDrawText(x, y, text, drawingFont, opaque(frontColour));
}

std::int32_t textWidth(std::string_view text) { return measureTextWidth(drawingFont, text); }
