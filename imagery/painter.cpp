/*
 * Paints a square fractal-noise texture onto the current drawing target, either pixel by pixel or
 * through the row kernels. Both paths turn a fractal sum into a channel value and then a colour,
 * and both must consume the random stream in the same order. The fast path draws amplitude steps
 * on the calling thread while helpers paint the bands whose steps are ready. It plots only after
 * all bands have finished, so the drawing target is touched by the calling thread alone.
 */
#include "imagery/painter.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "imagery/noise.h"
#include "platform/drawing.h"
#include "platform/random.h"

namespace {

constexpr double ChannelScale = 255.0;
constexpr std::int32_t MaxChannelValue = 255;
constexpr std::int32_t OpaqueAlpha = 255;
constexpr std::int32_t HazeAlpha = 25;

// Variants 1 and 2: the amplitude divisor's step drawn per pixel.
constexpr std::int32_t MaxAmplitudeStep = AmplitudeStepCount - 1;
constexpr double DrawnFrequencyMultiplier = 2.0;

// Pixel = base + c * weight (wrapping) gives noiseChannelColor for every mode.
struct ChannelComposition {
    Color base;
    std::uint32_t weight;
};

// Composition is linear in c under wrapping addition, so the colours for c = 0 and c = 1 determine
// all others. The weight comes out as 1 for red, 256 for green, 65536 for blue and 65793 (their
// sum) for grey haze. Negative c wraps the same way as in composeColor.
ChannelComposition channelComposition(std::int32_t channelMode, Color baseColor)
{
    const Color base = noiseChannelColor(channelMode, 0, baseColor);
    return {base, noiseChannelColor(channelMode, 1, baseColor) - base};
}

bool drawsPerPixelDivisor(std::int32_t noiseVariant) { return noiseVariant == 1 || noiseVariant == 2; }

double drawAmplitudeDivisor() { return amplitudeDivisorOfStep(randomUpTo(MaxAmplitudeStep)); }


}  // namespace

std::int32_t noiseChannelValue(double fractalValue)
{
    // A sum of 0 scales to 127.5 and gives 127. The conversion truncates towards zero, so a sum of
    // -1.5 scales to -63.75 and gives -63.
    const double scaled = (fractalValue + 1.0) / 2.0 * ChannelScale;
    // Clamping before the conversion gives the same c and keeps large sums in range.
    if (scaled > MaxChannelValue) return MaxChannelValue;
    return static_cast<std::int32_t>(scaled);
}

// The base colour's own alpha is ignored: the three single-channel modes are opaque and the haze
// has alpha 25.
Color noiseChannelColor(std::int32_t channelMode, std::int32_t channelValue, Color baseColor)
{
    const auto red = static_cast<std::int32_t>(redOf(baseColor));
    const auto green = static_cast<std::int32_t>(greenOf(baseColor));
    const auto blue = static_cast<std::int32_t>(blueOf(baseColor));
    switch (channelMode) {
    case RedFromNoise: return composeColor(channelValue, green, blue, OpaqueAlpha);
    case GreenFromNoise: return composeColor(red, channelValue, blue, OpaqueAlpha);
    case BlueFromNoise: return composeColor(red, green, channelValue, OpaqueAlpha);
    default: return composeColor(channelValue, channelValue, channelValue, HazeAlpha);
    }
}

Color noiseTexturePixel(std::int32_t x, std::int32_t y, std::int32_t side, std::int32_t channelMode,
                        Color baseColor, double amplitudeDivisor, double frequencyMultiplier)
{
    const double textureX = static_cast<double>(x) / side;
    const double textureY = static_cast<double>(y) / side;
    const double value =
        fractalNoise3(textureX, textureY, 0.0, amplitudeDivisor, frequencyMultiplier, NoiseTextureOctaves);
    return noiseChannelColor(channelMode, noiseChannelValue(value), baseColor);
}

void paintNoiseTextureReference(std::int32_t halfSide, Color baseColor, std::int32_t channelMode,
                                std::int32_t alphaArg, std::int32_t betaArg, std::int32_t noiseVariant)
{
    // An empty square returns before any draw or seeding, leaving the random stream untouched.
    // paintNoiseTexture does the same.
    if (halfSide <= 0) return;
    const std::int32_t side = 2 * halfSide;
    const bool perPixelDivisor = drawsPerPixelDivisor(noiseVariant);
    const double frequencyMultiplier = perPixelDivisor ? DrawnFrequencyMultiplier : static_cast<double>(betaArg);
    const double fixedDivisor = static_cast<double>(alphaArg);

    // No seeding here: a pending one happens in the first pixel's noise
    // evaluation, after that pixel has drawn its divisor.
    std::vector<Color> row(static_cast<std::size_t>(side));
    for (std::int32_t y = 0; y < side; ++y) {
        for (std::int32_t x = 0; x < side; ++x) {
            const double amplitudeDivisor = perPixelDivisor ? drawAmplitudeDivisor() : fixedDivisor;
            row[static_cast<std::size_t>(x)] =
                noiseTexturePixel(x, y, side, channelMode, baseColor, amplitudeDivisor, frequencyMultiplier);
        }
        plotSpan(0, y, row.data(), side);
    }
}

std::int32_t defaultPainterThreads()
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into one
    // thread.
    const auto processors = static_cast<std::int32_t>(std::thread::hardware_concurrency());
    return std::clamp(processors, 1, MaxPainterThreads);
}

// Its default members query the processor during static initialisation, so other static
// initialisers must not rely on it being filled in.
PainterSettings painterSettings{};

void paintNoiseTexture(std::int32_t halfSide, Color baseColor, std::int32_t channelMode, std::int32_t alphaArg,
                       std::int32_t betaArg, std::int32_t noiseVariant)
{
    if (halfSide <= 0) return;
    const std::int32_t side = 2 * halfSide;
    const bool perPixelDivisor = drawsPerPixelDivisor(noiseVariant);
    const double frequencyMultiplier = perPixelDivisor ? DrawnFrequencyMultiplier : static_cast<double>(betaArg);
    const std::int32_t stride = noiseRowsStride(side);

    // The draws in the reference's order: pixel (0,0)'s divisor, then a
    // pending seeding (at its noise evaluation), then every other pixel's.
    // Helpers paint each band of rows as soon as its divisors are drawn.
    std::vector<std::uint8_t> steps;
    // Holds one row of draws as 32-bit values before they are narrowed to the step bytes the
    // kernels read. Steps are at most 10, so nothing is lost.
    std::vector<std::int32_t> drawn;
    if (perPixelDivisor) {
        steps.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(side), 0);
        drawn.resize(static_cast<std::size_t>(side));
        drawn[0] = randomUpTo(MaxAmplitudeStep);
    }
    // Must come after the first draw, because seeding takes from the same random source, and
    // before planNoiseRows, which reads the permutation.
    seedNoiseTablesIfNeeded();

    const ChannelComposition composition = channelComposition(channelMode, baseColor);
    NoiseRowsStorage storage;
    const NoiseRowsPlan plan =
        planNoiseRows(storage, side, NoiseTextureOctaves, frequencyMultiplier, static_cast<double>(alphaArg),
                      perPixelDivisor ? steps.data() : nullptr, composition.base, composition.weight);
    // Left unfilled: the kernels write every pixel that is plotted.
    const std::unique_ptr<Color[]> pixels(new Color[static_cast<std::size_t>(stride) * static_cast<std::size_t>(side)]);
    // Counts bands whose steps are complete. With a fixed divisor there is nothing to wait for,
    // and side is at least the number of bands, so every band is ready at once.
    std::atomic<std::int32_t> bandsDrawn{perPixelDivisor ? 0 : side};
    startNoiseRows(plan, painterSettings.isa, painterSettings.threads, pixels.get(), &bandsDrawn);
    if (perPixelDivisor) {
        for (std::int32_t y = 0; y < side; ++y) {
            // Row 0 keeps the draw made before seeding in drawn[0] and fills only the remaining
            // side - 1 entries. Later rows overwrite the whole buffer.
            const std::int32_t from = y == 0 ? 1 : 0;
            randomUpToEach(MaxAmplitudeStep, drawn.data() + from, side - from);
            std::uint8_t* row = steps.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
            for (std::int32_t x = 0; x < side; ++x) {
                row[x] = static_cast<std::uint8_t>(drawn[static_cast<std::size_t>(x)]);
            }
            if ((y + 1) % NoiseRowsPerBand == 0 || y + 1 == side) {
                // Stores the number of finished bands, rounded up for a short last one: y = 7
                // gives 15 / 8 = 1, and y = 99 of side 100 gives 107 / 8 = 13. Release order makes
                // the step bytes visible to a thread that acquires the new count, so the store
                // must follow the row's copy.
                bandsDrawn.store((y + NoiseRowsPerBand) / NoiseRowsPerBand, std::memory_order_release);
                bandsDrawn.notify_all();
            }
        }
    }
    // Has to come before plotting, and before this function returns, since the bands use the local
    // plan, storage, steps, pixels and counter.
    finishNoiseRows();
    for (std::int32_t y = 0; y < side; ++y) {
        // Rows lie stride apart but only side pixels are plotted, which leaves out the padding
        // columns.
        plotSpan(0, y, pixels.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), side);
    }
}
