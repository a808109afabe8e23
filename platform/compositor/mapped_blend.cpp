// Straight-alpha bilinear blending of a mapped image (see mapped_blend.h).
#include "platform/compositor/mapped_blend.h"
#include "platform/compositor/mapped_blend_lanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Sample points in fixed point with 32 fractional bits: steps along a row stay
// exact to far below a texel over any screen width.
constexpr int FractionBits = SampleFractionBits;
constexpr double FixedOne = 4294967296.0;
constexpr std::int64_t HalfTexel = std::int64_t{1} << (FractionBits - 1);
// Interpolation weights in 1/256 of a texel, as GL's filtering uses.
constexpr int WeightBits = 8;
constexpr std::uint32_t WeightOne = 1u << WeightBits;
constexpr std::uint64_t LaneMask = 0x000000FF000000FFull;
constexpr int ProductShift = 2 * WeightBits;
constexpr std::uint64_t ProductHalf = std::uint64_t{1} << (ProductShift - 1);
constexpr std::uint32_t Opaque = 255;

std::int64_t toFixed(double value) { return std::llround(value * FixedOne); }

// Channels 0 and 2, and 1 and 3, of a pixel in two 32-bit lanes each, so one
// multiply weighs two channels.
std::uint64_t evenLanes(std::uint32_t pixel) { return (pixel | (std::uint64_t{pixel} << 16)) & LaneMask; }
std::uint64_t oddLanes(std::uint32_t pixel) { return ((pixel >> 8) | (std::uint64_t{pixel >> 8} << 16)) & LaneMask; }

// Colour layout (red low) to the destination's (blue low).
std::uint32_t blueLow(std::uint32_t color)
{
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

std::uint32_t divideBy255(std::uint32_t value)
{
    const std::uint32_t rounded = value + 128;
    return (rounded + (rounded >> 8)) >> 8;
}

// Colour x a + background x (1 - a) on each channel; premultiplied alpha kept.
std::uint32_t blendOver(std::uint32_t straight, std::uint32_t background)
{
    const std::uint32_t alpha = straight >> 24;
    if (alpha == 0) return background;
    if (alpha == Opaque) return straight;
    const std::uint32_t rest = Opaque - alpha;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t colour = (straight >> shift) & 255u;
        const std::uint32_t under = (background >> shift) & 255u;
        result |= divideBy255(colour * alpha + under * rest) << shift;
    }
    const std::uint32_t underAlpha = background >> 24;
    return result | ((alpha + divideBy255(underAlpha * rest)) << 24);
}

#if defined(__SSE2__)
// The same interpolation for four texels that all lie inside the image, two
// channels of 16 bits per pixel pair at a time: vertical weights first (16-bit
// sums), halved to stay signed, then the horizontal pair through one madd.
std::uint32_t interiorBilinearSample(const std::uint32_t* row0, const std::uint32_t* row1, std::uint32_t fractionU,
                                     std::uint32_t fractionV)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row0)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1)), zero);
    const __m128i vertical =
        _mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(static_cast<short>(WeightOne - fractionV))),
                      _mm_mullo_epi16(bottom, _mm_set1_epi16(static_cast<short>(fractionV))));
    const __m128i halved = _mm_srli_epi16(vertical, 1);
    const __m128i pairs = _mm_unpacklo_epi16(halved, _mm_srli_si128(halved, 8));
    const __m128i weights = _mm_set1_epi32(static_cast<int>((fractionU << 16) | (WeightOne - fractionU)));
    constexpr int HalvedShift = ProductShift - 1;
    const __m128i sums = _mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(1 << (HalvedShift - 1)));
    const __m128i channels = _mm_srli_epi32(sums, HalvedShift);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(channels, zero), zero);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
}
#endif

// The four texels around the sample point, weighed; colour and alpha stay straight.
std::uint32_t bilinearSample(const StraightImage& image, std::int64_t u, std::int64_t v)
{
    const std::int64_t sampleU = u - HalfTexel;
    const std::int64_t sampleV = v - HalfTexel;
    const auto fractionU = static_cast<std::uint32_t>((sampleU >> (FractionBits - WeightBits)) & (WeightOne - 1));
    const auto fractionV = static_cast<std::uint32_t>((sampleV >> (FractionBits - WeightBits)) & (WeightOne - 1));
    const auto left = static_cast<std::int32_t>(sampleU >> FractionBits);
    const auto top = static_cast<std::int32_t>(sampleV >> FractionBits);
    const std::int32_t lastX = image.width - 1;
    const std::int32_t lastY = image.height - 1;
#if defined(__SSE2__)
    if (left >= 0 && top >= 0 && left < lastX && top < lastY) {
        const std::uint32_t* row0 = image.pixels + static_cast<std::size_t>(top) * image.width + left;
        if (((row0[0] | row0[1] | row0[image.width] | row0[image.width + 1]) >> 24) == 0) return 0;
        return interiorBilinearSample(row0, row0 + image.width, fractionU, fractionV);
    }
#endif
    const std::int32_t x0 = std::clamp(left, 0, lastX);
    const std::int32_t x1 = std::clamp(left + 1, 0, lastX);
    const std::uint32_t* row0 = image.pixels + static_cast<std::size_t>(std::clamp(top, 0, lastY)) * image.width;
    const std::uint32_t* row1 = image.pixels + static_cast<std::size_t>(std::clamp(top + 1, 0, lastY)) * image.width;
    const std::uint32_t p00 = row0[x0];
    const std::uint32_t p01 = row0[x1];
    const std::uint32_t p10 = row1[x0];
    const std::uint32_t p11 = row1[x1];
    if (((p00 | p01 | p10 | p11) >> 24) == 0) return 0;
    const std::uint64_t w00 = (WeightOne - fractionU) * (WeightOne - fractionV);
    const std::uint64_t w01 = fractionU * (WeightOne - fractionV);
    const std::uint64_t w10 = (WeightOne - fractionU) * fractionV;
    const std::uint64_t w11 = fractionU * fractionV;
    const std::uint64_t even =
        evenLanes(p00) * w00 + evenLanes(p01) * w01 + evenLanes(p10) * w10 + evenLanes(p11) * w11 + (ProductHalf | (ProductHalf << 32));
    const std::uint64_t odd =
        oddLanes(p00) * w00 + oddLanes(p01) * w01 + oddLanes(p10) * w10 + oddLanes(p11) * w11 + (ProductHalf | (ProductHalf << 32));
    const std::uint64_t evenChannels = (even >> ProductShift) & LaneMask;
    const std::uint64_t oddChannels = (odd >> ProductShift) & LaneMask;
    return static_cast<std::uint32_t>(evenChannels | (evenChannels >> 16)) |
           (static_cast<std::uint32_t>(oddChannels | (oddChannels >> 16)) << 8);
}

std::uint32_t nearestSample(const StraightImage& image, std::int64_t u, std::int64_t v)
{
    const auto x = static_cast<std::int32_t>(u >> FractionBits);
    const auto y = static_cast<std::int32_t>(v >> FractionBits);
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// Steps [first, end) of a row.
struct StepRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
};

// Smallest i with start + step i >= limit, for step > 0.
std::int64_t firstStepReaching(std::int64_t start, std::int64_t step, std::int64_t limit)
{
    if (start >= limit) return 0;
    return (limit - start + step - 1) / step;
}

// Keeps the steps i of `range` with 0 <= start + step i < end.
void narrowToInside(StepRange& range, std::int64_t start, std::int64_t step, std::int64_t end)
{
    if (step == 0) {
        if (start < 0 || start >= end) range.end = range.first;
        return;
    }
    if (step > 0) {
        range.first = std::max(range.first, firstStepReaching(start, step, 0));
        range.end = std::min(range.end, firstStepReaching(start, step, end));
        return;
    }
    // Going down: inside while start + step i >= 0 and < end.
    range.first = std::max(range.first, firstStepReaching(-start, -step, 1 - end));
    range.end = std::min(range.end, firstStepReaching(-start, -step, 1));
}

// Straight colour (0..255) and alpha (0..1) at (u, v), unrounded.
struct PreciseSample {
    float channels[4] = {};  // Colour layout order: red, green, blue, alpha
};

// Where a sample coordinate (fixed point) falls: the texel whose centre is
// at or before it, and the fraction of the way to the next one.
struct SamplePlace {
    std::int32_t texel = 0;
    float fraction = 0.0f;
    std::int32_t shortFraction = 0;  // the fraction's top 15 bits
};

SamplePlace samplePlace(std::int64_t coordinate)
{
    constexpr double FractionScale = 1.0 / FixedOne;
    constexpr std::int64_t FractionMask = (std::int64_t{1} << FractionBits) - 1;
    const std::int64_t sample = coordinate - HalfTexel;
    return {static_cast<std::int32_t>(sample >> FractionBits),
            static_cast<float>(static_cast<double>(sample & FractionMask) * FractionScale),
            static_cast<std::int32_t>((sample & FractionMask) >> (FractionBits - ShortFractionBits))};
}

// The four texels around a sample point, clamped at the edges, and the
// point's place between them.
struct SampleQuad {
    std::uint32_t texels[4] = {};  // top-left, top-right, bottom-left, bottom-right
    float fractionU = 0.0f;
    float fractionV = 0.0f;
};

SampleQuad sampleQuad(const StraightImage& image, std::int64_t u, std::int64_t v)
{
    const SamplePlace column = samplePlace(u);
    const SamplePlace line = samplePlace(v);
    const std::int32_t lastX = image.width - 1;
    const std::int32_t lastY = image.height - 1;
    const std::int32_t x0 = std::clamp(column.texel, 0, lastX);
    const std::int32_t x1 = std::clamp(column.texel + 1, 0, lastX);
    const std::uint32_t* row0 = image.pixels + static_cast<std::size_t>(std::clamp(line.texel, 0, lastY)) * image.width;
    const std::uint32_t* row1 = image.pixels + static_cast<std::size_t>(std::clamp(line.texel + 1, 0, lastY)) * image.width;
    return {{row0[x0], row0[x1], row1[x0], row1[x1]}, column.fraction, line.fraction};
}

constexpr float Levels = 255.0f;

// A texel's channel c as a sample takes it: colour in levels, alpha as a
// fraction of one (divided before filtering, so every step below agrees).
float texelChannel(std::uint32_t texel, int c)
{
    constexpr int AlphaChannel = 3;
    const auto value = static_cast<float>((texel >> (8 * c)) & 255u);
    return c == AlphaChannel ? value / Levels : value;
}

// a + (b - a) f: filtering along one axis, the same steps in every form.
float towards(float a, float b, float f) { return a + f * (b - a); }

// Bilinear: along the top and the bottom texel row first, then between them.
PreciseSample preciseSample(const StraightImage& image, std::int64_t u, std::int64_t v, bool bilinear)
{
    PreciseSample sample;
    if (!bilinear) {
        const std::uint32_t texel = nearestSample(image, u, v);
        for (int c = 0; c < 4; ++c) sample.channels[c] = texelChannel(texel, c);
        return sample;
    }
    const SampleQuad quad = sampleQuad(image, u, v);
    for (int c = 0; c < 4; ++c) {
        const float top = towards(texelChannel(quad.texels[0], c), texelChannel(quad.texels[1], c), quad.fractionU);
        const float bottom = towards(texelChannel(quad.texels[2], c), texelChannel(quad.texels[3], c), quad.fractionU);
        sample.channels[c] = towards(top, bottom, quad.fractionV);
    }
    return sample;
}

// lround for the values the backdrop holds (0 <= value < 2^23), inline: the
// fraction below a float's whole part is exact there.
std::int32_t roundHalfUp(float value)
{
    const auto whole = static_cast<std::int32_t>(value);
    return whole + (value - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

constexpr float ColourUnits = 128.0f;

void accumulate(ColourBackdropPixel& pixel, const PreciseSample& sample)
{
    const float alpha = sample.channels[3];
    if (alpha <= 0.0f) return;
    const float rest = 1.0f - alpha;
    const auto mix = [&](std::uint16_t under, float colour) {
        return static_cast<std::uint16_t>(roundHalfUp(colour * alpha * ColourUnits + under * rest));
    };
    pixel.red = mix(pixel.red, sample.channels[0]);
    pixel.green = mix(pixel.green, sample.channels[1]);
    pixel.blue = mix(pixel.blue, sample.channels[2]);
    pixel.keep = static_cast<std::uint16_t>(roundHalfUp(pixel.keep * rest));
}

// A kept pixel's P per channel and k, blue-low order, k last; `colours`
// those of its row.
void unpackBackdrop(const ColourBackdropPixel* colours, const BackdropPixel& pixel, std::int32_t layers[4])
{
    if (isColoured(pixel.grey)) {
        const ColourBackdropPixel& colour = colours[colourIndexOf(pixel.grey)];
        layers[0] = colour.blue;
        layers[1] = colour.green;
        layers[2] = colour.red;
        layers[3] = colour.keep;
        return;
    }
    layers[0] = layers[1] = layers[2] = pixel.grey;
    layers[3] = pixel.keep;
}

#if defined(__SSE2__)
// Two or four backdrop pixels from `over` in 32-bit lanes, grey low and keep high.
__m128i backdropWords(BackdropPixels over, int count)
{
    const auto load = [&](const std::uint16_t* values) {
        if (count == 4) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values));
        std::int32_t pair = 0;
        std::memcpy(&pair, values, sizeof(pair));
        return _mm_cvtsi32_si128(pair);
    };
    return _mm_unpacklo_epi16(load(over.greys), load(over.keeps));
}
#endif

// Calls visitRow(y, first, end, u, v, stepU, stepV) for each row of
// [x0, x1) x [y0, y1) with the run of pixels [first, end) whose centres map
// inside the image, (u, v) being the centre of pixel `first` in the image,
// fixed point. Each row steps from the screen's left edge, so a pixel samples
// the same point however the screen is split into boxes.
template <typename VisitRow>
void forEachMappedRow(const StraightImage& image, const double toSource[6], std::int32_t x0, std::int32_t y0,
                      std::int32_t x1, std::int32_t y1, VisitRow visitRow)
{
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return;
    const std::int64_t stepU = toFixed(toSource[0]);
    const std::int64_t stepV = toFixed(toSource[3]);
    const std::int64_t endU = std::int64_t{image.width} << FractionBits;
    const std::int64_t endV = std::int64_t{image.height} << FractionBits;
    constexpr double LeftCentre = 0.5;
    for (std::int32_t y = y0; y < y1; ++y) {
        const double centreY = y + 0.5;
        std::int64_t u = toFixed(toSource[0] * LeftCentre + toSource[1] * centreY + toSource[2]) + stepU * x0;
        std::int64_t v = toFixed(toSource[3] * LeftCentre + toSource[4] * centreY + toSource[5]) + stepV * x0;
        StepRange covered{0, x1 - x0};
        narrowToInside(covered, u, stepU, endU);
        narrowToInside(covered, v, stepV, endV);
        if (covered.first >= covered.end) continue;
        u += stepU * covered.first;
        v += stepV * covered.first;
        visitRow(y, x0 + static_cast<std::int32_t>(covered.first), x0 + static_cast<std::int32_t>(covered.end), u, v,
                 stepU, stepV);
    }
}

// Calls visit(pixel, u, v) for each pixel of [x0, x1) x [y0, y1) whose centre
// maps inside the image, as forEachMappedRow.
template <typename Pixel, typename Visit>
void forEachMappedPixel(const StraightImage& image, const double toSource[6], std::int32_t x0, std::int32_t y0,
                        std::int32_t x1, std::int32_t y1, Pixel* destination, std::int32_t pitchPixels, Visit visit)
{
    forEachMappedRow(image, toSource, x0, y0, x1, y1,
                     [&](std::int32_t y, std::int32_t first, std::int32_t end, std::int64_t u, std::int64_t v,
                         std::int64_t stepU, std::int64_t stepV) {
                         Pixel* row = destination + static_cast<std::size_t>(y) * pitchPixels;
                         for (std::int32_t x = first; x < end; ++x, u += stepU, v += stepV) visit(row[x], u, v);
                     });
}

// X k + P of one pixel, P per channel and k in blue-low order, rounded once.
std::uint32_t shownThrough(std::uint32_t pixel, const std::int32_t layers[4])
{
    constexpr int KeepBits = 15;
    constexpr std::int32_t ColourToKeepUnits = 256;
    constexpr std::int32_t Half = 1 << (KeepBits - 1);
    const std::int32_t keep = layers[3];
    std::uint32_t result = pixel & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const auto under = static_cast<std::int32_t>((pixel >> (8 * c)) & 255u);
        const std::int32_t value = (under * keep + layers[c] * ColourToKeepUnits + Half) >> KeepBits;
        result |= static_cast<std::uint32_t>(std::min(value, 255)) << (8 * c);
    }
    return result;
}

}  // namespace

void accumulateMappedImage(const StraightImage& image, const double toSource[6], bool bilinear, std::int32_t x0,
                           std::int32_t y0, std::int32_t x1, std::int32_t y1, ColourBackdropPixel* destination,
                           std::int32_t destinationTop, std::int32_t pitchPixels)
{
    forEachMappedRow(image, toSource, x0, y0, x1, y1,
                     [&](std::int32_t y, std::int32_t first, std::int32_t end, std::int64_t u, std::int64_t v,
                         std::int64_t stepU, std::int64_t stepV) {
                         ColourBackdropPixel* row = destination + static_cast<std::size_t>(y - destinationTop) * pitchPixels;
                         for (std::int32_t x = first; x < end; ++x, u += stepU, v += stepV)
                             accumulate(row[x], preciseSample(image, u, v, bilinear));
                     });
}

const std::uint32_t* underRow(const UnderPixels& under, std::int32_t y, std::int32_t x0, std::int32_t x1)
{
    const std::uint32_t* own = under.pixels + static_cast<std::size_t>(y) * under.pitchPixels;
    if (under.usedRows[0] == nullptr || x0 >= x1) return own;
    const std::size_t tileRow = static_cast<std::size_t>(y / UnderRowsTile) * under.tilesX;
    const std::uint16_t* held = under.usedRows[0] + tileRow;
    const std::uint16_t* drawn = under.usedRows[1] + tileRow;
    const auto bit = static_cast<std::uint16_t>(1u << (y % UnderRowsTile));
    std::int32_t tx = x0 / UnderRowsTile;
    const std::int32_t end = (x1 - 1) / UnderRowsTile + 1;
#if defined(__SSE2__)
    // Eight tiles at a time: a 512-pixel run at 4K has 32.
    constexpr std::int32_t Tiles = 8;
    const __m128i bits = _mm_set1_epi16(static_cast<short>(bit));
    for (; tx + Tiles <= end; tx += Tiles) {
        const __m128i marks = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(held + tx)),
                                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(drawn + tx)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(marks, bits), _mm_setzero_si128())) != 0xFFFF) return own;
    }
#endif
    for (; tx < end; ++tx)
        if (((held[tx] | drawn[tx]) & bit) != 0) return own;
    return under.plainRow;
}

namespace {

// Whether a run's row of `under` from x on (underRow's) is the plain row of a
// black pixel, over which the wide steps work out less.
bool plainBlackRow(const UnderPixels& under, const std::uint32_t* row, std::int32_t x)
{
    return row == under.plainRow && (row[x] & 0x00FFFFFFu) == 0;
}

}  // namespace

void applyBackdrop(const BackdropView& backdrop, const UnderPixels& under, std::int32_t x0, std::int32_t y0,
                   std::int32_t x1, std::int32_t y1, std::uint32_t* destination, std::int32_t pitchPixels)
{
#if defined(__SSE2__)
    // X k + P in units of 1/32768 of a level: X k + P128 x 256, rounded.
    constexpr int KeepBits = 15;
    constexpr std::uint32_t ColourToKeepUnits = 256;
    constexpr std::uint32_t Half = 1u << (KeepBits - 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i colourUnits = _mm_set1_epi16(static_cast<short>(ColourToKeepUnits));
    const __m128i half = _mm_set1_epi32(static_cast<int>(Half));
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
#endif
    const bool sixteens = sixteenLaneStepsAvailable();
    for (std::int32_t y = y0; y < y1; ++y) {
        const BackdropPixels over = backdrop.pixels + static_cast<std::size_t>(y) * backdrop.pitchPixels;
        const ColourBackdropPixel* const colours = rowColours(backdrop, y);
        const std::uint32_t* source = underRow(under, y, x0, x1);
        std::uint32_t* row = destination + static_cast<std::size_t>(y) * pitchPixels;
        std::int32_t x = x0;
        if (sixteens) {
            const bool underBlack = plainBlackRow(under, source, x0);
            x += applyBackdropSixteens(over + x, colours, source + x, underBlack, row + x, x1 - x);
        }
        std::int32_t unpacked[4];
#if defined(__SSE2__)
        // Two pixels at a time: their (X, P) pairs against (k, 256), one madd each.
        for (; x + 1 < x1; x += 2) {
            const __m128i layers = backdropWords(over + x, 2);
            // A coloured pixel among the two: one by one.
            constexpr int ColouredBits = 0x22;
            if ((_mm_movemask_epi8(layers) & ColouredBits) != 0) {
                for (int i = 0; i < 2; ++i) {
                    unpackBackdrop(colours, over[x + i], unpacked);
                    row[x + i] = shownThrough(source[x + i], unpacked);
                }
                continue;
            }
            const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + x));
            const __m128i greys = _mm_unpacklo_epi64(_mm_shufflelo_epi16(layers, _MM_SHUFFLE(0, 0, 0, 0)),
                                                     _mm_shufflelo_epi16(layers, _MM_SHUFFLE(2, 2, 2, 2)));
            const __m128i keeps = _mm_unpacklo_epi64(_mm_shufflelo_epi16(layers, _MM_SHUFFLE(1, 1, 1, 1)),
                                                     _mm_shufflelo_epi16(layers, _MM_SHUFFLE(3, 3, 3, 3)));
            const __m128i channels = _mm_unpacklo_epi8(pixels, zero);
            const __m128i firstPairs = _mm_unpacklo_epi16(channels, greys);
            const __m128i secondPairs = _mm_unpackhi_epi16(channels, greys);
            const __m128i firstWeights = _mm_unpacklo_epi16(keeps, colourUnits);
            const __m128i secondWeights = _mm_unpackhi_epi16(keeps, colourUnits);
            const __m128i first = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(firstPairs, firstWeights), half), KeepBits);
            const __m128i second = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(secondPairs, secondWeights), half), KeepBits);
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(first, second), zero);
            const __m128i result = _mm_or_si128(_mm_and_si128(packed, colourMask), _mm_and_si128(pixels, alphaMask));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), result);
        }
#endif
        for (; x < x1; ++x) {
            unpackBackdrop(colours, over[x], unpacked);
            row[x] = shownThrough(source[x], unpacked);
        }
    }
}

namespace {

#if defined(__SSE2__)
// A texel's four channels as texelChannel gives them.
__m128 texelLanes(std::uint32_t texel)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(texel)), zero);
    return _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(bytes, zero)), _mm_set_ps(Levels, 1.0f, 1.0f, 1.0f));
}

__m128 towardsLanes(__m128 a, __m128 b, __m128 f) { return _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(b, a))); }

// preciseSample in four lanes (Colour layout order), the same operations in
// the same order, so the same floats.
__m128 preciseSampleLanes(const StraightImage& image, std::int64_t u, std::int64_t v, bool bilinear)
{
    if (!bilinear) return texelLanes(nearestSample(image, u, v));
    const SampleQuad quad = sampleQuad(image, u, v);
    const __m128 fu = _mm_set1_ps(quad.fractionU);
    const __m128 top = towardsLanes(texelLanes(quad.texels[0]), texelLanes(quad.texels[1]), fu);
    const __m128 bottom = towardsLanes(texelLanes(quad.texels[2]), texelLanes(quad.texels[3]), fu);
    return towardsLanes(top, bottom, _mm_set1_ps(quad.fractionV));
}
#endif

#if defined(__SSE2__)
// unpackBackdrop in four lanes.
__m128i backdropLanes(const ColourBackdropPixel* colours, const BackdropPixel& pixel)
{
    if (isColoured(pixel.grey)) {
        const __m128i layers = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(colours + colourIndexOf(pixel.grey)));
        return _mm_unpacklo_epi16(layers, _mm_setzero_si128());
    }
    return _mm_set_epi32(pixel.keep, pixel.grey, pixel.grey, pixel.grey);
}

// shownThrough with the layers in four lanes: (X, P) pairs against (k, 256).
std::uint32_t shownThroughLanes(std::uint32_t pixel, __m128i layers)
{
    constexpr int KeepBits = 15;
    const __m128i zero = _mm_setzero_si128();
    const __m128i narrow = _mm_packs_epi32(layers, layers);
    const __m128i channels = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(pixel)), zero);
    const __m128i pairs = _mm_unpacklo_epi16(channels, narrow);
    const __m128i weights = _mm_unpacklo_epi16(_mm_shufflelo_epi16(narrow, _MM_SHUFFLE(3, 3, 3, 3)), _mm_set1_epi16(256));
    const __m128i sums =
        _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(1 << (KeepBits - 1))), KeepBits);
    const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(sums, zero), zero);
    return (pixel & 0xFF000000u) | (static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed)) & 0x00FFFFFFu);
}

// accumulate() of one more image onto backdrop layers, per channel, in
// blue-low order with k last; false where the image is clear.
bool layersWithImage(__m128i backdrop, const StraightImage& image, std::int64_t u, std::int64_t v, bool bilinear,
                     __m128i& layers)
{
    const __m128 sample = preciseSampleLanes(image, u, v, bilinear);
    const float alpha = _mm_cvtss_f32(_mm_shuffle_ps(sample, sample, _MM_SHUFFLE(3, 3, 3, 3)));
    if (alpha <= 0.0f) return false;
    const float rest = 1.0f - alpha;
    // Blue, green, red and a zero where k goes: k takes no colour.
    const __m128 colour = _mm_and_ps(_mm_shuffle_ps(sample, sample, _MM_SHUFFLE(3, 0, 1, 2)),
                                     _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    const __m128 under = _mm_cvtepi32_ps(backdrop);
    const __m128 mixed = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(colour, _mm_set1_ps(alpha)), _mm_set1_ps(ColourUnits)),
                                    _mm_mul_ps(under, _mm_set1_ps(rest)));
    // roundHalfUp in four lanes.
    const __m128i whole = _mm_cvttps_epi32(mixed);
    const __m128 fraction = _mm_sub_ps(mixed, _mm_cvtepi32_ps(whole));
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    layers = _mm_sub_epi32(whole, up);
    return true;
}
#else
bool layersWithImage(const std::int32_t backdrop[4], const StraightImage& image, std::int64_t u, std::int64_t v,
                     bool bilinear, std::int32_t layers[4])
{
    const PreciseSample sample = preciseSample(image, u, v, bilinear);
    const float alpha = sample.channels[3];
    if (alpha <= 0.0f) return false;
    const float rest = 1.0f - alpha;
    for (int c = 0; c < 3; ++c)
        layers[c] = roundHalfUp(sample.channels[2 - c] * alpha * ColourUnits + backdrop[c] * rest);
    layers[3] = roundHalfUp(backdrop[3] * rest);
    return true;
}
#endif

}  // namespace

namespace {

#if defined(__SSE2__)
// Channel `shift` of four pixels, as floats.
__m128 channelOf(__m128i pixels, int shift)
{
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(pixels, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(255)));
}

__m128 roundHalfUpLanes(__m128 value)
{
    const __m128i whole = _mm_cvttps_epi32(value);
    const __m128 fraction = _mm_sub_ps(value, _mm_cvtepi32_ps(whole));
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
    return _mm_cvtepi32_ps(_mm_sub_epi32(whole, up));
}

// One channel shown: (X k + P x 256 + half) >> 15, at most 255, as an
// integer; exact in floats, every term a whole number below 2^24.
__m128i shownChannel(__m128 under, __m128 keep, __m128 layer)
{
    constexpr float ColourToKeepUnits = 256.0f;
    constexpr float Half = 16384.0f;
    constexpr float KeepUnit = 1.0f / 32768.0f;
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(under, keep), _mm_mul_ps(layer, _mm_set1_ps(ColourToKeepUnits))),
                                  _mm_set1_ps(Half));
    const __m128 shown = _mm_min_ps(_mm_mul_ps(sum, _mm_set1_ps(KeepUnit)), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(shown);
}

// Four neighbouring pixels of applyBackdropWithImage at once, from their
// texels (straight, Colour layout) and sample fractions: each lane does what
// layersWithImage and shownThroughLanes do for one pixel, in the same
// floating-point steps, or where the image is clear what applyBackdrop does
// (exact in floats too). `kept` holds no coloured backdrop pixel.
void composeFour(__m128i kept, const __m128i texels[4], __m128 fu, __m128 fv, bool bilinear, const std::uint32_t* source,
                 std::uint32_t* row)
{
    const __m128 grey = _mm_cvtepi32_ps(_mm_and_si128(kept, _mm_set1_epi32(0xFFFF)));
    const __m128 keep = _mm_cvtepi32_ps(_mm_srli_epi32(kept, 16));
    // Red, green, blue and alpha, straight, unrounded: alpha as a fraction
    // of one, each texel's divided first, as texelChannel does.
    const auto channelLanes = [](__m128i four, int c) {
        const __m128 value = channelOf(four, 8 * c);
        return c == 3 ? _mm_div_ps(value, _mm_set1_ps(Levels)) : value;
    };
    __m128 channels[4];
    for (int c = 0; c < 4; ++c) {
        if (!bilinear) {
            channels[c] = channelLanes(texels[0], c);
            continue;
        }
        const __m128 top = towardsLanes(channelLanes(texels[0], c), channelLanes(texels[1], c), fu);
        const __m128 bottom = towardsLanes(channelLanes(texels[2], c), channelLanes(texels[3], c), fu);
        channels[c] = towardsLanes(top, bottom, fv);
    }
    const __m128 alpha = channels[3];
    // Where the image is clear (alpha 0) the steps below give the backdrop
    // alone, as applyBackdrop does, without being told to.
    const __m128 rest = _mm_sub_ps(_mm_set1_ps(1.0f), alpha);
    const __m128 units = _mm_set1_ps(ColourUnits);
    const auto layer = [&](__m128 colour) {
        return roundHalfUpLanes(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(colour, alpha), units), _mm_mul_ps(grey, rest)));
    };
    const __m128 keptAfter = roundHalfUpLanes(_mm_mul_ps(keep, rest));
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    // The destination is blue low: red of the image goes to bits 16..23.
    const __m128i blue = shownChannel(channelOf(pixels, 0), keptAfter, layer(channels[2]));
    const __m128i green = shownChannel(channelOf(pixels, 8), keptAfter, layer(channels[1]));
    const __m128i red = shownChannel(channelOf(pixels, 16), keptAfter, layer(channels[0]));
    const __m128i shown = _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi32(green, 8)),
                                       _mm_or_si128(_mm_slli_epi32(red, 16),
                                                    _mm_and_si128(pixels, _mm_set1_epi32(static_cast<int>(0xFF000000u)))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), shown);
}

constexpr int ColouredBits = 0x2222;  // the high byte of each grey of four backdrop pixels

// Four pixels at any mapping; false when one of them is a coloured backdrop
// pixel (the caller takes those one by one).
bool fourWithImage(BackdropPixels over, const StraightImage& image, std::int64_t u, std::int64_t v,
                   std::int64_t stepU, std::int64_t stepV, bool bilinear, const std::uint32_t* source,
                   std::uint32_t* row)
{
    const __m128i kept = backdropWords(over, 4);
    if ((_mm_movemask_epi8(kept) & ColouredBits) != 0) return false;
    SampleQuad quads[4];
    for (int i = 0; i < 4; ++i, u += stepU, v += stepV) {
        if (bilinear) quads[i] = sampleQuad(image, u, v);
        else quads[i].texels[0] = nearestSample(image, u, v);
    }
    __m128i texels[4];
    for (int corner = 0; corner < 4; ++corner)
        texels[corner] = _mm_set_epi32(static_cast<int>(quads[3].texels[corner]), static_cast<int>(quads[2].texels[corner]),
                                       static_cast<int>(quads[1].texels[corner]), static_cast<int>(quads[0].texels[corner]));
    const __m128 fu = _mm_set_ps(quads[3].fractionU, quads[2].fractionU, quads[1].fractionU, quads[0].fractionU);
    const __m128 fv = _mm_set_ps(quads[3].fractionV, quads[2].fractionV, quads[1].fractionV, quads[0].fractionV);
    composeFour(kept, texels, fu, fv, bilinear, source, row);
    return true;
}

// One pixel of applyBackdropWithImage: the image over the backdrop, or the
// backdrop alone where the image is clear.
void oneWithImage(const ColourBackdropPixel* colours, const BackdropPixel& kept, const StraightImage& image, std::int64_t u,
                  std::int64_t v, bool bilinear, std::uint32_t under, std::uint32_t& shown)
{
    const __m128i alone = backdropLanes(colours, kept);
    __m128i layers;
    shown = shownThroughLanes(under, layersWithImage(alone, image, u, v, bilinear, layers) ? layers : alone);
}
#endif

// Rows [y0, y1) of [x0, x1): the backdrop alone where the image does not
// reach, span(y, first, end, u, v, stepU, stepV) over each row's run it does.
template <typename Span>
void backdropRowsWithImage(const BackdropView& backdrop, const StraightImage& image, const double toSource[6],
                           const UnderPixels& under, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                           std::int32_t y1, std::uint32_t* destination, std::int32_t pitchPixels, Span span)
{
    const auto alone = [&](std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        if (left < right && top < bottom)
            applyBackdrop(backdrop, under, left, top, right, bottom, destination, pitchPixels);
    };
    std::int32_t nextRow = y0;
    forEachMappedRow(image, toSource, x0, y0, x1, y1,
                     [&](std::int32_t y, std::int32_t first, std::int32_t end, std::int64_t u, std::int64_t v,
                         std::int64_t stepU, std::int64_t stepV) {
                         alone(x0, nextRow, x1, y);
                         nextRow = y + 1;
                         alone(x0, y, first, y + 1);
                         alone(end, y, x1, y + 1);
                         span(y, first, end, u, v, stepU, stepV);
                     });
    alone(x0, nextRow, x1, y1);
}

#if defined(__SSE2__)
// Where a row's sample points lie in an upright image's columns: the same for
// every row of an upright mapping, so worked out once for a run of rows.
constexpr std::int32_t ColumnChunk = 2048;

// Which run of a row the columns were worked out for.
struct ColumnRun {
    std::int32_t first = 0;
    std::int32_t end = 0;
    std::int64_t u = 0;
    bool valid = false;
};

// True when the run differs from the one held, which it then holds.
bool takeColumnRun(ColumnRun& held, std::int32_t first, std::int32_t end, std::int64_t u)
{
    if (held.valid && held.first == first && held.end == end && held.u == u) return false;
    held = {first, end, u, true};
    return true;
}

// The sample columns of every pixel of a row for one upright mapping, kept
// per thread: a pixel's u is the row's origin plus x steps, the same in every
// row and every box, so the boxes a frame's glow is composed in share them.
struct RowColumns {
    std::int64_t originU = 0;
    std::int64_t stepU = 0;
    std::int32_t imageWidth = 0;
    std::vector<std::int32_t> left;
    std::vector<std::int32_t> right;
    std::vector<float> fractionU;
    std::vector<std::int16_t> shortFractionU;
};

// The columns of pixels 0 up to `end` (at least) for the mapping whose pixel
// x samples at originU + stepU x.
const RowColumns& rowColumns(std::int64_t originU, std::int64_t stepU, std::int32_t imageWidth, std::int32_t end)
{
    thread_local RowColumns columns;
    const bool same = columns.originU == originU && columns.stepU == stepU && columns.imageWidth == imageWidth;
    const std::size_t held = same ? columns.left.size() : 0;
    const auto wanted = static_cast<std::size_t>(std::max(end, 0));
    if (held >= wanted) return columns;
    columns.originU = originU;
    columns.stepU = stepU;
    columns.imageWidth = imageWidth;
    columns.left.resize(wanted);
    columns.right.resize(wanted);
    columns.fractionU.resize(wanted);
    columns.shortFractionU.resize(wanted);
    const std::int32_t lastX = imageWidth - 1;
    std::int64_t u = originU + stepU * static_cast<std::int64_t>(held);
    for (std::size_t x = held; x < wanted; ++x, u += stepU) {
        const SamplePlace place = samplePlace(u);
        columns.left[x] = std::clamp(place.texel, 0, lastX);
        columns.right[x] = std::clamp(place.texel + 1, 0, lastX);
        columns.fractionU[x] = place.fraction;
        columns.shortFractionU[x] = static_cast<std::int16_t>(place.shortFraction);
    }
    return columns;
}

struct ColumnSamples {
    ColumnRun run;
    // The run's pixels' columns, from its first pixel on.
    const std::int32_t* left = nullptr;
    const std::int32_t* right = nullptr;
    const float* fractionU = nullptr;
    const std::int16_t* shortFractionU = nullptr;
    // For the eight-lane step: two image rows filtered along the row at
    // these columns, and which rows they are (-1: none yet).
    alignas(32) float expanded[2][ExpandedChannels * ColumnChunk];
    std::int32_t expandedRow[2] = {-1, -1};
    // The image columns the run's samples lie between, and whether the
    // sixteen-lane expansion is taken.
    std::int32_t lowestTexel = 0;
    std::int32_t highestTexel = 0;
    bool sixteens = false;
    bool eights = false;  // and whether the eight-lane steps are taken
    // For an image of one colour channel: its colour and alpha in whole
    // numbers, two image rows filtered along the row, and which they are.
    alignas(64) std::int16_t shortExpanded[2][2 * ColumnChunk];
    std::int32_t shortExpandedRow[2] = {-1, -1};
};

// The plane of an image's channels that are 0 throughout, in every expanded
// row (read only).
alignas(64) float zeroPlane[ColumnChunk] = {};

// Of two slots holding expanded image rows `held` (-1: none), the one for
// image row `index`, and whether it holds that row already; else the slot to
// fill with it, not the one holding row `kept`, and `held` notes it.
struct ExpandedSlot {
    int slot = 0;
    bool filled = false;
};
ExpandedSlot expandedSlot(std::int32_t held[2], std::int32_t index, std::int32_t kept)
{
    for (int slot = 0; slot < 2; ++slot)
        if (held[slot] == index) return {slot, true};
    const int slot = held[0] == kept ? 1 : 0;
    held[slot] = index;
    return {slot, false};
}

// The expanded texels of image row `index`, made from the image unless one of
// the two held is that row; the one holding row `kept` stays.
ExpandedRow expandedTexels(ColumnSamples& columns, const StraightImage& image, std::int32_t index, std::int32_t kept)
{
    const ExpandedSlot at = expandedSlot(columns.expandedRow, index, kept);
    const ExpandedRow row = expandedRowOver(columns.expanded[at.slot], ColumnChunk, image.shape, zeroPlane);
    if (at.filled) return row;
    const std::uint32_t* texels = image.pixels + static_cast<std::size_t>(index) * image.width;
    const std::int32_t count = columns.run.end - columns.run.first;
    if (!columns.sixteens || !expandRowSixteens(texels, columns.left, columns.right, columns.fractionU, count,
                                                columns.lowestTexel, columns.highestTexel, row))
        expandRow(texels, image.width, columns.left, columns.right, columns.fractionU, count, row);
    return row;
}

// The same in whole numbers, for an image of one colour channel.
ShortExpandedRow shortTexels(ColumnSamples& columns, const StraightImage& image, std::int32_t colourChannel,
                             std::int32_t index, std::int32_t kept)
{
    const ExpandedSlot at = expandedSlot(columns.shortExpandedRow, index, kept);
    std::int16_t* const values = columns.shortExpanded[at.slot];
    const ShortExpandedRow row{values, values + ColumnChunk};
    if (at.filled) return row;
    const std::uint32_t* texels = image.pixels + static_cast<std::size_t>(index) * image.width;
    const std::int32_t count = columns.run.end - columns.run.first;
    const bool expanded =
        columns.sixteens ? expandShortRowThirtyTwos(texels, columns.left, columns.right, columns.shortFractionU, count,
                                                    columns.lowestTexel, columns.highestTexel, colourChannel, row)
        : columns.eights ? expandShortRowSixteens(texels, columns.left, columns.right, columns.shortFractionU, count,
                                                  columns.lowestTexel, columns.highestTexel, colourChannel, row)
                         : false;
    if (!expanded) expandShortRow(texels, columns.left, columns.right, columns.shortFractionU, count, colourChannel, row);
    return row;
}

// The run [first, end) of a row takes its columns from the whole row's.
void fillColumns(ColumnSamples& columns, const RowColumns& row, std::int32_t first, std::int32_t end)
{
    columns.expandedRow[0] = columns.expandedRow[1] = -1;
    columns.shortExpandedRow[0] = columns.shortExpandedRow[1] = -1;
    columns.left = row.left.data() + first;
    columns.right = row.right.data() + first;
    columns.fractionU = row.fractionU.data() + first;
    columns.shortFractionU = row.shortFractionU.data() + first;
    // The columns follow x one way: the run's ends hold the lowest and highest.
    const std::int32_t last = end - first - 1;
    columns.lowestTexel = std::min(columns.left[0], columns.left[last]);
    columns.highestTexel = std::max(columns.right[0], columns.right[last]);
}

// The run in the widest steps the processor has, then one pixel at a time.
void composeShortRun(ShortRun& run, bool eights, bool sixteens)
{
    const auto advance = [&](std::int32_t composed) {
        run.over += composed;
        run.under += composed;
        run.shown += composed;
        run.top.colour += composed;
        run.top.alpha += composed;
        run.bottom.colour += composed;
        run.bottom.alpha += composed;
        run.count -= composed;
    };
    if (sixteens) advance(composeShortThirtyTwos(run));
    if (eights) advance(composeShortSixteens(run));
    for (std::int32_t i = 0; i < run.count; ++i) composeShortPixel(run, i);
}

// applyBackdropWithImage for a bilinear image mapped upright (u follows x
// only, v follows y only): texel columns and fractions per column, texel rows
// and the fraction per row, the same integers and floats as sampleQuad.
void uprightWithImage(const BackdropView& backdrop, const StraightImage& image, const double toSource[6],
                      const UnderPixels& under, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      std::uint32_t* destination, std::int32_t pitchPixels)
{
    const std::int32_t lastY = image.height - 1;
    const bool eights = eightLaneStepsAvailable();
    const bool sixteens = sixteenLaneStepsAvailable();
    const std::int32_t zeroChannels = zeroChannelsOf(image.shape);
    // The channel the others copy: the first that is not 0 throughout.
    std::int32_t colourChannel = 0;
    while (colourChannel < 2 && (zeroChannels >> colourChannel & 1) != 0) ++colourChannel;
    ColumnSamples columns;
    columns.sixteens = sixteens;
    columns.eights = eights;
    for (std::int32_t chunk = x0; chunk < x1; chunk += ColumnChunk) {
        columns.run.valid = false;
        backdropRowsWithImage(backdrop, image, toSource, under, chunk, y0, std::min(chunk + ColumnChunk, x1), y1,
                              destination, pitchPixels,
                         [&](std::int32_t y, std::int32_t first, std::int32_t end, std::int64_t u, std::int64_t v,
                             std::int64_t stepU, std::int64_t) {
                             if (takeColumnRun(columns.run, first, end, u))
                                 fillColumns(columns, rowColumns(u - stepU * first, stepU, image.width, x1), first, end);
                             const SamplePlace line = samplePlace(v);
                             const std::int32_t topIndex = std::clamp(line.texel, 0, lastY);
                             const std::int32_t bottomIndex = std::clamp(line.texel + 1, 0, lastY);
                             const BackdropPixels over = backdrop.pixels + static_cast<std::size_t>(y) * backdrop.pitchPixels;
                             const ColourBackdropPixel* const colours = rowColours(backdrop, y);
                             const std::uint32_t* source = underRow(under, y, first, end);
                             std::uint32_t* row = destination + static_cast<std::size_t>(y) * pitchPixels;
                             if (zeroChannels != AnyColours) {
                                 ShortRun run{over + first, source + first, row + first,
                                              shortTexels(columns, image, colourChannel, topIndex, bottomIndex),
                                              shortTexels(columns, image, colourChannel, bottomIndex, topIndex),
                                              line.shortFraction, end - first, colours,
                                              plainBlackRow(under, source, first), zeroChannels};
                                 composeShortRun(run, eights, sixteens);
                                 return;
                             }
                             const std::uint32_t* row0 = image.pixels + static_cast<std::size_t>(topIndex) * image.width;
                             const std::uint32_t* row1 = image.pixels + static_cast<std::size_t>(bottomIndex) * image.width;
                             ExpandedRow top;
                             ExpandedRow bottom;
                             if (eights) {
                                 top = expandedTexels(columns, image, topIndex, bottomIndex);
                                 bottom = expandedTexels(columns, image, bottomIndex, topIndex);
                             }
                             const bool underBlack = plainBlackRow(under, source, first);
                             const __m128 fv = _mm_set1_ps(line.fraction);
                             std::int32_t x = first;
                             if (eights) {
                                 // The wide steps take every whole group, coloured pixels too:
                                 // sixteen at a time, then eight; four and one the rest.
                                 UprightRun run{over + x, source + x, row + x, top, bottom, 0, line.fraction, end - x,
                                                colours, underBlack};
                                 if (sixteens) {
                                     const std::int32_t composed = composeUprightSixteens(run);
                                     run.over += composed;
                                     run.under += composed;
                                     run.shown += composed;
                                     run.offset += composed;
                                     run.count -= composed;
                                     x += composed;
                                 }
                                 x += composeUprightEights(run);
                             }
                             while (x < end) {
                                 const std::int32_t i = x - first;
                                 const __m128i kept = x + 4 <= end ? backdropWords(over + x, 4) : _mm_set1_epi32(-1);
                                 if ((_mm_movemask_epi8(kept) & ColouredBits) != 0) {
                                     // A coloured pixel among them, or fewer than four left: one by one.
                                     oneWithImage(colours, over[x], image, u + stepU * i, v, true, source[x], row[x]);
                                     ++x;
                                     continue;
                                 }
                                 const std::int32_t* left = columns.left + i;
                                 const std::int32_t* right = columns.right + i;
                                 const __m128i texels[4] = {
                                     _mm_set_epi32(static_cast<int>(row0[left[3]]), static_cast<int>(row0[left[2]]),
                                                   static_cast<int>(row0[left[1]]), static_cast<int>(row0[left[0]])),
                                     _mm_set_epi32(static_cast<int>(row0[right[3]]), static_cast<int>(row0[right[2]]),
                                                   static_cast<int>(row0[right[1]]), static_cast<int>(row0[right[0]])),
                                     _mm_set_epi32(static_cast<int>(row1[left[3]]), static_cast<int>(row1[left[2]]),
                                                   static_cast<int>(row1[left[1]]), static_cast<int>(row1[left[0]])),
                                     _mm_set_epi32(static_cast<int>(row1[right[3]]), static_cast<int>(row1[right[2]]),
                                                   static_cast<int>(row1[right[1]]), static_cast<int>(row1[right[0]])),
                                 };
                                 composeFour(kept, texels, _mm_loadu_ps(columns.fractionU + i), fv, true, source + x, row + x);
                                 x += 4;
                             }
                         });
    }
}
#endif

}  // namespace

namespace {
std::atomic<bool> eightsAllowed{true};
std::atomic<bool> sixteensAllowed{true};
}  // namespace

bool eightLaneStepsAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available && eightsAllowed.load(std::memory_order_relaxed);
}

void allowEightLaneSteps(bool allowed) { eightsAllowed.store(allowed, std::memory_order_relaxed); }

bool sixteenLaneStepsAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }();
    return available && eightLaneStepsAvailable() && sixteensAllowed.load(std::memory_order_relaxed);
}

void allowSixteenLaneSteps(bool allowed) { sixteensAllowed.store(allowed, std::memory_order_relaxed); }

ColourShape colourShapeOf(const std::uint32_t* texels, std::size_t count)
{
    constexpr int Colours = 3;
    // The bits each channel has anywhere, and those where it differs from
    // each channel below it.
    std::uint32_t held[Colours] = {};
    std::uint32_t apart[Colours][Colours] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t red = texels[i] & 255u;
        const std::uint32_t green = (texels[i] >> 8) & 255u;
        const std::uint32_t blue = (texels[i] >> 16) & 255u;
        held[0] |= red;
        held[1] |= green;
        held[2] |= blue;
        apart[1][0] |= green ^ red;
        apart[2][0] |= blue ^ red;
        apart[2][1] |= blue ^ green;
    }
    ColourShape shape;
    for (int c = 0; c < Colours; ++c) {
        if (held[c] == 0) {
            shape.sameAs[c] = ZeroChannel;
            continue;
        }
        int same = 0;
        while (same < c && apart[c][same] != 0) ++same;
        shape.sameAs[c] = static_cast<std::int8_t>(same);
    }
    return shape;
}

std::int32_t zeroChannelsOf(const ColourShape& shape)
{
    std::int32_t zeros = 0;
    std::int32_t colour = ZeroChannel;
    for (int c = 0; c < 3; ++c) {
        const std::int8_t same = shape.sameAs[c];
        if (same == ZeroChannel) {
            zeros |= 1 << c;
            continue;
        }
        if (colour != ZeroChannel && same != colour) return AnyColours;
        colour = same;
    }
    return zeros;
}

void expandShortRow(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                    const std::int16_t* fraction, std::int32_t count, std::int32_t colourChannel,
                    const ShortExpandedRow& row)
{
    const int shift = 8 * colourChannel;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t a = texels[left[i]];
        const std::uint32_t b = texels[right[i]];
        const auto colour = [&](std::uint32_t texel) {
            return static_cast<std::int32_t>((texel >> shift & 255u) << ShortColourShift);
        };
        row.colour[i] = static_cast<std::int16_t>(shortTowards(colour(a), colour(b), fraction[i]));
        row.alpha[i] = static_cast<std::int16_t>(shortTowards(shortAlpha(a >> 24), shortAlpha(b >> 24), fraction[i]));
    }
}

ExpandedRow expandedRowOver(float* values, std::int32_t stride, const ColourShape& shape, float* zeros)
{
    ExpandedRow row;
    row.ownPlanes = 0;
    for (int c = 0; c < ExpandedChannels; ++c) {
        const int same = c < 3 ? shape.sameAs[c] : c;
        if (same == c) row.ownPlanes |= 1u << c;
        row.planes[c] = same == ZeroChannel ? zeros : values + static_cast<std::size_t>(same) * stride;
    }
    return row;
}

void applyBackdropWithImage(const BackdropView& backdrop, const StraightImage& image, const double toSource[6],
                            bool bilinear, const UnderPixels& under, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                            std::int32_t y1, std::uint32_t* destination, std::int32_t pitchPixels)
{
#if defined(__SSE2__)
    if (bilinear && toSource[1] == 0.0 && toSource[3] == 0.0) {
        uprightWithImage(backdrop, image, toSource, under, x0, y0, x1, y1, destination, pitchPixels);
        return;
    }
#endif
    backdropRowsWithImage(backdrop, image, toSource, under, x0, y0, x1, y1, destination, pitchPixels,
                     [&](std::int32_t y, std::int32_t first, std::int32_t end, std::int64_t u, std::int64_t v,
                         std::int64_t stepU, std::int64_t stepV) {
                         const BackdropPixels over = backdrop.pixels + static_cast<std::size_t>(y) * backdrop.pitchPixels;
                         const ColourBackdropPixel* const colours = rowColours(backdrop, y);
                         const std::uint32_t* source = underRow(under, y, first, end);
                         std::uint32_t* row = destination + static_cast<std::size_t>(y) * pitchPixels;
                         std::int32_t x = first;
#if defined(__SSE2__)
                         constexpr std::int32_t Group = 4;
                         for (; x + Group <= end; x += Group, u += Group * stepU, v += Group * stepV) {
                             if (fourWithImage(over + x, image, u, v, stepU, stepV, bilinear, source + x, row + x)) continue;
                             std::int64_t pixelU = u;
                             std::int64_t pixelV = v;
                             for (std::int32_t i = 0; i < Group; ++i, pixelU += stepU, pixelV += stepV)
                                 oneWithImage(colours, over[x + i], image, pixelU, pixelV, bilinear, source[x + i], row[x + i]);
                         }
#endif
                         for (; x < end; ++x, u += stepU, v += stepV) {
#if defined(__SSE2__)
                             oneWithImage(colours, over[x], image, u, v, bilinear, source[x], row[x]);
#else
                             std::int32_t kept[4];
                             std::int32_t layers[4];
                             unpackBackdrop(colours, over[x], kept);
                             row[x] = shownThrough(source[x], layersWithImage(kept, image, u, v, bilinear, layers) ? layers : kept);
#endif
                         }
                     });
}

#if defined(__SSE2__)
namespace {

// Where a row's sample points lie in an upright image's columns, for the
// eight-lane blend: the same for every row, so worked out once per run of rows.
struct BlendColumns {
    ColumnRun run;
    std::int32_t left[ColumnChunk];
    std::int32_t fractionU[ColumnChunk];
    bool interior[ColumnChunk];
};

// blendMappedImage for a bilinear image mapped upright: sixteen or eight
// pixels at a time where their four texels lie inside the image, one by one
// elsewhere.
void blendUpright(const StraightImage& image, const double toSource[6], std::int32_t x0, std::int32_t y0,
                  std::int32_t x1, std::int32_t y1, std::uint32_t* destination, std::int32_t pitchPixels)
{
    const std::int32_t lastX = image.width - 1;
    const std::int32_t lastY = image.height - 1;
    const bool sixteens = sixteenLaneStepsAvailable();
    BlendColumns columns;
    for (std::int32_t chunk = x0; chunk < x1; chunk += ColumnChunk) {
        columns.run.valid = false;
        forEachMappedRow(image, toSource, chunk, y0, std::min(chunk + ColumnChunk, x1), y1,
                         [&](std::int32_t y, std::int32_t first, std::int32_t end, std::int64_t u, std::int64_t v,
                             std::int64_t stepU, std::int64_t) {
                             if (takeColumnRun(columns.run, first, end, u)) {
                                 std::int64_t sampleU = u - HalfTexel;
                                 for (std::int32_t i = 0; i < end - first; ++i, sampleU += stepU) {
                                     const auto left = static_cast<std::int32_t>(sampleU >> FractionBits);
                                     columns.left[i] = left;
                                     columns.fractionU[i] = static_cast<std::int32_t>(
                                         (sampleU >> (FractionBits - WeightBits)) & (WeightOne - 1));
                                     columns.interior[i] = left >= 0 && left < lastX;
                                 }
                             }
                             const std::int64_t sampleV = v - HalfTexel;
                             const auto top = static_cast<std::int32_t>(sampleV >> FractionBits);
                             const bool rowInside = top >= 0 && top < lastY;
                             std::uint32_t* row = destination + static_cast<std::size_t>(y) * pitchPixels;
                             for (std::int32_t x = first; x < end;) {
                                 const std::int32_t i = x - first;
                                 if (rowInside) {
                                     const std::uint32_t* topTexels = image.pixels + static_cast<std::size_t>(top) * image.width;
                                     const UprightBlendRun run{
                                         row + x, topTexels, topTexels + image.width, columns.left + i, columns.fractionU + i,
                                         columns.interior + i,
                                         static_cast<std::uint32_t>((sampleV >> (FractionBits - WeightBits)) & (WeightOne - 1)),
                                         end - x};
                                     std::int32_t blended = sixteens ? blendUprightSixteens(run) : 0;
                                     if (blended == 0) blended = blendUprightEights(run);
                                     x += blended;
                                     if (blended > 0) continue;
                                 }
                                 row[x] = blendOver(blueLow(bilinearSample(image, u + stepU * i, v)), row[x]);
                                 ++x;
                             }
                         });
    }
}

// blendMappedImage for a bilinear image mapped with a turn: sixteen or eight
// pixels at a time where their four texels lie inside the image, one by one
// elsewhere.
void blendTurned(const StraightImage& image, const double toSource[6], std::int32_t x0, std::int32_t y0,
                 std::int32_t x1, std::int32_t y1, std::uint32_t* destination, std::int32_t pitchPixels)
{
    // A sample's four texels lie inside from 0 up to, not at, the last texel.
    const std::int64_t lastU = std::int64_t{image.width - 1} << FractionBits;
    const std::int64_t lastV = std::int64_t{image.height - 1} << FractionBits;
    const bool sixteens = sixteenLaneStepsAvailable();
    forEachMappedRow(image, toSource, x0, y0, x1, y1,
                     [&](std::int32_t y, std::int32_t first, std::int32_t end, std::int64_t u, std::int64_t v,
                         std::int64_t stepU, std::int64_t stepV) {
                         std::uint32_t* row = destination + static_cast<std::size_t>(y) * pitchPixels;
                         const auto blendOne = [&](std::int32_t x) {
                             const std::int64_t i = x - first;
                             row[x] = blendOver(blueLow(bilinearSample(image, u + stepU * i, v + stepV * i)), row[x]);
                         };
                         StepRange inside{0, end - first};
                         narrowToInside(inside, u - HalfTexel, stepU, lastU);
                         narrowToInside(inside, v - HalfTexel, stepV, lastV);
                         std::int32_t x = first;
                         if (inside.first < inside.end) {
                             for (; x < first + inside.first; ++x) blendOne(x);
                             TurnedBlendRun run{row + x,
                                                image.pixels,
                                                image.width,
                                                u - HalfTexel + stepU * inside.first,
                                                v - HalfTexel + stepV * inside.first,
                                                stepU,
                                                stepV,
                                                static_cast<std::int32_t>(inside.end - inside.first)};
                             const auto advance = [&](std::int32_t blended) {
                                 run.pixels += blended;
                                 run.sampleU += stepU * blended;
                                 run.sampleV += stepV * blended;
                                 run.count -= blended;
                                 x += blended;
                             };
                             if (sixteens) advance(blendTurnedSixteens(run));
                             advance(blendTurnedEights(run));
                         }
                         for (; x < end; ++x) blendOne(x);
                     });
}

}  // namespace
#endif

void blendMappedImage(const StraightImage& image, const double toSource[6], bool bilinear, std::int32_t x0,
                      std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t* destination,
                      std::int32_t pitchPixels)
{
#if defined(__SSE2__)
    // Narrower boxes than a group of eight gain nothing from the columns worked out first.
    constexpr std::int32_t EightLaneGroup = 8;
    if (bilinear && x1 - x0 >= EightLaneGroup && eightLaneStepsAvailable()) {
        if (toSource[1] == 0.0 && toSource[3] == 0.0)
            blendUpright(image, toSource, x0, y0, x1, y1, destination, pitchPixels);
        else
            blendTurned(image, toSource, x0, y0, x1, y1, destination, pitchPixels);
        return;
    }
#endif
    forEachMappedPixel(image, toSource, x0, y0, x1, y1, destination, pitchPixels,
                       [&](std::uint32_t& pixel, std::int64_t u, std::int64_t v) {
                           const std::uint32_t sample = bilinear ? bilinearSample(image, u, v) : nearestSample(image, u, v);
                           pixel = blendOver(blueLow(sample), pixel);
                       });
}
