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
// GCC's vector types rather than a SIMD library: the same source gives every
// width, the lane loads and transpositions stay in our hands, and nothing
// is added to the build.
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

#if NOISE_KERNEL_LANES == 1
// One lane: plain scalars, which GCC keeps in registers (one-element vectors
// it passes through memory).
typedef double Doubles;
typedef std::int32_t Ints;
typedef std::uint32_t Words;

inline double laneOf(Doubles value, std::int32_t) { return value; }
inline std::int32_t laneOf(Ints value, std::int32_t) { return value; }
inline void setLane(Doubles& value, std::int32_t, double lane) { value = lane; }
inline Doubles atMost(Doubles value, double limit) { return value > limit ? limit : value; }
inline Words truncatedWords(Doubles value) { return static_cast<Words>(static_cast<std::int32_t>(value)); }
#else
typedef double Doubles __attribute__((vector_size(Lanes * sizeof(double))));
typedef std::int64_t DoubleMask __attribute__((vector_size(Lanes * sizeof(std::int64_t))));
typedef std::int32_t Ints __attribute__((vector_size(Lanes * sizeof(std::int32_t))));
typedef std::uint32_t Words __attribute__((vector_size(Lanes * sizeof(std::uint32_t))));

inline double laneOf(Doubles value, std::int32_t lane) { return value[lane]; }
inline std::int32_t laneOf(Ints value, std::int32_t lane) { return value[lane]; }
inline void setLane(Doubles& value, std::int32_t lane, double to) { value[lane] = to; }
inline Doubles atMost(Doubles value, double limit)
{
    const DoubleMask above = value > limit;
    return above ? Doubles{} + limit : value;
}
inline Words truncatedWords(Doubles value)
{
    return __builtin_convertvector(__builtin_convertvector(value, Ints), Words);
}
#endif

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
void buildCellTable(const NoiseRowsPlan& plan, std::int32_t octave, std::int32_t y, double* table)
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

// Where a per-column octave keeps each corner term: [term * stride + x].
enum ColumnTerm : std::int32_t { LowX, LowY, HighX, HighY, NextLowX, NextLowY, NextHighX, NextHighY };

// The same terms per column, for cells c and c + 1 of each column.
void buildColumnTable(const NoiseRowsPlan& plan, std::int32_t octave, std::int32_t y, double* table)
{
    const std::int32_t stride = plan.stride;
    const std::int32_t at = octave * stride + y;
    const std::int32_t yLow = plan.cellLow[at];
    const std::int32_t yHigh = (yLow + 1) & LatticeMask;
    const double fromLow = plan.fromLow[at];
    const double fromHigh = plan.fromHigh[at];
    const std::int32_t* permutation = plan.permutation;
    const std::int32_t* lowHash = plan.columnLowHash + octave * stride;
    const std::int32_t* highHash = plan.columnHighHash + octave * stride;
    for (std::int32_t x = 0; x < stride; ++x) {
        const double* lowCorner = plan.gradients[permutation[lowHash[x] + yLow]];
        const double* highCorner = plan.gradients[permutation[lowHash[x] + yHigh]];
        const double* nextLowCorner = plan.gradients[permutation[highHash[x] + yLow]];
        const double* nextHighCorner = plan.gradients[permutation[highHash[x] + yHigh]];
        table[LowX * stride + x] = lowCorner[0];
        table[LowY * stride + x] = fromLow * lowCorner[1];
        table[HighX * stride + x] = highCorner[0];
        table[HighY * stride + x] = fromHigh * highCorner[1];
        table[NextLowX * stride + x] = nextLowCorner[0];
        table[NextLowY * stride + x] = fromLow * nextLowCorner[1];
        table[NextHighX * stride + x] = nextHighCorner[0];
        table[NextHighY * stride + x] = fromHigh * nextHighCorner[1];
    }
}

struct Corners {
    Doubles lowX, lowY, highX, highY, nextLowX, nextLowY, nextHighX, nextHighY;
};

#if NOISE_KERNEL_LANES == 4
// Rows r[0..3] of a 4 x 4 block of terms into its columns.
inline void transpose4(const Doubles r[4], Doubles& c0, Doubles& c1, Doubles& c2, Doubles& c3)
{
    typedef std::int64_t Select __attribute__((vector_size(Lanes * sizeof(std::int64_t))));
    const Doubles low01 = __builtin_shuffle(r[0], r[1], Select{0, 4, 2, 6});   // r0[0] r1[0] r0[2] r1[2]
    const Doubles high01 = __builtin_shuffle(r[0], r[1], Select{1, 5, 3, 7});  // r0[1] r1[1] r0[3] r1[3]
    const Doubles low23 = __builtin_shuffle(r[2], r[3], Select{0, 4, 2, 6});
    const Doubles high23 = __builtin_shuffle(r[2], r[3], Select{1, 5, 3, 7});
    c0 = __builtin_shuffle(low01, low23, Select{0, 1, 4, 5});
    c1 = __builtin_shuffle(high01, high23, Select{0, 1, 4, 5});
    c2 = __builtin_shuffle(low01, low23, Select{2, 3, 6, 7});
    c3 = __builtin_shuffle(high01, high23, Select{2, 3, 6, 7});
}
#endif

inline Corners cellCorners(const NoiseRowsPlan& plan, std::int32_t octave, std::int32_t at, const double* table)
{
    Corners corners;
    const Ints entries = loadInts(plan.tableEntry + at);
    if (!plan.cellsWrap[octave] && laneOf(entries, 0) == laneOf(entries, Lanes - 1)) {
        // Cells never fall along such a row: every lane is in the same cell.
        const double* entry = table + laneOf(entries, 0);
        corners = {broadcast(entry[0]), broadcast(entry[1]), broadcast(entry[2]), broadcast(entry[3]),
                   broadcast(entry[4]), broadcast(entry[5]), broadcast(entry[6]), broadcast(entry[7])};
        return corners;
    }
#if NOISE_KERNEL_LANES == 4
    {
        // Each lane's eight terms lie together (cell c, then c + 1): two
        // loads a lane and a transposition, instead of a load per term.
        Doubles first[Lanes], second[Lanes];
        for (std::int32_t lane = 0; lane < Lanes; ++lane) {
            first[lane] = loadDoubles(table + laneOf(entries, lane));
            second[lane] = loadDoubles(table + laneOf(entries, lane) + Lanes);
        }
        transpose4(first, corners.lowX, corners.lowY, corners.highX, corners.highY);
        transpose4(second, corners.nextLowX, corners.nextLowY, corners.nextHighX, corners.nextHighY);
        return corners;
    }
#endif
    for (std::int32_t lane = 0; lane < Lanes; ++lane) {
        // Cell c and, right after it, cell c + 1: scalar loads into lanes.
        const double* entry = table + laneOf(entries, lane);
        setLane(corners.lowX, lane, entry[0]);
        setLane(corners.lowY, lane, entry[1]);
        setLane(corners.highX, lane, entry[2]);
        setLane(corners.highY, lane, entry[3]);
        setLane(corners.nextLowX, lane, entry[4]);
        setLane(corners.nextLowY, lane, entry[5]);
        setLane(corners.nextHighX, lane, entry[6]);
        setLane(corners.nextHighY, lane, entry[7]);
    }
    return corners;
}

inline Corners columnCorners(std::int32_t stride, std::int32_t x, const double* table)
{
    return {loadDoubles(table + LowX * stride + x),     loadDoubles(table + LowY * stride + x),
            loadDoubles(table + HighX * stride + x),    loadDoubles(table + HighY * stride + x),
            loadDoubles(table + NextLowX * stride + x), loadDoubles(table + NextLowY * stride + x),
            loadDoubles(table + NextHighX * stride + x), loadDoubles(table + NextHighY * stride + x)};
}

// The row's y cell and offsets in one octave.
struct RowCell {
    std::int32_t yLow;
    std::int32_t yHigh;
    double fromLow;
    double fromHigh;
};

// Lanes 4 builds no row table for per-column octaves (see fusedColumnCorners).
constexpr bool FusedColumns = NOISE_KERNEL_LANES == 4;

#if NOISE_KERNEL_LANES == 4
// Lanes 4: a per-column octave's corners straight from the tables, without
// a row table in between: each corner's x and y components are one 16-byte
// load a lane, paired up into vectors.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

inline Pair loadPair(const double* from)
{
    Pair value;
    __builtin_memcpy(&value, from, sizeof value);
    return value;
}

// Components x and y (times yOffset) of one corner across the four lanes.
inline void cornerTerms(const double* g0, const double* g1, const double* g2, const double* g3, double yOffset,
                        Doubles& x, Doubles& y)
{
    const Doubles first = __builtin_shufflevector(loadPair(g0), loadPair(g1), 0, 1, 2, 3);
    const Doubles second = __builtin_shufflevector(loadPair(g2), loadPair(g3), 0, 1, 2, 3);
    x = __builtin_shufflevector(first, second, 0, 2, 4, 6);
    y = yOffset * __builtin_shufflevector(first, second, 1, 3, 5, 7);
}

inline Corners fusedColumnCorners(const NoiseRowsPlan& plan, std::int32_t at, const RowCell& row)
{
    const std::int32_t* permutation = plan.permutation;
    const double (*gradients)[3] = plan.gradients;
    const std::int32_t* low = plan.columnLowHash + at;
    const std::int32_t* high = plan.columnHighHash + at;
    Corners c;
    cornerTerms(gradients[permutation[low[0] + row.yLow]], gradients[permutation[low[1] + row.yLow]],
                gradients[permutation[low[2] + row.yLow]], gradients[permutation[low[3] + row.yLow]], row.fromLow,
                c.lowX, c.lowY);
    cornerTerms(gradients[permutation[low[0] + row.yHigh]], gradients[permutation[low[1] + row.yHigh]],
                gradients[permutation[low[2] + row.yHigh]], gradients[permutation[low[3] + row.yHigh]], row.fromHigh,
                c.highX, c.highY);
    cornerTerms(gradients[permutation[high[0] + row.yLow]], gradients[permutation[high[1] + row.yLow]],
                gradients[permutation[high[2] + row.yLow]], gradients[permutation[high[3] + row.yLow]], row.fromLow,
                c.nextLowX, c.nextLowY);
    cornerTerms(gradients[permutation[high[0] + row.yHigh]], gradients[permutation[high[1] + row.yHigh]],
                gradients[permutation[high[2] + row.yHigh]], gradients[permutation[high[3] + row.yHigh]],
                row.fromHigh, c.nextHighX, c.nextHighY);
    return c;
}
#endif

// noise3 at (x .. x + Lanes - 1, y) for one octave.
inline Doubles noiseAt(const NoiseRowsPlan& plan, std::int32_t octave, std::int32_t x, const double* table,
                       Doubles ySCurve, [[maybe_unused]] const RowCell* rowCell)
{
    const std::int32_t at = octave * plan.stride + x;
#if NOISE_KERNEL_LANES == 4
    const Corners c =
        plan.perColumn[octave] ? fusedColumnCorners(plan, at, *rowCell) : cellCorners(plan, octave, at, table);
#else
    const Corners c =
        plan.perColumn[octave] ? columnCorners(plan.stride, x, table) : cellCorners(plan, octave, at, table);
#endif
    const Doubles fromLow = loadDoubles(plan.fromLow + at);
    const Doubles fromHigh = loadDoubles(plan.fromHigh + at);
    const Doubles xSCurve = loadDoubles(plan.sCurve + at);

    Doubles u = fromLow * c.lowX + c.lowY;
    Doubles v = fromHigh * c.nextLowX + c.nextLowY;
    const Doubles a = u + xSCurve * (v - u);
    u = fromLow * c.highX + c.highY;
    v = fromHigh * c.nextHighX + c.nextHighY;
    const Doubles b = u + xSCurve * (v - u);
    return a + ySCurve * (b - a);
}

// Each lane's scale per octave for its pixel's amplitude step.
inline void stepScales(const double* scales, const std::uint8_t* steps, Doubles scale[NoiseRowsMaxOctaves])
{
#if NOISE_KERNEL_LANES == 4
    static_assert(NoiseRowsMaxOctaves == 2 * Lanes);
    // A step's scales lie together: two loads a lane and a transposition.
    Doubles first[Lanes], second[Lanes];
    for (std::int32_t lane = 0; lane < Lanes; ++lane) {
        first[lane] = loadDoubles(scales + steps[lane] * NoiseRowsMaxOctaves);
        second[lane] = loadDoubles(scales + steps[lane] * NoiseRowsMaxOctaves + Lanes);
    }
    transpose4(first, scale[0], scale[1], scale[2], scale[3]);
    transpose4(second, scale[4], scale[5], scale[6], scale[7]);
#else
    for (std::int32_t octave = 0; octave < NoiseRowsMaxOctaves; ++octave) {
        for (std::int32_t lane = 0; lane < Lanes; ++lane) {
            setLane(scale[octave], lane, scales[steps[lane] * NoiseRowsMaxOctaves + octave]);
        }
    }
#endif
}

}  // namespace

void NOISE_KERNEL_FUNCTION(const NoiseRowsPlan& plan, std::int32_t firstRow, std::int32_t endRow, double* rowTables,
                           Color* pixels)
{
    const std::int32_t tableStride = plan.rowTableDoubles;
    const std::int32_t octaves = plan.octaves;
    const std::int32_t evaluated = plan.evaluatedOctaves;
    const Words base = Words{} + plan.colourBase;
    const Words weight = Words{} + plan.channelWeight;

    for (std::int32_t y = firstRow; y < endRow; ++y) {
        Doubles ySCurve[NoiseRowsMaxOctaves];
        RowCell rowCells[NoiseRowsMaxOctaves];
        for (std::int32_t octave = 0; octave < evaluated; ++octave) {
            double* table = rowTables + octave * tableStride;
            const std::int32_t at = octave * plan.stride + y;
            rowCells[octave] = {plan.cellLow[at], (plan.cellLow[at] + 1) & LatticeMask, plan.fromLow[at],
                                plan.fromHigh[at]};
            ySCurve[octave] = broadcast(plan.sCurve[at]);
            if (plan.perColumn[octave] && FusedColumns) continue;
            if (plan.perColumn[octave]) buildColumnTable(plan, octave, y, table);
            else buildCellTable(plan, octave, y, table);
        }
        const std::uint8_t* steps = plan.amplitudeSteps != nullptr ? plan.amplitudeSteps + y * plan.stride : nullptr;
        Color* row = pixels + y * plan.stride;

        for (std::int32_t x = 0; x < plan.side; x += Lanes) {
            Doubles noise[NoiseRowsMaxOctaves];
            for (std::int32_t octave = 0; octave < evaluated; ++octave) {
                noise[octave] =
                    noiseAt(plan, octave, x, rowTables + octave * tableStride, ySCurve[octave], &rowCells[octave]);
            }
            const std::int32_t last = evaluated - 1;
            // Every sum starts at scale 1, and x / 1 is x.
            Doubles sum = Doubles{} + noise[0];
            if (steps != nullptr) {
                Doubles scale[NoiseRowsMaxOctaves];
                stepScales(plan.stepScales, steps + x, scale);
                for (std::int32_t octave = 1; octave < octaves; ++octave) {
                    sum = sum + noise[octave < last ? octave : last] / scale[octave];
                }
            } else {
                for (std::int32_t octave = 1; octave < octaves; ++octave) {
                    const Doubles value = noise[octave < last ? octave : last];
                    if (plan.octaveInverseExact[octave]) sum = sum + value * plan.octaveInverse[octave];
                    else sum = sum + value / plan.octaveScale[octave];
                }
            }
            const Doubles scaled = atMost((sum + 1.0) / 2.0 * ChannelScale, MaxChannel);
            const Words channel = truncatedWords(scaled);
            const Words colour = base + channel * weight;
            __builtin_memcpy(row + x, &colour, sizeof colour);
        }
    }
}
