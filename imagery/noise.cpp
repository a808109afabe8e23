/*
 * Computes gradient noise at a 3D point from one shared set of tables: a shuffled permutation of
 * 0..255 and 256 random unit gradients. The tables are filled from the program's random stream,
 * either directly or by the first noise3 call that finds needsInit set. noise3 splits each
 * coordinate into a lattice cell and offsets, hashes the eight surrounding corners to gradients
 * and blends their dot products; fractalNoise3 sums that over octaves. The row kernel repeats this
 * arithmetic bit for bit, so the order of operations here has to stay in step with it.
 */
#include "imagery/noise.h"

#include <cmath>

#include "platform/random.h"

NoiseTables noiseTables{};

namespace {

constexpr std::int32_t LatticeSize = 256;
constexpr std::int32_t LatticeMask = LatticeSize - 1;
// Entries past the lattice that repeat its start, so i + b never needs masking.
constexpr std::int32_t RepeatedEntries = NoiseTableEntries - LatticeSize;
// Keeps every coordinate a caller passes non-negative before truncation.
constexpr double CoordinateOffset = 4096.0;
constexpr std::int32_t LargestRandom = 2147483647;
constexpr std::int32_t GradientSteps = 512;                   // R mod 512
constexpr double GradientStepScale = GradientSteps / 2.0;     // 256: components in -1 .. 255/256
constexpr std::int32_t FirstShuffledPosition = LatticeSize - 2;  // position 255 moves only as a partner
constexpr double SCurveConstant = 3.0;
constexpr double SCurveSlope = 2.0;

double drawGradientComponent()
{
    return (randomUpTo(LargestRandom) % GradientSteps - GradientStepScale) / GradientStepScale;
}

double lerp(double weight, double from, double to) { return from + weight * (to - from); }

double dot(const double gradient[3], double x, double y, double z)
{
    return x * gradient[0] + y * gradient[1] + z * gradient[2];
}

}  // namespace

// Truncation equals floor only once the coordinate is non-negative, so callers must stay at or
// above -4096. The offset is a multiple of 256 and leaves the cell number unchanged. For -0.25,
// shifted is 4095.75, low 255, high wraps to 0, fromLow is 0.75 and fromHigh -0.25.
NoiseAxisCell noiseAxisCell(double coordinate)
{
    const double shifted = coordinate + CoordinateOffset;
    const auto whole = static_cast<std::int64_t>(shifted);
    NoiseAxisCell cell;
    cell.low = static_cast<std::int32_t>(whole & LatticeMask);
    cell.high = (cell.low + 1) & LatticeMask;
    cell.fromLow = shifted - static_cast<double>(whole);
    cell.fromHigh = cell.fromLow - 1.0;
    return cell;
}

double noiseSCurve(double t) { return t * t * (SCurveConstant - SCurveSlope * t); }

// Returns false and leaves the vector untouched when it is all zero, which would otherwise divide
// by zero.
bool normaliseGradient(double gradient[3])
{
    if (gradient[0] == 0.0 && gradient[1] == 0.0 && gradient[2] == 0.0) return false;
    const double length =
        std::sqrt(gradient[0] * gradient[0] + gradient[1] * gradient[1] + gradient[2] * gradient[2]);
    gradient[0] = gradient[0] / length;
    gradient[1] = gradient[1] / length;
    gradient[2] = gradient[2] / length;
    return true;
}

// Leaves needsInit as it is: if the flag is still set, the next noise3 call draws the tables
// again. The number and order of draws decide both the tables and what later users of the random
// stream get.
void initNoiseTables()
{
    for (std::int32_t i = 0; i < LatticeSize; ++i) {
        noiseTables.permutation[i] = i;
        double* gradient = noiseTables.gradients[i];
        // An all-zero draw has no direction: draw all three components again.
        do {
            gradient[0] = drawGradientComponent();
            gradient[1] = drawGradientComponent();
            gradient[2] = drawGradientComponent();
        } while (!normaliseGradient(gradient));
    }
    // Swapping keeps each of 0..255 present exactly once; j may equal i, which changes nothing.
    for (std::int32_t i = FirstShuffledPosition; i >= 0; --i) {
        const std::int32_t j = randomUpTo(LargestRandom) % LatticeSize;
        const std::int32_t kept = noiseTables.permutation[i];
        noiseTables.permutation[i] = noiseTables.permutation[j];
        noiseTables.permutation[j] = kept;
    }
    // Must follow the shuffle, since it copies the final order.
    for (std::int32_t i = 0; i < RepeatedEntries; ++i) {
        noiseTables.permutation[LatticeSize + i] = noiseTables.permutation[i];
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            noiseTables.gradients[LatticeSize + i][axis] = noiseTables.gradients[i][axis];
        }
    }
}

void seedNoiseTablesIfNeeded()
{
    if (noiseTables.needsInit == 0) return;
    noiseTables.needsInit = 0;
    initNoiseTables();
}

double noise3(const double point[3])
{
    seedNoiseTablesIfNeeded();
    const NoiseAxisCell cx = noiseAxisCell(point[0]);
    const NoiseAxisCell cy = noiseAxisCell(point[1]);
    const NoiseAxisCell cz = noiseAxisCell(point[2]);

    const std::int32_t* permutation = noiseTables.permutation;
    // Hashes x, then y, then z. Each sum is at most 255 + 255 = 510, which the repeated entries
    // cover.
    const std::int32_t i = permutation[cx.low];
    const std::int32_t j = permutation[cx.high];
    const std::int32_t b00 = permutation[i + cy.low];
    const std::int32_t b10 = permutation[j + cy.low];
    const std::int32_t b01 = permutation[i + cy.high];
    const std::int32_t b11 = permutation[j + cy.high];

    const double sx = noiseSCurve(cx.fromLow);
    const double sy = noiseSCurve(cy.fromLow);
    const double sz = noiseSCurve(cz.fromLow);

    const auto& gradients = noiseTables.gradients;
    double u = dot(gradients[b00 + cz.low], cx.fromLow, cy.fromLow, cz.fromLow);
    double v = dot(gradients[b10 + cz.low], cx.fromHigh, cy.fromLow, cz.fromLow);
    double a = lerp(sx, u, v);
    u = dot(gradients[b01 + cz.low], cx.fromLow, cy.fromHigh, cz.fromLow);
    v = dot(gradients[b11 + cz.low], cx.fromHigh, cy.fromHigh, cz.fromLow);
    double b = lerp(sx, u, v);
    const double nearSlice = lerp(sy, a, b);

    u = dot(gradients[b00 + cz.high], cx.fromLow, cy.fromLow, cz.fromHigh);
    v = dot(gradients[b10 + cz.high], cx.fromHigh, cy.fromLow, cz.fromHigh);
    a = lerp(sx, u, v);
    u = dot(gradients[b01 + cz.high], cx.fromLow, cy.fromHigh, cz.fromHigh);
    v = dot(gradients[b11 + cz.high], cx.fromHigh, cy.fromHigh, cz.fromHigh);
    b = lerp(sx, u, v);
    const double farSlice = lerp(sy, a, b);

    return lerp(sz, nearSlice, farSlice);
}

// With alpha and beta 2 and three octaves this is n(p) + n(2p)/2 + n(4p)/4. The sum is not
// normalised, and zero octaves give 0. Coordinates must stay within noiseAxisCell's range even
// after the last multiplication by beta that is sampled.
double fractalNoise3(double x, double y, double z, double alpha, double beta, std::int32_t octaves)
{
    double sum = 0.0;
    double scale = 1.0;
    double point[3] = {x, y, z};
    for (std::int32_t octave = 0; octave < octaves; ++octave) {
        sum = sum + noise3(point) / scale;
        scale = scale * alpha;
        point[0] = point[0] * beta;
        point[1] = point[1] * beta;
        point[2] = point[2] * beta;
    }
    return sum;
}
