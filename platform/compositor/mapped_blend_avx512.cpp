// The mapped blend's sixteen-lane steps, the upright glow over the backdrop
// and the turned blend (built with -mavx512f -mavx512bw, called only where
// the processor has them; see mapped_blend_lanes.h): the eight-lane steps'
// operations, each lane in the same order, so the pixels are the same. And
// the glow of one colour channel in 16-bit whole numbers, thirty-two pixels
// at a time: composeShortPixel's, so the same pixels.
#include <immintrin.h>

#include <algorithm>

#include "platform/compositor/mapped_blend_lanes.h"

namespace {

constexpr int Lanes = 16;
constexpr float Levels = 255.0f;
constexpr float ColourUnits = 128.0f;
constexpr std::uint32_t AlphaBits = 0xFF000000u;

// lround for the values the backdrop holds (0 <= value < 2^22), as a whole
// number: the floor of value + 0.5 with the sum rounded towards zero. From
// 0.5 up the sum is exact, so it is the rounded value; below, the sum stays
// under 1 (where rounding to nearest could reach 1), so 0.
__m512i roundHalfUp(__m512 value)
{
    return _mm512_cvttps_epi32(_mm512_add_round_ps(value, _mm512_set1_ps(0.5f), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// (X k + P x 256 + half) >> 15, at most 255, as in the eight-lane step.
__m512i shownChannel(__m512i under, __m512i weights, __m512i layer)
{
    constexpr int KeepBits = 15;
    const __m512i pairs = _mm512_or_si512(under, _mm512_slli_epi32(layer, 16));
    const __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(pairs, weights), _mm512_set1_epi32(1 << (KeepBits - 1)));
    return _mm512_min_epi32(_mm512_srli_epi32(sum, KeepBits), _mm512_set1_epi32(255));
}

__m512i channelBits(__m512i pixels, int shift)
{
    return _mm512_and_si512(_mm512_srli_epi32(pixels, shift), _mm512_set1_epi32(255));
}

__m512 towards(__m512 a, __m512 b, __m512 f) { return _mm512_add_ps(a, _mm512_mul_ps(f, _mm512_sub_ps(b, a))); }

// Sixteen backdrop pixels: P per channel (blue, green, red) and k.
struct SixteenLayers {
    __m512i colour[3];
    __m512i keep;
};

// Sixteen backdrop pixels among which some are coloured: those from the side
// table (of their row). Over black k is never used, and not read.
SixteenLayers mixedLayers(BackdropPixels over, const ColourBackdropPixel* colours, bool underBlack)
{
    alignas(64) std::int32_t channels[4][Lanes];
    for (int lane = 0; lane < Lanes; ++lane) {
        const std::uint16_t grey = over.greys[lane];
        if (!isColoured(grey)) {
            channels[0][lane] = channels[1][lane] = channels[2][lane] = grey;
            channels[3][lane] = underBlack ? 0 : over.keeps[lane];
            continue;
        }
        const ColourBackdropPixel& colour = colours[colourIndexOf(grey)];
        channels[0][lane] = colour.blue;
        channels[1][lane] = colour.green;
        channels[2][lane] = colour.red;
        channels[3][lane] = colour.keep;
    }
    const auto load = [&](int c) { return _mm512_load_si512(channels[c]); };
    return {{load(0), load(1), load(2)}, load(3)};
}

__m256i sixteenGreys(BackdropPixels over) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(over.greys)); }

bool anyColoured(__m256i greys)
{
    // The top bit of each grey's high byte.
    return (static_cast<std::uint32_t>(_mm256_movemask_epi8(greys)) & 0xAAAAAAAAu) != 0;
}

// Sixteen grey backdrop pixels, their greys loaded: the same P in all three
// channels. Over black k is never used, and not read.
SixteenLayers greyLayers(__m256i greys, BackdropPixels over, bool underBlack)
{
    const __m512i grey = _mm512_cvtepu16_epi32(greys);
    const __m512i keep = underBlack ? _mm512_setzero_si512()
                                    : _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(over.keeps)));
    return {{grey, grey, grey}, keep};
}

// The sample's layer over backdrop `layers`: P and k where the image is
// seen, left as they are where it is clear (alpha 0 leaves them so too).
// Without `keep`, k is not needed and not worked out; with `Grey`, the three
// channels' P are one. `top` and `bottom` hold the image's channels (red,
// green, blue, alpha).
template <bool WithKeep, bool Grey>
SixteenLayers layeredSixteen(const SixteenLayers& layers, const __m512 top[4], const __m512 bottom[4], __m512 fv)
{
    constexpr int Alpha = 3;
    SixteenLayers after = layers;
    const __m512i anyAlpha = _mm512_or_si512(_mm512_castps_si512(top[Alpha]), _mm512_castps_si512(bottom[Alpha]));
    if (_mm512_test_epi32_mask(anyAlpha, anyAlpha) != 0) {
        const __m512 alpha = towards(top[Alpha], bottom[Alpha], fv);  // straight, unrounded
        const __m512 rest = _mm512_sub_ps(_mm512_set1_ps(1.0f), alpha);
        const __m512 alphaUnits = _mm512_mul_ps(alpha, _mm512_set1_ps(ColourUnits));
        // The image's channel `c` (red 0) over what is left of P.
        const auto layer = [&](int c, __m512 belowLeft) {
            return roundHalfUp(_mm512_add_ps(_mm512_mul_ps(towards(top[c], bottom[c], fv), alphaUnits), belowLeft));
        };
        // What is left of each P, once for the three where they are grey.
        __m512 left[3];
        left[0] = _mm512_mul_ps(_mm512_cvtepi32_ps(layers.colour[0]), rest);
        for (int c = 1; c < 3; ++c)
            left[c] = Grey ? left[0] : _mm512_mul_ps(_mm512_cvtepi32_ps(layers.colour[c]), rest);
        // The destination is blue low: red of the image goes to bits 16..23.
        after.colour[0] = layer(2, left[0]);
        after.colour[1] = layer(1, left[1]);
        after.colour[2] = layer(0, left[2]);
        if constexpr (WithKeep) after.keep = roundHalfUp(_mm512_mul_ps(_mm512_cvtepi32_ps(layers.keep), rest));
    }
    return after;
}

// The layers `after` over the pixels `under`: (X k + P x 256 + half) >> 15 per channel.
void composeSixteen(const SixteenLayers& after, const std::uint32_t* under, std::uint32_t* shown)
{
    const __m512i pixels = _mm512_loadu_si512(under);
    const __m512i weights = _mm512_or_si512(after.keep, _mm512_set1_epi32(256 << 16));
    const __m512i blue = shownChannel(_mm512_and_si512(pixels, _mm512_set1_epi32(255)), weights, after.colour[0]);
    const __m512i green = shownChannel(channelBits(pixels, 8), weights, after.colour[1]);
    const __m512i red = shownChannel(channelBits(pixels, 16), weights, after.colour[2]);
    const __m512i alphaBits = _mm512_and_si512(pixels, _mm512_set1_epi32(static_cast<int>(AlphaBits)));
    const __m512i result = _mm512_or_si512(_mm512_or_si512(blue, _mm512_slli_epi32(green, 8)),
                                           _mm512_or_si512(_mm512_slli_epi32(red, 16), alphaBits));
    _mm512_storeu_si512(shown, result);
}

// A channel of P over a black pixel: X k is 0, so (P x 256 + half) >> 15, at
// most 255; that is (P + 64) >> 7, exactly.
__m512i overBlack(__m512i layer)
{
    constexpr int HalfLevel = 64;
    constexpr int LevelBits = 7;
    return _mm512_min_epi32(_mm512_srli_epi32(_mm512_add_epi32(layer, _mm512_set1_epi32(HalfLevel)), LevelBits),
                            _mm512_set1_epi32(255));
}

// composeSixteen over black pixels with alpha bits `alphaBits`.
void composeSixteenOverBlack(const SixteenLayers& after, __m512i alphaBits, std::uint32_t* shown)
{
    const __m512i colours = _mm512_ternarylogic_epi32(overBlack(after.colour[0]), _mm512_slli_epi32(overBlack(after.colour[1]), 8),
                                                      _mm512_slli_epi32(overBlack(after.colour[2]), 16), 0xFE);
    _mm512_storeu_si512(shown, _mm512_or_si512(colours, alphaBits));
}

// One group over the pixels `under`, or over black ones with `alphaBits`.
template <bool Grey>
void composeGroup(const SixteenLayers& layers, const __m512 top[4], const __m512 bottom[4], __m512 fv, bool underBlack,
                  __m512i alphaBits, const std::uint32_t* under, std::uint32_t* shown)
{
    if (underBlack) composeSixteenOverBlack(layeredSixteen<false, Grey>(layers, top, bottom, fv), alphaBits, shown);
    else composeSixteen(layeredSixteen<true, Grey>(layers, top, bottom, fv), under, shown);
}

}  // namespace

std::int32_t composeUprightSixteens(const UprightRun& run)
{
    const __m512 fv = _mm512_set1_ps(run.fractionV);
    const __m512i blackAlpha =
        _mm512_set1_epi32(run.underBlack && run.count >= Lanes ? static_cast<int>(run.under[0] & AlphaBits) : 0);
    // The run's pointers held here: the stores below could, for all the
    // compiler knows, change the run, which it would then read again for
    // every group.
    const BackdropPixels over = run.over;
    const std::uint32_t* const under = run.under;
    std::uint32_t* const shown = run.shown;
    const bool underBlack = run.underBlack;
    const float* topRow[ExpandedChannels] = {};
    const float* bottomRow[ExpandedChannels] = {};
    for (int c = 0; c < ExpandedChannels; ++c) {
        topRow[c] = run.top.at(c) + run.offset;
        bottomRow[c] = run.bottom.at(c) + run.offset;
    }
    constexpr std::int32_t PrefetchPixels = 256;
    std::int32_t x = 0;
    for (; x + Lanes <= run.count; x += Lanes) {
        // A kilobyte ahead in the screen-sized buffers.
        _mm_prefetch(reinterpret_cast<const char*>(over.greys + x + PrefetchPixels), _MM_HINT_T0);
        if (!underBlack) _mm_prefetch(reinterpret_cast<const char*>(over.keeps + x + PrefetchPixels), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(shown + x + PrefetchPixels), _MM_HINT_T0);
        __m512 top[ExpandedChannels];
        __m512 bottom[ExpandedChannels];
        for (int c = 0; c < ExpandedChannels; ++c) {
            top[c] = _mm512_loadu_ps(topRow[c] + x);
            bottom[c] = _mm512_loadu_ps(bottomRow[c] + x);
        }
        const __m256i greys = sixteenGreys(over + x);
        if (!anyColoured(greys))
            composeGroup<true>(greyLayers(greys, over + x, underBlack), top, bottom, fv, underBlack, blackAlpha, under + x,
                               shown + x);
        else
            composeGroup<false>(mixedLayers(over + x, run.colours, underBlack), top, bottom, fv, underBlack, blackAlpha,
                                under + x, shown + x);
    }
    return x;
}

std::int32_t applyBackdropSixteens(BackdropPixels over, const ColourBackdropPixel* colours,
                                   const std::uint32_t* under, bool underBlack, std::uint32_t* shown, std::int32_t count)
{
    const __m512i blackAlpha =
        _mm512_set1_epi32(underBlack && count >= Lanes ? static_cast<int>(under[0] & AlphaBits) : 0);
    std::int32_t x = 0;
    for (; x + Lanes <= count; x += Lanes) {
        const __m256i greys = sixteenGreys(over + x);
        const SixteenLayers layers =
            anyColoured(greys) ? mixedLayers(over + x, colours, underBlack) : greyLayers(greys, over + x, underBlack);
        if (underBlack) composeSixteenOverBlack(layers, blackAlpha, shown + x);
        else composeSixteen(layers, under + x, shown + x);
    }
    return x;
}

namespace {

// blendEightSamples of the eight-lane step for sixteen pixels, in 16-bit
// lanes (every product and sum of it fits in 16 bits, the horizontal step's
// in the 32 of a madd): the same integers. Bytes widened to 16 bits hold, in
// each 128-bit lane, pixels 4j and 4j + 1 from the low bytes, 4j + 2 and
// 4j + 3 from the high ones, four channels each.
// Inlined into both its callers: an outlined copy draws false warnings from
// GCC 12 about its own intrinsics.
// With `Opaque` (all four texels of every sample of alpha 255) each sample
// has alpha 255 and the blend gives it back exactly (c x 255 + 128, divided
// by 255 as below, is c for every c up to 255), so the pixels under it are
// neither read nor mixed.
template <bool Opaque = false>
[[gnu::always_inline]] inline void blendSixteenSamples(const __m512i texels[4], __m512i fu, __m512i fv, std::uint32_t* pixels)
{
    constexpr int WeightOne = 256;
    constexpr int HalvedShift = 15;
    const __m512i zero = _mm512_setzero_si512();
    const auto widen = [&](__m512i bytes, int half) {
        return half == 0 ? _mm512_unpacklo_epi8(bytes, zero) : _mm512_unpackhi_epi8(bytes, zero);
    };
    // A 32-bit weight per pixel to each of its four 16-bit channels.
    const auto perChannel = [](__m512i weight, int half) {
        const __m512i pair = _mm512_or_si512(weight, _mm512_slli_epi32(weight, 16));
        return half == 0 ? _mm512_unpacklo_epi32(pair, pair) : _mm512_unpackhi_epi32(pair, pair);
    };
    const __m512i restV = _mm512_sub_epi32(_mm512_set1_epi32(WeightOne), fv);
    // The horizontal weights as a madd takes them: (1 - u, u) per pixel.
    const __m512i weightsU = _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(WeightOne), fu), _mm512_slli_epi32(fu, 16));
    const __m512i half = _mm512_set1_epi32(1 << (HalvedShift - 1));
    // The sample's channels in the destination's order (blue low), and each
    // pixel's alpha in its four channels.
    const __m512i blueLow = _mm512_broadcast_i32x4(_mm_setr_epi8(4, 5, 2, 3, 0, 1, 6, 7, 12, 13, 10, 11, 8, 9, 14, 15));
    const __m512i alphas = _mm512_broadcast_i32x4(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
    const __m512i colourChannels = _mm512_set1_epi64(0x0000FFFFFFFFFFFFll);
    const __m512i alphaChannel = _mm512_set1_epi64(static_cast<long long>(0xFFFF000000000000ull));
    const __m512i shown = Opaque ? zero : _mm512_loadu_si512(pixels);
    __m512i blended[2];
    for (int h = 0; h < 2; ++h) {
        const __m512i down = perChannel(fv, h);
        const __m512i up = perChannel(restV, h);
        const auto vertical = [&](__m512i upper, __m512i lower) {
            const __m512i sum =
                _mm512_add_epi16(_mm512_mullo_epi16(widen(upper, h), up), _mm512_mullo_epi16(widen(lower, h), down));
            return _mm512_srli_epi16(sum, 1);
        };
        const __m512i leftColumn = vertical(texels[0], texels[2]);
        const __m512i rightColumn = vertical(texels[1], texels[3]);
        // Pixels 4j + 2h and 4j + 2h + 1: their weights are dwords 2h and 2h + 1 of each lane.
        const auto horizontal = [&](__m512i pairs, __m512i weights) {
            return _mm512_srli_epi32(_mm512_add_epi32(_mm512_madd_epi16(pairs, weights), half), HalvedShift);
        };
        const __m512i first = horizontal(_mm512_unpacklo_epi16(leftColumn, rightColumn),
                                         h == 0 ? _mm512_shuffle_epi32(weightsU, _MM_PERM_AAAA)
                                                : _mm512_shuffle_epi32(weightsU, _MM_PERM_CCCC));
        const __m512i second = horizontal(_mm512_unpackhi_epi16(leftColumn, rightColumn),
                                          h == 0 ? _mm512_shuffle_epi32(weightsU, _MM_PERM_BBBB)
                                                 : _mm512_shuffle_epi32(weightsU, _MM_PERM_DDDD));
        const __m512i sample = _mm512_shuffle_epi8(_mm512_packs_epi32(first, second), blueLow);
        if constexpr (Opaque) {
            blended[h] = sample;  // its alpha is 255 too
            continue;
        }
        // Colour x a + under x (1 - a) in each colour channel; a + under x (1 - a) in alpha.
        const __m512i alpha = _mm512_shuffle_epi8(sample, alphas);
        const __m512i rest = _mm512_sub_epi16(_mm512_set1_epi16(255), alpha);
        const __m512i mixed = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(sample, colourChannels), alpha),
                                               _mm512_mullo_epi16(widen(shown, h), rest));
        const __m512i rounded = _mm512_add_epi16(mixed, _mm512_set1_epi16(128));
        const __m512i divided = _mm512_srli_epi16(_mm512_add_epi16(rounded, _mm512_srli_epi16(rounded, 8)), 8);
        blended[h] = _mm512_add_epi16(divided, _mm512_and_si512(alpha, alphaChannel));
    }
    _mm512_storeu_si512(pixels, _mm512_packus_epi16(blended[0], blended[1]));
}

// The texel pairs from texels + at[0..7]: two texels each, in order.
// Inlined for the reason blendSixteenSamples is.
[[gnu::always_inline]] inline __m512i texelPairs(const std::uint32_t* texels, const std::int32_t at[8])
{
    const auto pairs = [&](int first) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels + at[first]));
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(texels + at[first + 1])));
    };
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(0)), pairs(2), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(4)), pairs(6), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

}  // namespace

std::int32_t blendUprightSixteens(const UprightBlendRun& run)
{
    const int* top = reinterpret_cast<const int*>(run.topTexels);
    const int* bottom = reinterpret_cast<const int*>(run.bottomTexels);
    const __m512i fv = _mm512_set1_epi32(static_cast<int>(run.fractionV));
    const __m512i one = _mm512_set1_epi32(1);
    std::int32_t x = 0;
    for (; x + Lanes <= run.count; x += Lanes) {
        if (!run.interior[x] || !run.interior[x + Lanes - 1]) break;
        const __m512i left = _mm512_loadu_si512(run.left + x);
        const __m512i right = _mm512_add_epi32(left, one);
        const __m512i fu = _mm512_loadu_si512(run.fractionU + x);
        const __m512i texels[4] = {_mm512_i32gather_epi32(left, top, 4), _mm512_i32gather_epi32(right, top, 4),
                                   _mm512_i32gather_epi32(left, bottom, 4), _mm512_i32gather_epi32(right, bottom, 4)};
        blendSixteenSamples(texels, fu, fv, run.pixels + x);
    }
    return x;
}

std::int32_t blendTurnedSixteens(const TurnedBlendRun& run)
{
    constexpr int WeightShift = SampleFractionBits - 8;
    // Each lane's weight from the low halves alone, as in the eight-lane step.
    const auto low = [](std::int64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); };
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i lanesU = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(low(run.stepU)));
    const __m512i lanesV = _mm512_mullo_epi32(lanes, _mm512_set1_epi32(low(run.stepV)));
    const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odds = _mm512_add_epi32(evens, _mm512_set1_epi32(1));
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(AlphaBits));
    // Every sample of the run lies inside the image, so its texel column and
    // row (the high halves of u and v) are small and not negative: each
    // sample's top-left texel is found in sixteen 32-bit lanes, the 64-bit
    // sample points kept in two groups of eight for the halves above the
    // low ones.
    const auto laneSteps = [](std::int64_t step, int first) {
        alignas(64) std::int64_t steps[8];
        for (int i = 0; i < 8; ++i) steps[i] = step * (first + i);
        return _mm512_load_si512(steps);
    };
    const __m512i stepsU[2] = {laneSteps(run.stepU, 0), laneSteps(run.stepU, 8)};
    const __m512i stepsV[2] = {laneSteps(run.stepV, 0), laneSteps(run.stepV, 8)};
    const __m512i highHalves = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    const auto wholeTexels = [&](std::int64_t start, const __m512i steps[2]) {
        const __m512i first = _mm512_add_epi64(_mm512_set1_epi64(start), steps[0]);
        const __m512i second = _mm512_add_epi64(_mm512_set1_epi64(start), steps[1]);
        return _mm512_permutex2var_epi32(first, highHalves, second);
    };
    const __m512i imageWidth = _mm512_set1_epi32(run.imageWidth);
    const std::uint32_t* const rowBelow = run.texels + run.imageWidth;
    std::int64_t u = run.sampleU;
    std::int64_t v = run.sampleV;
    std::int32_t x = 0;
    for (; x + Lanes <= run.count; x += Lanes, u += run.stepU * Lanes, v += run.stepV * Lanes) {
        const __m512i fu = _mm512_srli_epi32(_mm512_add_epi32(_mm512_set1_epi32(low(u)), lanesU), WeightShift);
        const __m512i fv = _mm512_srli_epi32(_mm512_add_epi32(_mm512_set1_epi32(low(v)), lanesV), WeightShift);
        // Each sample's top-left texel (its index worked out for the
        // sixteen at once): it and its right neighbour are one load, the
        // pair below another.
        alignas(64) std::int32_t at[Lanes];
        _mm512_store_si512(at, _mm512_add_epi32(_mm512_mullo_epi32(wholeTexels(v, stepsV), imageWidth), wholeTexels(u, stepsU)));
        const __m512i topA = texelPairs(run.texels, at);
        const __m512i topB = texelPairs(run.texels, at + 8);
        const __m512i bottomA = texelPairs(rowBelow, at);
        const __m512i bottomB = texelPairs(rowBelow, at + 8);
        const __m512i texels[4] = {_mm512_permutex2var_epi32(topA, evens, topB), _mm512_permutex2var_epi32(topA, odds, topB),
                                   _mm512_permutex2var_epi32(bottomA, evens, bottomB),
                                   _mm512_permutex2var_epi32(bottomA, odds, bottomB)};
        // Four clear texels leave the pixel as it was.
        const __m512i anyAlpha = _mm512_or_si512(_mm512_or_si512(texels[0], texels[1]), _mm512_or_si512(texels[2], texels[3]));
        if (_mm512_test_epi32_mask(anyAlpha, alphaBits) == 0) continue;
        const __m512i allAlpha = _mm512_and_si512(_mm512_and_si512(texels[0], texels[1]), _mm512_and_si512(texels[2], texels[3]));
        if (_mm512_cmpeq_epi32_mask(_mm512_and_si512(allAlpha, alphaBits), alphaBits) == 0xFFFF)
            blendSixteenSamples<true>(texels, fu, fv, run.pixels + x);
        else
            blendSixteenSamples(texels, fu, fv, run.pixels + x);
    }
    return x;
}

bool expandRowSixteens(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                       const float* fractionU, std::int32_t count, std::int32_t lowest, std::int32_t highest,
                       const ExpandedRow& row)
{
    constexpr int Alpha = 3;
    // Two windows of sixteen from the first texel a group picks: a group of
    // pixels whose texels lie further apart picks with a gather instead.
    constexpr std::int32_t Window = 2 * Lanes;
    constexpr std::int32_t MostTexels = 1024;
    const std::int32_t texelCount = highest - lowest + 1;
    if (texelCount > MostTexels) return false;
    // Each channel of the texels as the sample takes it (alpha as a fraction
    // of one, the same division), padded so that a window never leaves it.
    alignas(64) float planes[ExpandedChannels][MostTexels + Window + Lanes];
    for (std::int32_t t = 0; t < texelCount + Window; t += Lanes) {
        const __mmask16 inside = t < texelCount ? _cvtu32_mask16((1u << std::min(Lanes, texelCount - t)) - 1u) : 0;
        const __m512i pixels = _mm512_maskz_loadu_epi32(inside, texels + lowest + t);
        for (int c = 0; c < ExpandedChannels; ++c) {
            if (!row.fills(c)) continue;
            const __m512 value = _mm512_cvtepi32_ps(channelBits(pixels, 8 * c));
            _mm512_store_ps(planes[c] + t, c == Alpha ? _mm512_div_ps(value, _mm512_set1_ps(Levels)) : value);
        }
    }
    const __m512i below = _mm512_set1_epi32(lowest);
    const __m512i window = _mm512_set1_epi32(Window);
    std::int32_t i = 0;
    for (; i + Lanes <= count; i += Lanes) {
        const __m512i lefts = _mm512_sub_epi32(_mm512_loadu_si512(left + i), below);
        const __m512i rights = _mm512_sub_epi32(_mm512_loadu_si512(right + i), below);
        const std::int32_t base = std::min(left[i], left[i + Lanes - 1]) - lowest;
        const __m512i from = _mm512_set1_epi32(base);
        const __m512i leftPicks = _mm512_sub_epi32(lefts, from);
        const __m512i rightPicks = _mm512_sub_epi32(rights, from);
        const bool windowed = _mm512_cmplt_epu32_mask(leftPicks, window) == 0xFFFF &&
                              _mm512_cmplt_epu32_mask(rightPicks, window) == 0xFFFF;
        const __m512 fu = _mm512_loadu_ps(fractionU + i);
        for (int c = 0; c < ExpandedChannels; ++c) {
            if (!row.fills(c)) continue;
            __m512 leftValues;
            __m512 rightValues;
            if (windowed) {
                const __m512 low = _mm512_loadu_ps(planes[c] + base);
                const __m512 high = _mm512_loadu_ps(planes[c] + base + Lanes);
                leftValues = _mm512_permutex2var_ps(low, leftPicks, high);
                rightValues = _mm512_permutex2var_ps(low, rightPicks, high);
            } else {
                leftValues = _mm512_i32gather_ps(lefts, planes[c], 4);
                rightValues = _mm512_i32gather_ps(rights, planes[c], 4);
            }
            _mm512_storeu_ps(row.at(c) + i, towards(leftValues, rightValues, fu));
        }
    }
    for (; i < count; ++i)
        for (int c = 0; c < ExpandedChannels; ++c) {
            if (!row.fills(c)) continue;
            const float a = planes[c][left[i] - lowest];
            row.at(c)[i] = a + fractionU[i] * (planes[c][right[i] - lowest] - a);
        }
    return true;
}

namespace {

constexpr int ShortLanes = 32;

// The 16-bit words of thirty-two 32-bit values (each below 2^16) from two
// registers of sixteen, in order.
__m512i wordsInOrder(__m512i low, __m512i high)
{
    return _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), _mm512_packus_epi32(low, high));
}

// a + (b - a) f, each product rounded: shortTowards in thirty-two lanes.
__m512i shortTowardsLanes(__m512i a, __m512i b, __m512i fraction)
{
    return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(b, a), fraction));
}

// A channel of P over black: (P + 64) >> 7, at most 255, in 16-bit lanes.
__m512i shortOverBlack(__m512i layer)
{
    return _mm512_min_epi16(_mm512_srli_epi16(_mm512_add_epi16(layer, _mm512_set1_epi16(64)), 7), _mm512_set1_epi16(255));
}

// Sixteen values of thirty-two 16-bit lanes (the low or high sixteen) in 32-bit lanes.
__m512i widened(__m512i words, int half)
{
    return _mm512_cvtepu16_epi32(half == 0 ? _mm512_castsi512_si256(words) : _mm512_extracti64x4_epi64(words, 1));
}

// The groups of composeShortThirtyTwos for an image whose zero channels are
// ZeroChannels, coloured backdrop pixels taken as grey.
template <int ZeroChannels>
std::int32_t composeShortGroups(const ShortRun& run)
{
    const __m512i colourBits = _mm512_set1_epi32(0x00FFFFFF);
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(AlphaBits));
    const __m512i fv = _mm512_set1_epi16(static_cast<std::int16_t>(run.fractionV));
    // Words of pixels 0-3, 8-11 ... (unpacked low) and 4-7, 12-15 ... (high) back in order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const std::uint16_t* const greys = run.over.greys;
    const std::uint16_t* const keeps = run.over.keeps;
    const std::uint32_t* const under = run.under;
    std::uint32_t* const shown = run.shown;
    const bool underBlack = run.underBlack;
    const std::int16_t* const topColour = run.top.colour;
    const std::int16_t* const topAlpha = run.top.alpha;
    const std::int16_t* const bottomColour = run.bottom.colour;
    const std::int16_t* const bottomAlpha = run.bottom.alpha;
    const __m512i blackAlpha =
        _mm512_set1_epi32(underBlack && run.count > 0 ? static_cast<int>(under[0] & AlphaBits) : 0);
    constexpr std::int32_t PrefetchPixels = 256;
    std::int32_t x = 0;
    for (; x + ShortLanes <= run.count; x += ShortLanes) {
        // A kilobyte of the target ahead, and as many pixels of the greys
        // (the keeps are read over stars only).
        _mm_prefetch(reinterpret_cast<const char*>(greys + x + PrefetchPixels), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(shown + x + PrefetchPixels), _MM_HINT_T0);
        const auto plane = [&](const std::int16_t* values) { return _mm512_loadu_si512(values + x); };
        const __m512i colour = shortTowardsLanes(plane(topColour), plane(bottomColour), fv);
        const __m512i alpha = shortTowardsLanes(plane(topAlpha), plane(bottomAlpha), fv);
        const __m512i grey = _mm512_loadu_si512(greys + x);
        // What is left of P, and P with the image's channel over it.
        const __m512i left = _mm512_sub_epi16(grey, _mm512_mulhrs_epi16(grey, alpha));
        const __m512i lit = _mm512_add_epi16(left, _mm512_mulhrs_epi16(colour, alpha));
        // Destination channel d (blue 0) shows image channel 2 - d.
        const auto layerOf = [&](int d, __m512i ofLeft, __m512i ofLit) {
            return (ZeroChannels >> (2 - d) & 1) != 0 ? ofLeft : ofLit;
        };
        // Over black X k adds nothing: (P + 64) >> 7 a channel, in 16-bit lanes.
        const auto showOverBlack = [&](__m512i firstAlphas, __m512i secondAlphas) {
            const __m512i shownLeft = shortOverBlack(left);
            const __m512i shownLit = shortOverBlack(lit);
            const __m512i blueGreen =
                _mm512_or_si512(layerOf(0, shownLeft, shownLit), _mm512_slli_epi16(layerOf(1, shownLeft, shownLit), 8));
            const __m512i red = layerOf(2, shownLeft, shownLit);
            const __m512i low = _mm512_unpacklo_epi16(blueGreen, red);
            const __m512i high = _mm512_unpackhi_epi16(blueGreen, red);
            _mm512_storeu_si512(shown + x, _mm512_or_si512(_mm512_permutex2var_epi64(low, firstHalf, high), firstAlphas));
            _mm512_storeu_si512(shown + x + 16, _mm512_or_si512(_mm512_permutex2var_epi64(low, secondHalf, high), secondAlphas));
        };
        const __m512i pixels[2] = {underBlack ? blackAlpha : _mm512_loadu_si512(under + x),
                                   underBlack ? blackAlpha : _mm512_loadu_si512(under + x + 16)};
        if (underBlack || _mm512_test_epi32_mask(_mm512_or_si512(pixels[0], pixels[1]), colourBits) == 0) {
            showOverBlack(_mm512_and_si512(pixels[0], alphaBits), _mm512_and_si512(pixels[1], alphaBits));
        } else {
            const __m512i keep = _mm512_loadu_si512(keeps + x);
            const __m512i keepAfter = _mm512_sub_epi16(keep, _mm512_mulhrs_epi16(keep, alpha));
            for (int h = 0; h < 2; ++h) {
                const __m512i weights = _mm512_or_si512(widened(keepAfter, h), _mm512_set1_epi32(256 << 16));
                const __m512i leftWide = widened(left, h);
                const __m512i litWide = widened(lit, h);
                const __m512i blue = shownChannel(channelBits(pixels[h], 0), weights, layerOf(0, leftWide, litWide));
                const __m512i green = shownChannel(channelBits(pixels[h], 8), weights, layerOf(1, leftWide, litWide));
                const __m512i red = shownChannel(channelBits(pixels[h], 16), weights, layerOf(2, leftWide, litWide));
                const __m512i result = _mm512_or_si512(_mm512_or_si512(blue, _mm512_slli_epi32(green, 8)),
                                                       _mm512_or_si512(_mm512_slli_epi32(red, 16),
                                                                       _mm512_and_si512(pixels[h], alphaBits)));
                _mm512_storeu_si512(shown + x + 16 * h, result);
            }
        }
    }
    return x;
}

}  // namespace

std::int32_t composeShortThirtyTwos(const ShortRun& run)
{
    std::int32_t composed = 0;
    switch (run.zeroChannels) {
    case 0: composed = composeShortGroups<0>(run); break;
    case 1: composed = composeShortGroups<1>(run); break;
    case 2: composed = composeShortGroups<2>(run); break;
    case 3: composed = composeShortGroups<3>(run); break;
    case 4: composed = composeShortGroups<4>(run); break;
    case 5: composed = composeShortGroups<5>(run); break;
    case 6: composed = composeShortGroups<6>(run); break;
    default: composed = composeShortGroups<7>(run); break;
    }
    // Coloured backdrop pixels, taken as grey there, are done again one by
    // one (a call in the loop above would have its registers saved in every
    // group).
    const __m512i colouredBits = _mm512_set1_epi16(static_cast<short>(ColouredBackdrop));
    for (std::int32_t x = 0; x < composed; x += ShortLanes)
        for (std::uint32_t lanes = _mm512_test_epi16_mask(_mm512_loadu_si512(run.over.greys + x), colouredBits); lanes != 0;
             lanes &= lanes - 1)
            composeShortPixel(run, x + __builtin_ctz(lanes));
    return composed;
}

bool expandShortRowThirtyTwos(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                              const std::int16_t* fraction, std::int32_t count, std::int32_t lowest,
                              std::int32_t highest, std::int32_t colourChannel, const ShortExpandedRow& row)
{
    // Two windows of thirty-two from the first texel a group picks, as in
    // expandRowSixteens; a group whose texels lie further apart is filled
    // one pixel at a time.
    constexpr std::int32_t Window = 2 * ShortLanes;
    const std::int32_t texelCount = highest - lowest + 1;
    if (texelCount > MostShortTexels) return false;
    alignas(64) std::int16_t colours[MostShortTexels + Window];
    alignas(64) std::int16_t alphas[MostShortTexels + Window];
    const int shift = 8 * colourChannel;
    for (std::int32_t t = 0; t < texelCount; ++t) {
        const std::uint32_t texel = texels[lowest + t];
        colours[t] = static_cast<std::int16_t>((texel >> shift & 255u) << ShortColourShift);
        alphas[t] = static_cast<std::int16_t>(shortAlpha(texel >> 24));
    }
    std::fill(colours + texelCount, colours + texelCount + Window, std::int16_t{0});
    std::fill(alphas + texelCount, alphas + texelCount + Window, std::int16_t{0});
    const __m512i window = _mm512_set1_epi16(Window);
    const auto one = [&](std::int32_t i) {
        row.colour[i] = static_cast<std::int16_t>(
            shortTowards(colours[left[i] - lowest], colours[right[i] - lowest], fraction[i]));
        row.alpha[i] = static_cast<std::int16_t>(
            shortTowards(alphas[left[i] - lowest], alphas[right[i] - lowest], fraction[i]));
    };
    std::int32_t i = 0;
    for (; i + ShortLanes <= count; i += ShortLanes) {
        const std::int32_t base = std::min(left[i], left[i + ShortLanes - 1]) - lowest;
        const __m512i from = _mm512_set1_epi32(base + lowest);
        const auto picks = [&](const std::int32_t* columns) {
            // The columns follow x one way, so none is below `from`; one
            // 2^16 or more past it saturates, and fails the window test.
            const __m512i low = _mm512_sub_epi32(_mm512_loadu_si512(columns + i), from);
            const __m512i high = _mm512_sub_epi32(_mm512_loadu_si512(columns + i + 16), from);
            return wordsInOrder(low, high);
        };
        const __m512i leftPicks = picks(left);
        const __m512i rightPicks = picks(right);
        if (_mm512_cmplt_epu16_mask(leftPicks, window) != 0xFFFFFFFFu ||
            _mm512_cmplt_epu16_mask(rightPicks, window) != 0xFFFFFFFFu) {
            for (std::int32_t j = i; j < i + ShortLanes; ++j) one(j);
            continue;
        }
        const __m512i f = _mm512_loadu_si512(fraction + i);
        const auto filtered = [&](const std::int16_t* plane) {
            const __m512i low = _mm512_loadu_si512(plane + base);
            const __m512i high = _mm512_loadu_si512(plane + base + ShortLanes);
            return shortTowardsLanes(_mm512_permutex2var_epi16(low, leftPicks, high),
                                     _mm512_permutex2var_epi16(low, rightPicks, high), f);
        };
        _mm512_storeu_si512(row.colour + i, filtered(colours));
        _mm512_storeu_si512(row.alpha + i, filtered(alphas));
    }
    for (; i < count; ++i) one(i);
    return true;
}
