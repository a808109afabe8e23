// The row kernel, built once per instruction set with NOISE_KERNEL_ISA (the
// function-name suffix) and NOISE_KERNEL_LANES (doubles per vector) set by
// the build. Every operation is the one noise3 and fractalNoise3 do, in the
// same order, on Lanes neighbouring pixels at once; the build keeps
// multiply-adds unfused, so each lane gives noise3's bits.
//
// At z = 0 the z cell is 0 with offset 0 and s-curve weight 0, so noise3's
// far slice enters as near + 0 * (far - near) and each z product as
// + 0 * g: they can change only the sign of a zero, which the channel value
// ((sum + 1) / 2 * 255) cannot see. Both are left out.
//
// Only plain code here: anything inline shared with other files could be
// linked in with this file's instruction set.
#include <cstdint>

#include "imagery/noise_rows.h"

#define NOISE_KERNEL_JOIN2(a, b) a##b
#define NOISE_KERNEL_JOIN(a, b) NOISE_KERNEL_JOIN2(a, b)
#define NOISE_KERNEL_FUNCTION NOISE_KERNEL_JOIN(paintNoiseRows, NOISE_KERNEL_ISA)

namespace {

constexpr std::int32_t Lanes = NOISE_KERNEL_LANES;
constexpr std::int32_t LatticeMask = 255;
constexpr double ChannelScale = 255.0;
constexpr double MaxChannel = 255.0;

typedef double Doubles __attribute__((vector_size(Lanes * sizeof(double))));
typedef std::int64_t DoubleMask __attribute__((vector_size(Lanes * sizeof(std::int64_t))));
typedef std::int32_t Ints __attribute__((vector_size(Lanes * sizeof(std::int32_t))));
typedef std::uint32_t Words __attribute__((vector_size(Lanes * sizeof(std::uint32_t))));

inline Doubles loadDoubles(const double* from)
{
    Doubles value;
    __builtin_memcpy(&value, from, sizeof value);
    return value;
}

inline Ints loadInts(const std::int32_t* from)
{
    Ints value;
    __builtin_memcpy(&value, from, sizeof value);
    return value;
}

inline Doubles broadcast(double value) { return Doubles{} + value; }

// Row table of one octave for row y: for each x cell c, the gradients of the
// corners (c, y low) and (c, y high): x components, and y components already
// multiplied by the row's y offsets (the second product of each dot).
void buildRowTable(const NoiseRowsPlan& plan, std::int32_t octave, std::int32_t y, double* table)
{
    const std::int32_t at = octave * plan.stride + y;
    const std::int32_t yLow = plan.cellLow[at];
    const std::int32_t yHigh = (yLow + 1) & LatticeMask;
    const double fromLow = plan.fromLow[at];
    const double fromHigh = plan.fromHigh[at];
    const std::int32_t* permutation = plan.permutation;
    const std::int32_t first = plan.tableFirstCell[octave];
    const std::int32_t end = first + plan.tableCells[octave];
    double* entry = table;
    for (std::int32_t cell = first; cell < end; ++cell) {
        const std::int32_t i = permutation[cell];
        const double* lowCorner = plan.gradients[permutation[i + yLow]];
        const double* highCorner = plan.gradients[permutation[i + yHigh]];
        entry[0] = lowCorner[0];
        entry[1] = fromLow * lowCorner[1];
        entry[2] = highCorner[0];
        entry[3] = fromHigh * highCorner[1];
        entry += RowTableEntryDoubles;
    }
}

// noise3 at (x .. x + Lanes - 1, y) for one octave.
inline Doubles noiseAt(const NoiseRowsPlan& plan, std::int32_t octave, std::int32_t x, const double* table,
                       Doubles ySCurve)
{
    const std::int32_t at = octave * plan.stride + x;
    const Ints entries = loadInts(plan.tableEntry + at);
    Doubles lowX, lowY, highX, highY, nextLowX, nextLowY, nextHighX, nextHighY;
    for (std::int32_t lane = 0; lane < Lanes; ++lane) {
        // Cell c and, right after it, cell c + 1: scalar loads into lanes.
        const double* entry = table + entries[lane];
        lowX[lane] = entry[0];
        lowY[lane] = entry[1];
        highX[lane] = entry[2];
        highY[lane] = entry[3];
        nextLowX[lane] = entry[4];
        nextLowY[lane] = entry[5];
        nextHighX[lane] = entry[6];
        nextHighY[lane] = entry[7];
    }
    const Doubles fromLow = loadDoubles(plan.fromLow + at);
    const Doubles fromHigh = loadDoubles(plan.fromHigh + at);
    const Doubles xSCurve = loadDoubles(plan.sCurve + at);

    Doubles u = fromLow * lowX + lowY;
    Doubles v = fromHigh * nextLowX + nextLowY;
    const Doubles a = u + xSCurve * (v - u);
    u = fromLow * highX + highY;
    v = fromHigh * nextHighX + nextHighY;
    const Doubles b = u + xSCurve * (v - u);
    return a + ySCurve * (b - a);
}

}  // namespace

void NOISE_KERNEL_FUNCTION(const NoiseRowsPlan& plan, std::int32_t firstRow, std::int32_t endRow, double* rowTables,
                           Color* pixels)
{
    constexpr std::int32_t TableStride = RowTableCells * RowTableEntryDoubles;
    const std::int32_t octaves = plan.octaves;
    const std::int32_t evaluated = plan.evaluatedOctaves;
    const Words base = Words{} + plan.colourBase;
    const Words weight = Words{} + plan.channelWeight;

    for (std::int32_t y = firstRow; y < endRow; ++y) {
        Doubles ySCurve[NoiseRowsMaxOctaves];
        for (std::int32_t octave = 0; octave < evaluated; ++octave) {
            buildRowTable(plan, octave, y, rowTables + octave * TableStride);
            ySCurve[octave] = broadcast(plan.sCurve[octave * plan.stride + y]);
        }
        const std::uint8_t* steps = plan.amplitudeSteps != nullptr ? plan.amplitudeSteps + y * plan.stride : nullptr;
        Color* row = pixels + y * plan.stride;

        for (std::int32_t x = 0; x < plan.side; x += Lanes) {
            Doubles sum = Doubles{};
            Doubles noise = Doubles{};
            for (std::int32_t octave = 0; octave < octaves; ++octave) {
                if (octave < evaluated) {
                    noise = noiseAt(plan, octave, x, rowTables + octave * TableStride, ySCurve[octave]);
                }
                if (steps != nullptr) {
                    Doubles scale;
                    const double* scales = plan.stepScales + octave * AmplitudeStepCount;
                    for (std::int32_t lane = 0; lane < Lanes; ++lane) scale[lane] = scales[steps[x + lane]];
                    sum = sum + noise / scale;
                } else if (plan.octaveInverseExact[octave]) {
                    sum = sum + noise * plan.octaveInverse[octave];
                } else {
                    sum = sum + noise / plan.octaveScale[octave];
                }
            }
            Doubles scaled = (sum + 1.0) / 2.0 * ChannelScale;
            const DoubleMask clamp = scaled > MaxChannel;
            scaled = clamp ? broadcast(MaxChannel) : scaled;
            const Words channel = __builtin_convertvector(__builtin_convertvector(scaled, Ints), Words);
            const Words colour = base + channel * weight;
            __builtin_memcpy(row + x, &colour, sizeof colour);
        }
    }
}
