// The upright glow-over-backdrop step of the mapped blend in eight lanes
// (built with -mavx2, called only where the processor has it; see
// mapped_blend_lanes.h). Each lane filters and layers with the four-lane
// step's float operations in its order, without contraction, and rounds and
// shows in whole numbers that are exactly the four-lane step's results, so
// the pixels are the same. The glow of one colour channel in 16-bit whole
// numbers, sixteen pixels at a time: composeShortPixel's, the same pixels.
#include <immintrin.h>

#include "platform/compositor/mapped_blend_lanes.h"

namespace {

constexpr int Lanes = 8;
constexpr float Levels = 255.0f;
constexpr float ColourUnits = 128.0f;
constexpr std::uint32_t AlphaBits = 0xFF000000u;

// Channel `shift` of eight pixels, as floats.
__m256 channelOf(__m256i pixels, int shift)
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(255)));
}

// lround for the values the backdrop holds (0 <= value < 2^22), as a whole
// number: from 0.5 up, value + 0.5 is exact in floats and its floor is the
// rounded value; below, 0.
__m256i roundHalfUp(__m256 value)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256i whole = _mm256_cvttps_epi32(_mm256_add_ps(value, half));
    return _mm256_and_si256(whole, _mm256_castps_si256(_mm256_cmp_ps(value, half, _CMP_GE_OQ)));
}

// k in the low half of each lane and 256 in the high: against X and P in the
// halves of another, one multiply-add gives X k + P x 256.
__m256i keepWeights(__m256i keep) { return _mm256_or_si256(keep, _mm256_set1_epi32(256 << 16)); }

// (X k + P x 256 + half) >> 15, at most 255, from X (0..255), P (0..32640)
// and the keep weights (k 0..32767): every term fits the signed 16-bit halves.
__m256i shownChannel(__m256i under, __m256i weights, __m256i layer)
{
    constexpr int KeepBits = 15;
    const __m256i pairs = _mm256_or_si256(under, _mm256_slli_epi32(layer, 16));
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(pairs, weights), _mm256_set1_epi32(1 << (KeepBits - 1)));
    return _mm256_min_epi32(_mm256_srli_epi32(sum, KeepBits), _mm256_set1_epi32(255));
}

// Channel `shift` of eight pixels as whole numbers.
__m256i channelBits(__m256i pixels, int shift)
{
    return _mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(255));
}

__m256 towards(__m256 a, __m256 b, __m256 f) { return _mm256_add_ps(a, _mm256_mul_ps(f, _mm256_sub_ps(b, a))); }

// Eight backdrop pixels: P per channel (blue, green, red) and k.
struct EightLayers {
    __m256i colour[3];
    __m256i keep;
};

__m128i eightGreys(BackdropPixels over) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(over.greys)); }

// The high byte of each grey: its top bit marks a coloured pixel.
constexpr int ColouredBytes = 0xAAAA;
bool anyColoured(__m128i greys) { return (_mm_movemask_epi8(greys) & ColouredBytes) != 0; }

// Eight grey backdrop pixels, their greys loaded: the same P in all three
// channels. Over black k is never used, and not read.
EightLayers greyLayers(__m128i greys, BackdropPixels over, bool underBlack)
{
    const __m256i grey = _mm256_cvtepu16_epi32(greys);
    const __m256i keep = underBlack ? _mm256_setzero_si256()
                                    : _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(over.keeps)));
    return {{grey, grey, grey}, keep};
}

// Eight backdrop pixels among which some are coloured: those from the side
// table (of their row). Over black k is never used, and not read.
EightLayers mixedLayers(BackdropPixels over, const ColourBackdropPixel* colours, bool underBlack)
{
    alignas(32) std::int32_t channels[4][Lanes];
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
    const auto load = [&](int c) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(channels[c])); };
    return {{load(0), load(1), load(2)}, load(3)};
}

// Eight pixels of backdrop `layers` under their samples, filtered along the
// image rows above and below them (channels in Colour layout order): where
// the image is clear, the backdrop alone (what the full step gives there
// too: alpha 0 leaves P and k as they are). Without `keep`, k is not needed
// and not worked out.
template <bool WithKeep>
EightLayers layeredEight(const EightLayers& layers, const __m256 top[4], const __m256 bottom[4], __m256 fv)
{
    constexpr int Alpha = 3;
    const __m256i anyAlpha = _mm256_castps_si256(_mm256_or_ps(top[Alpha], bottom[Alpha]));
    EightLayers after = layers;
    if (!_mm256_testz_si256(anyAlpha, anyAlpha)) {
        __m256 channels[4];  // red, green, blue, alpha: straight, unrounded
        for (int c = 0; c < 4; ++c) channels[c] = towards(top[c], bottom[c], fv);
        const __m256 alpha = channels[Alpha];
        const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), alpha);
        // colour x alpha x 128 as the narrower steps take it: scaling by 128 is exact.
        const __m256 alphaUnits = _mm256_mul_ps(alpha, _mm256_set1_ps(ColourUnits));
        const auto layer = [&](__m256 colour, __m256i under) {
            return roundHalfUp(
                _mm256_add_ps(_mm256_mul_ps(colour, alphaUnits), _mm256_mul_ps(_mm256_cvtepi32_ps(under), rest)));
        };
        // The destination is blue low: red of the image goes to bits 16..23.
        after.colour[0] = layer(channels[2], layers.colour[0]);
        after.colour[1] = layer(channels[1], layers.colour[1]);
        after.colour[2] = layer(channels[0], layers.colour[2]);
        if constexpr (WithKeep) after.keep = roundHalfUp(_mm256_mul_ps(_mm256_cvtepi32_ps(layers.keep), rest));
    }
    return after;
}

// The eight layered pixels shown over the pixels of `under`.
void composeEight(const EightLayers& layers, const __m256 top[4], const __m256 bottom[4], __m256 fv,
                  const std::uint32_t* under, std::uint32_t* shown)
{
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under));
    const EightLayers after = layeredEight<true>(layers, top, bottom, fv);
    const __m256i weights = keepWeights(after.keep);
    const __m256i blue = shownChannel(_mm256_and_si256(pixels, _mm256_set1_epi32(255)), weights, after.colour[0]);
    const __m256i green = shownChannel(channelBits(pixels, 8), weights, after.colour[1]);
    const __m256i red = shownChannel(channelBits(pixels, 16), weights, after.colour[2]);
    const __m256i alphaBits = _mm256_and_si256(pixels, _mm256_set1_epi32(static_cast<int>(AlphaBits)));
    const __m256i result = _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(red, 16), alphaBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown), result);
}

// composeEight over black pixels with alpha bits `alphaBits`: X k is 0, so
// each channel is (P x 256 + half) >> 15, at most 255, as shownChannel gives it.
void composeEightOverBlack(const EightLayers& layers, const __m256 top[4], const __m256 bottom[4], __m256 fv,
                           __m256i alphaBits, std::uint32_t* shown)
{
    constexpr int KeepBits = 15;
    const EightLayers after = layeredEight<false>(layers, top, bottom, fv);
    const auto channel = [](__m256i layer) {
        const __m256i sum = _mm256_add_epi32(_mm256_slli_epi32(layer, 8), _mm256_set1_epi32(1 << (KeepBits - 1)));
        return _mm256_min_epi32(_mm256_srli_epi32(sum, KeepBits), _mm256_set1_epi32(255));
    };
    const __m256i result = _mm256_or_si256(_mm256_or_si256(channel(after.colour[0]), _mm256_slli_epi32(channel(after.colour[1]), 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(channel(after.colour[2]), 16), alphaBits));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown), result);
}

// The values at eight pixels' left and right texel columns (`lefts`,
// `rights`) of a row of `count` values. Magnified and not mirrored, eight
// pixels sample at most eight neighbouring texels and the next one: picked
// from two loads of the row, which cost far less than gathers. Else (shrunk,
// mirrored, at the row's ends) gathered.
struct EightPairs {
    __m256i left;
    __m256i right;
};
EightPairs pickedOrGathered(const std::int32_t* values, std::int32_t count, __m256i lefts, __m256i rights)
{
    const std::int32_t first = _mm256_cvtsi256_si32(lefts);
    const std::int32_t span = _mm256_extract_epi32(lefts, 7) - first;
    const bool window = span >= 0 && span < 8 && first + 8 < count &&
                        _mm256_movemask_epi8(_mm256_cmpeq_epi32(rights, _mm256_add_epi32(lefts, _mm256_set1_epi32(1)))) == -1;
    if (!window) return {_mm256_i32gather_epi32(values, lefts, 4), _mm256_i32gather_epi32(values, rights, 4)};
    const __m256i picks = _mm256_sub_epi32(lefts, _mm256_set1_epi32(first));
    const auto picked = [&](std::int32_t from) {
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + from)), picks);
    };
    return {picked(first), picked(first + 1)};
}

}  // namespace

void expandRow(const std::uint32_t* texels, std::int32_t texelCount, const std::int32_t* left, const std::int32_t* right,
               const float* fractionU, std::int32_t count, const ExpandedRow& row)
{
    constexpr int Alpha = 3;
    // A texel channel as the sample takes it: alpha as a fraction of one.
    const auto lanes = [](__m256i gathered, int c) {
        const __m256 value = channelOf(gathered, 8 * c);
        return c == Alpha ? _mm256_div_ps(value, _mm256_set1_ps(Levels)) : value;
    };
    const auto single = [](std::uint32_t texel, int c) {
        const auto value = static_cast<float>((texel >> (8 * c)) & 255u);
        return c == Alpha ? value / Levels : value;
    };
    std::int32_t i = 0;
    for (; i + Lanes <= count; i += Lanes) {
        const __m256i lefts = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + i));
        const __m256i rights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + i));
        const EightPairs texelPairs = pickedOrGathered(reinterpret_cast<const std::int32_t*>(texels), texelCount, lefts, rights);
        const __m256i leftTexels = texelPairs.left;
        const __m256i rightTexels = texelPairs.right;
        const __m256 fu = _mm256_loadu_ps(fractionU + i);
        for (std::int32_t c = 0; c < ExpandedChannels; ++c)
            if (row.fills(c)) _mm256_storeu_ps(row.at(c) + i, towards(lanes(leftTexels, c), lanes(rightTexels, c), fu));
    }
    for (; i < count; ++i)
        for (std::int32_t c = 0; c < ExpandedChannels; ++c) {
            if (!row.fills(c)) continue;
            const float a = single(texels[left[i]], c);
            row.at(c)[i] = a + fractionU[i] * (single(texels[right[i]], c) - a);
        }
}

std::int32_t composeUprightEights(const UprightRun& run)
{
    const __m256 fv = _mm256_set1_ps(run.fractionV);
    const __m256i blackAlpha =
        _mm256_set1_epi32(run.underBlack && run.count >= Lanes ? static_cast<int>(run.under[0] & AlphaBits) : 0);
    // The run's pointers held here: the stores below could, for all the
    // compiler knows, change the run, which it would then read again for
    // every group.
    const BackdropPixels over = run.over;
    const std::uint32_t* const under = run.under;
    std::uint32_t* const shown = run.shown;
    const bool underBlack = run.underBlack;
    const float* topRow[ExpandedChannels];
    const float* bottomRow[ExpandedChannels];
    for (int c = 0; c < ExpandedChannels; ++c) {
        topRow[c] = run.top.at(c) + run.offset;
        bottomRow[c] = run.bottom.at(c) + run.offset;
    }
    std::int32_t x = 0;
    for (; x + Lanes <= run.count; x += Lanes) {
        const __m128i greys = eightGreys(over + x);
        __m256 top[ExpandedChannels];
        __m256 bottom[ExpandedChannels];
        for (int c = 0; c < ExpandedChannels; ++c) {
            top[c] = _mm256_loadu_ps(topRow[c] + x);
            bottom[c] = _mm256_loadu_ps(bottomRow[c] + x);
        }
        const EightLayers layers =
            anyColoured(greys) ? mixedLayers(over + x, run.colours, underBlack) : greyLayers(greys, over + x, underBlack);
        if (underBlack) composeEightOverBlack(layers, top, bottom, fv, blackAlpha, shown + x);
        else composeEight(layers, top, bottom, fv, under + x, shown + x);
    }
    return x;
}

namespace {

// divideBy255 of the mapped blend in eight lanes: (v + 128 + ((v + 128) >> 8)) >> 8.
__m256i divideBy255(__m256i value)
{
    const __m256i rounded = _mm256_add_epi32(value, _mm256_set1_epi32(128));
    return _mm256_srli_epi32(_mm256_add_epi32(rounded, _mm256_srli_epi32(rounded, 8)), 8);
}

// Eight straight samples, bilinear between their four texels (Colour
// layout) with weights in 1/256, blended over eight premultiplied pixels
// (blue low): vertical weights first, halved, then the horizontal pair, as
// the one-pixel form rounds them; then colour x a + under x (1 - a).
void blendEightSamples(const __m256i texels[4], __m256i fu, __m256i fv, std::uint32_t* pixels)
{
    constexpr int WeightOne = 256;
    constexpr int HalvedShift = 15;
    const __m256i restU = _mm256_sub_epi32(_mm256_set1_epi32(WeightOne), fu);
    const __m256i restV = _mm256_sub_epi32(_mm256_set1_epi32(WeightOne), fv);
    const __m256i half = _mm256_set1_epi32(1 << (HalvedShift - 1));
    __m256i sample[4];
    for (int c = 0; c < 4; ++c) {
        const auto vertical = [&](__m256i upper, __m256i lower) {
            const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(channelBits(upper, 8 * c), restV),
                                                 _mm256_mullo_epi32(channelBits(lower, 8 * c), fv));
            return _mm256_srli_epi32(sum, 1);
        };
        const __m256i leftColumn = vertical(texels[0], texels[2]);
        const __m256i rightColumn = vertical(texels[1], texels[3]);
        const __m256i sum =
            _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(leftColumn, restU), _mm256_mullo_epi32(rightColumn, fu)),
                             half);
        sample[c] = _mm256_srli_epi32(sum, HalvedShift);
    }
    const __m256i shown = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i alpha = sample[3];
    const __m256i rest = _mm256_sub_epi32(_mm256_set1_epi32(255), alpha);
    const auto mixed = [&](__m256i colour, int shift) {
        return divideBy255(
            _mm256_add_epi32(_mm256_mullo_epi32(colour, alpha), _mm256_mullo_epi32(channelBits(shown, shift), rest)));
    };
    const __m256i blue = mixed(sample[2], 0);
    const __m256i green = mixed(sample[1], 8);
    const __m256i red = mixed(sample[0], 16);
    const __m256i shownAlpha = _mm256_add_epi32(alpha, divideBy255(_mm256_mullo_epi32(channelBits(shown, 24), rest)));
    const __m256i result = _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)),
                                           _mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(shownAlpha, 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), result);
}

// The texel pairs at a, b (low half) and c, d (high half), two texels each.
__m256i texelPairs(const std::uint32_t* a, const std::uint32_t* b, const std::uint32_t* c, const std::uint32_t* d)
{
    const auto pairs = [](const std::uint32_t* first, const std::uint32_t* second) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(first));
        return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(second)));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(a, b)), pairs(c, d), 1);
}

}  // namespace

std::int32_t blendUprightEights(const UprightBlendRun& run)
{
    const int* top = reinterpret_cast<const int*>(run.topTexels);
    const int* bottom = reinterpret_cast<const int*>(run.bottomTexels);
    const __m256i fv = _mm256_set1_epi32(static_cast<int>(run.fractionV));
    const __m256i one = _mm256_set1_epi32(1);
    std::int32_t x = 0;
    for (; x + Lanes <= run.count; x += Lanes) {
        if (!run.interior[x] || !run.interior[x + Lanes - 1]) break;
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.left + x));
        const __m256i right = _mm256_add_epi32(left, one);
        const __m256i fu = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.fractionU + x));
        const __m256i texels[4] = {_mm256_i32gather_epi32(top, left, 4), _mm256_i32gather_epi32(top, right, 4),
                                   _mm256_i32gather_epi32(bottom, left, 4), _mm256_i32gather_epi32(bottom, right, 4)};
        blendEightSamples(texels, fu, fv, run.pixels + x);
    }
    return x;
}

std::int32_t blendTurnedEights(const TurnedBlendRun& run)
{
    constexpr int WeightShift = SampleFractionBits - 8;
    // A sample's weight is bits 24..31 of its point's low half, and the low
    // half of a 64-bit sum depends on the low halves alone: so lane i's
    // weight is that of low(first) + i low(step), in 32-bit lanes.
    const auto low = [](std::int64_t value) { return static_cast<int>(static_cast<std::uint32_t>(value)); };
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i lanesU = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(low(run.stepU)));
    const __m256i lanesV = _mm256_mullo_epi32(lanes, _mm256_set1_epi32(low(run.stepV)));
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(AlphaBits));
    std::int64_t u = run.sampleU;
    std::int64_t v = run.sampleV;
    std::int32_t x = 0;
    for (; x + Lanes <= run.count; x += Lanes) {
        const __m256i fu = _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(low(u)), lanesU), WeightShift);
        const __m256i fv = _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(low(v)), lanesV), WeightShift);
        // Each sample's top-left texel: it and its right neighbour are one
        // load, the pair below another.
        const std::uint32_t* at[Lanes];
        for (int i = 0; i < Lanes; ++i, u += run.stepU, v += run.stepV)
            at[i] = run.texels + (v >> SampleFractionBits) * run.imageWidth + (u >> SampleFractionBits);
        const std::int32_t below = run.imageWidth;
        // Pixels 0, 1, 4, 5 in one and 2, 3, 6, 7 in the other, so that the
        // in-lane shuffles below give all eight in order.
        const __m256i topA = texelPairs(at[0], at[1], at[4], at[5]);
        const __m256i topB = texelPairs(at[2], at[3], at[6], at[7]);
        const __m256i bottomA = texelPairs(at[0] + below, at[1] + below, at[4] + below, at[5] + below);
        const __m256i bottomB = texelPairs(at[2] + below, at[3] + below, at[6] + below, at[7] + below);
        const auto lefts = [](__m256i a, __m256i b) {
            return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
        };
        const auto rights = [](__m256i a, __m256i b) {
            return _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0xDD));
        };
        const __m256i texels[4] = {lefts(topA, topB), rights(topA, topB), lefts(bottomA, bottomB),
                                   rights(bottomA, bottomB)};
        // Four clear texels leave the pixel as it was.
        const __m256i anyAlpha = _mm256_or_si256(_mm256_or_si256(texels[0], texels[1]), _mm256_or_si256(texels[2], texels[3]));
        if (_mm256_testz_si256(anyAlpha, alphaBits)) continue;
        blendEightSamples(texels, fu, fv, run.pixels + x);
    }
    return x;
}

namespace {

constexpr int ShortLanes = 16;

// The 16-bit words of sixteen 32-bit values (each below 2^16) from two
// registers of eight, in order.
__m256i wordsInOrder(__m256i low, __m256i high)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
}

// a + (b - a) f, each product rounded: shortTowards in sixteen lanes.
__m256i shortTowardsLanes(__m256i a, __m256i b, __m256i fraction)
{
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(b, a), fraction));
}

// A channel of P over black: (P + 64) >> 7, at most 255, in 16-bit lanes.
__m256i shortOverBlack(__m256i layer)
{
    return _mm256_min_epi16(_mm256_srli_epi16(_mm256_add_epi16(layer, _mm256_set1_epi16(64)), 7), _mm256_set1_epi16(255));
}

// Eight values of sixteen 16-bit lanes (the low or high eight) in 32-bit lanes.
__m256i widened(__m256i words, int half)
{
    return _mm256_cvtepu16_epi32(half == 0 ? _mm256_castsi256_si128(words) : _mm256_extracti128_si256(words, 1));
}

// The groups of composeShortSixteens for an image whose zero channels are
// ZeroChannels, coloured backdrop pixels taken as grey.
template <int ZeroChannels>
std::int32_t composeShortGroups(const ShortRun& run)
{
    const __m256i colourBits = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(AlphaBits));
    const __m256i fv = _mm256_set1_epi16(static_cast<std::int16_t>(run.fractionV));
    const std::uint16_t* const greys = run.over.greys;
    const std::uint16_t* const keeps = run.over.keeps;
    const std::uint32_t* const under = run.under;
    std::uint32_t* const shown = run.shown;
    const bool underBlack = run.underBlack;
    const std::int16_t* const topColour = run.top.colour;
    const std::int16_t* const topAlpha = run.top.alpha;
    const std::int16_t* const bottomColour = run.bottom.colour;
    const std::int16_t* const bottomAlpha = run.bottom.alpha;
    const __m256i blackAlpha =
        _mm256_set1_epi32(underBlack && run.count > 0 ? static_cast<int>(under[0] & AlphaBits) : 0);
    std::int32_t x = 0;
    for (; x + ShortLanes <= run.count; x += ShortLanes) {
        const auto plane = [&](const auto* values) {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + x));
        };
        const __m256i colour = shortTowardsLanes(plane(topColour), plane(bottomColour), fv);
        const __m256i alpha = shortTowardsLanes(plane(topAlpha), plane(bottomAlpha), fv);
        const __m256i grey = plane(greys);
        // What is left of P, and P with the image's channel over it.
        const __m256i left = _mm256_sub_epi16(grey, _mm256_mulhrs_epi16(grey, alpha));
        const __m256i lit = _mm256_add_epi16(left, _mm256_mulhrs_epi16(colour, alpha));
        // Destination channel d (blue 0) shows image channel 2 - d.
        const auto layerOf = [&](int d, __m256i ofLeft, __m256i ofLit) {
            return (ZeroChannels >> (2 - d) & 1) != 0 ? ofLeft : ofLit;
        };
        // Over black X k adds nothing: (P + 64) >> 7 a channel, in 16-bit lanes.
        const auto showOverBlack = [&](__m256i firstAlphas, __m256i secondAlphas) {
            const __m256i shownLeft = shortOverBlack(left);
            const __m256i shownLit = shortOverBlack(lit);
            const __m256i blueGreen =
                _mm256_or_si256(layerOf(0, shownLeft, shownLit), _mm256_slli_epi16(layerOf(1, shownLeft, shownLit), 8));
            const __m256i red = layerOf(2, shownLeft, shownLit);
            const __m256i low = _mm256_unpacklo_epi16(blueGreen, red);   // pixels 0-3, 8-11
            const __m256i high = _mm256_unpackhi_epi16(blueGreen, red);  // pixels 4-7, 12-15
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown + x),
                                _mm256_or_si256(_mm256_permute2x128_si256(low, high, 0x20), firstAlphas));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown + x + 8),
                                _mm256_or_si256(_mm256_permute2x128_si256(low, high, 0x31), secondAlphas));
        };
        const auto underAt = [&](std::int32_t at) {
            return underBlack ? blackAlpha : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + at));
        };
        const __m256i pixels[2] = {underAt(x), underAt(x + 8)};
        if (underBlack || _mm256_testz_si256(_mm256_or_si256(pixels[0], pixels[1]), colourBits)) {
            showOverBlack(_mm256_and_si256(pixels[0], alphaBits), _mm256_and_si256(pixels[1], alphaBits));
        } else {
            const __m256i keep = plane(keeps);
            const __m256i keepAfter = _mm256_sub_epi16(keep, _mm256_mulhrs_epi16(keep, alpha));
            for (int h = 0; h < 2; ++h) {
                const __m256i weights = keepWeights(widened(keepAfter, h));
                const __m256i leftWide = widened(left, h);
                const __m256i litWide = widened(lit, h);
                const __m256i blue = shownChannel(channelBits(pixels[h], 0), weights, layerOf(0, leftWide, litWide));
                const __m256i green = shownChannel(channelBits(pixels[h], 8), weights, layerOf(1, leftWide, litWide));
                const __m256i red = shownChannel(channelBits(pixels[h], 16), weights, layerOf(2, leftWide, litWide));
                const __m256i result = _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)),
                                                       _mm256_or_si256(_mm256_slli_epi32(red, 16),
                                                                       _mm256_and_si256(pixels[h], alphaBits)));
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(shown + x + 8 * h), result);
            }
        }
    }
    return x;
}

}  // namespace

std::int32_t composeShortSixteens(const ShortRun& run)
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
    for (std::int32_t x = 0; x < composed; x += ShortLanes) {
        const __m256i greys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.over.greys + x));
        // A byte each: the top bit of a grey's high byte, bit 2i + 1 for pixel i.
        for (auto bytes = static_cast<std::uint32_t>(_mm256_movemask_epi8(greys)) & 0xAAAAAAAAu; bytes != 0;
             bytes &= bytes - 1)
            composeShortPixel(run, x + __builtin_ctz(bytes) / 2);
    }
    return composed;
}

bool expandShortRowSixteens(const std::uint32_t* texels, const std::int32_t* left, const std::int32_t* right,
                            const std::int16_t* fraction, std::int32_t count, std::int32_t lowest, std::int32_t highest,
                            std::int32_t colourChannel, const ShortExpandedRow& row)
{
    const std::int32_t texelCount = highest - lowest + 1;
    if (texelCount > MostShortTexels) return false;
    // Each texel's colour (low half) and alpha (high half) as the row takes
    // them, from `lowest` on: each pixel gathers its two.
    alignas(32) std::int32_t values[MostShortTexels];
    const int shift = 8 * colourChannel;
    for (std::int32_t t = 0; t < texelCount; ++t) {
        const std::uint32_t texel = texels[lowest + t];
        values[t] = static_cast<std::int32_t>((texel >> shift & 255u) << ShortColourShift) | shortAlpha(texel >> 24) << 16;
    }
    const __m256i below = _mm256_set1_epi32(lowest);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256i half = _mm256_set1_epi32(1 << 14);
    // shortTowards in 32-bit lanes, for the low or the high halves.
    const auto towardsHalves = [&](__m256i a, __m256i b, __m256i f) {
        const __m256i product = _mm256_mullo_epi32(_mm256_sub_epi32(b, a), f);
        return _mm256_add_epi32(a, _mm256_srai_epi32(_mm256_add_epi32(product, half), ShortFractionBits));
    };
    std::int32_t i = 0;
    for (; i + ShortLanes <= count; i += ShortLanes) {
        __m256i colours[2];
        __m256i alphas[2];
        for (int h = 0; h < 2; ++h) {
            const std::int32_t at = i + 8 * h;
            const __m256i lefts = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(left + at)), below);
            const __m256i rights = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(right + at)), below);
            const EightPairs pairs = pickedOrGathered(values, texelCount, lefts, rights);
            const __m256i a = pairs.left;
            const __m256i b = pairs.right;
            const __m256i f = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fraction + at)));
            colours[h] = towardsHalves(_mm256_and_si256(a, lowHalf), _mm256_and_si256(b, lowHalf), f);
            alphas[h] = towardsHalves(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16), f);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.colour + i), wordsInOrder(colours[0], colours[1]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.alpha + i), wordsInOrder(alphas[0], alphas[1]));
    }
    for (; i < count; ++i) {
        const auto channel = [&](std::int32_t column, int half) { return values[column - lowest] >> (16 * half) & 0xFFFF; };
        row.colour[i] = static_cast<std::int16_t>(shortTowards(channel(left[i], 0), channel(right[i], 0), fraction[i]));
        row.alpha[i] = static_cast<std::int16_t>(shortTowards(channel(left[i], 1), channel(right[i], 1), fraction[i]));
    }
    return true;
}
