/*
 * Prepares and runs the painting of a square noise texture, moving work that depends on one
 * coordinate out of the per-pixel loop. planNoiseRows computes each octave's lattice terms once
 * into the caller's storage and returns a plan of pointers into it. startNoiseRows then splits the
 * rows into bands, and each band runs the chosen kernel with its worker's own scratch. The noise
 * tables must be seeded before planning, because the plan copies permutation lookups. The job
 * record is shared by all bands, so each start needs its finish before the next start.
 */
#include "imagery/noise_rows.h"

#include <algorithm>
#include <cmath>

#include "imagery/band_pool.h"
#include "imagery/noise.h"

namespace {

constexpr double AmplitudeStepsPerUnit = 100.0;
constexpr std::int32_t LatticeSize = 256;
constexpr std::int32_t PerColumnCellsPerPixel = 2;
constexpr std::int32_t MinPixelsForHelpers = 64 * 64;

// frexp returns a mantissa in [0.5, 1), and exactly 0.5 only for a power of two: 8 is 0.5 * 2^4,
// while 6 is 0.75 * 2^3. Zero and negative values give false.
bool isPowerOfTwo(double value)
{
    int exponent = 0;
    return value > 0.0 && std::frexp(value, &exponent) == 0.5;
}

}  // namespace

double amplitudeDivisorOfStep(std::int32_t step) { return 1.0 + step / AmplitudeStepsPerUnit; }

bool noiseIsaSupported(NoiseIsa isa)
{
    // Also called from static initialisation (painterSettings), which may
    // come before the processor data is filled in.
    __builtin_cpu_init();
    switch (isa) {
    case NoiseIsa::Scalar: return true;
    case NoiseIsa::Sse4: return __builtin_cpu_supports("sse4.2");
    case NoiseIsa::Avx2: return __builtin_cpu_supports("avx2");
    // The AVX-512 kernel is offered only when all three feature subsets are present.
    case NoiseIsa::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512vl");
    }
    return false;
}

NoiseIsa bestNoiseIsa()
{
    // Walks from the highest value down, so the enum must stay ordered from least to most
    // preferred. Scalar needs no test and ends the search.
    for (std::int32_t isa = NoiseIsaCount - 1; isa > 0; --isa) {
        if (noiseIsaSupported(static_cast<NoiseIsa>(isa))) return static_cast<NoiseIsa>(isa);
    }
    return NoiseIsa::Scalar;
}

const char* noiseIsaName(NoiseIsa isa)
{
    switch (isa) {
    case NoiseIsa::Scalar: return "scalar";
    case NoiseIsa::Sse4: return "sse4";
    case NoiseIsa::Avx2: return "avx2";
    case NoiseIsa::Avx512: return "avx512";
    }
    return "?";
}

// Selects by value alone without asking the processor, so pass an isa that noiseIsaSupported
// accepts. Values outside the enum get the scalar kernel.
NoiseRowsKernel noiseRowsKernel(NoiseIsa isa)
{
    switch (isa) {
    case NoiseIsa::Sse4: return paintNoiseRowsSse4;
    case NoiseIsa::Avx2: return paintNoiseRowsAvx2;
    case NoiseIsa::Avx512: return paintNoiseRowsAvx512;
    case NoiseIsa::Scalar: break;
    }
    return paintNoiseRowsScalar;
}

std::int32_t noiseRowsStride(std::int32_t side)
{
    // Integer division rounds up to whole vectors of 8: side 100 gives 107 / 8 * 8 = 104, and side
    // 96 stays 96.
    return (side + NoiseRowsMaxLanes - 1) / NoiseRowsMaxLanes * NoiseRowsMaxLanes;
}

// The returned plan points into storage and at amplitudeSteps, so both must outlive it, and
// planning again with the same storage invalidates an earlier plan. The step bytes may still be
// unwritten here, since only their address is taken.
NoiseRowsPlan planNoiseRows(NoiseRowsStorage& storage, std::int32_t side, std::int32_t octaves,
                            double frequencyMultiplier, double fixedDivisor, const std::uint8_t* amplitudeSteps,
                            Color colourBase, std::uint32_t channelWeight)
{
    NoiseRowsPlan plan;
    plan.side = side;
    plan.stride = noiseRowsStride(side);
    plan.octaves = std::clamp(octaves, 1, NoiseRowsMaxOctaves);
    // Frequency 1 samples the same point in every octave: one evaluation serves all.
    plan.evaluatedOctaves = frequencyMultiplier == 1.0 ? std::min(plan.octaves, 1) : plan.octaves;

    const auto entries = static_cast<std::size_t>(plan.evaluatedOctaves) * static_cast<std::size_t>(plan.stride);
    storage.cellLow.assign(entries, 0);
    storage.tableEntry.assign(entries, 0);
    storage.fromLow.assign(entries, 0.0);
    storage.fromHigh.assign(entries, 0.0);
    storage.sCurve.assign(entries, 0.0);
    storage.columnLowHash.assign(entries, 0);
    storage.columnHighHash.assign(entries, 0);

    // The coordinate of column i in each octave, multiplied up octave by
    // octave as fractalNoise3 does.
    std::vector<double> coordinate(static_cast<std::size_t>(side));
    for (std::int32_t i = 0; i < side; ++i) coordinate[static_cast<std::size_t>(i)] = static_cast<double>(i) / side;
    for (std::int32_t octave = 0; octave < plan.evaluatedOctaves; ++octave) {
        const std::size_t row = static_cast<std::size_t>(octave) * static_cast<std::size_t>(plan.stride);
        std::int32_t firstCell = 0;
        std::int32_t lastCell = 0;
        for (std::int32_t i = 0; i < plan.stride; ++i) {
            // Padding columns repeat the last one.
            const double at = coordinate[static_cast<std::size_t>(std::min(i, side - 1))];
            const NoiseAxisCell cell = noiseAxisCell(at);
            storage.cellLow[row + i] = cell.low;
            storage.fromLow[row + i] = cell.fromLow;
            storage.fromHigh[row + i] = cell.fromHigh;
            storage.sCurve[row + i] = noiseSCurve(cell.fromLow);
            if (i == 0) firstCell = cell.low;
            if (i == side - 1) lastCell = cell.low;
        }
        // Cells only grow along a row unless it wraps the lattice; then the
        // table covers every cell.
        bool wraps = false;
        // Equal or rising cells all lie between the first and the last, so that range is enough
        // for the table. One fall, such as 255 followed by 0, breaks this and forces the full
        // table.
        for (std::int32_t i = 1; i < side; ++i) {
            wraps = wraps || storage.cellLow[row + i] < storage.cellLow[row + i - 1];
        }
        const std::int32_t first = wraps ? 0 : firstCell;
        // The range is inclusive and the last column also needs its next cell, hence + 2: cells 10
        // to 13 take 13 - 10 + 2 = 5 entries, 10 to 14.
        const std::int32_t cells = wraps ? RowTableCells : lastCell - firstCell + 2;
        plan.tableFirstCell[octave] = first;
        plan.tableCells[octave] = cells;
        // Per column costs four corners a column, per cell two a cell.
        plan.perColumn[octave] = cells > PerColumnCellsPerPixel * side;
        plan.cellsWrap[octave] = wraps;
        for (std::int32_t i = 0; i < plan.stride; ++i) {
            const std::int32_t cell = storage.cellLow[row + i];
            storage.columnLowHash[row + i] = noiseTables.permutation[cell];
            // cell + 1 needs no wrapping: for cell 255 it reads entry 256, which repeats entry 0.
            storage.columnHighHash[row + i] = noiseTables.permutation[cell + 1];
        }
        for (std::int32_t i = 0; i < plan.stride; ++i) {
            storage.tableEntry[row + i] = (storage.cellLow[row + i] - first) * RowTableEntryDoubles;
        }
        // Scaled only after use, so octave 0 samples the plain i / side. Repeated multiplication,
        // rather than a power computed directly, keeps the rounding equal to fractalNoise3's.
        for (double& value : coordinate) value = value * frequencyMultiplier;
    }

    double scale = 1.0;
    // Runs over the summed octaves, not the evaluated ones, since a single shared evaluation is
    // still divided by every octave's scale. Divisor 2 gives 1, 2, 4 and so on, all with exact
    // inverses; divisor 3 gives 1, 3, 9, where only the first is exact and the others must really
    // be divided to keep the bits.
    for (std::int32_t octave = 0; octave < plan.octaves; ++octave) {
        plan.octaveScale[octave] = scale;
        plan.octaveInverseExact[octave] = isPowerOfTwo(scale);
        plan.octaveInverse[octave] = 1.0 / scale;
        scale = scale * fixedDivisor;
    }

    plan.amplitudeSteps = amplitudeSteps;
    if (amplitudeSteps != nullptr) {
        // One row of NoiseRowsMaxOctaves scales per step, so a kernel can index by the pixel's
        // step byte. Step 10 has divisor 1.1, and its octave 2 scale, 1.1 * 1.1, sits at 10 * 8 +
        // 2 = 82.
        storage.stepScales.assign(static_cast<std::size_t>(NoiseRowsMaxOctaves * AmplitudeStepCount), 0.0);
        for (std::int32_t step = 0; step < AmplitudeStepCount; ++step) {
            const double divisor = amplitudeDivisorOfStep(step);
            double stepScale = 1.0;
            for (std::int32_t octave = 0; octave < plan.octaves; ++octave) {
                storage.stepScales[static_cast<std::size_t>(step * NoiseRowsMaxOctaves + octave)] = stepScale;
                stepScale = stepScale * divisor;
            }
        }
        plan.stepScales = storage.stepScales.data();
    }

    plan.cellLow = storage.cellLow.data();
    plan.tableEntry = storage.tableEntry.data();
    plan.fromLow = storage.fromLow.data();
    plan.fromHigh = storage.fromHigh.data();
    plan.sCurve = storage.sCurve.data();
    plan.columnLowHash = storage.columnLowHash.data();
    plan.columnHighHash = storage.columnHighHash.data();
    // Sized for the larger of the two layouts, so any octave can use either. Per cell takes 257 *
    // 4 = 1028 doubles; per column takes 8 * stride, which is larger from stride 136 on.
    plan.rowTableDoubles = std::max(RowTableCells * RowTableEntryDoubles, ColumnCornerTerms * plan.stride);
    plan.permutation = noiseTables.permutation;
    plan.gradients = noiseTables.gradients;
    plan.colourBase = colourBase;
    plan.channelWeight = channelWeight;
    static_assert(RowTableCells == LatticeSize + 1);
    return plan;
}

std::int32_t noiseRowScratchDoubles(const NoiseRowsPlan& plan)
{
    return std::max(plan.evaluatedOctaves, 1) * plan.rowTableDoubles;
}

namespace {

struct RowsJob {
    const NoiseRowsPlan* plan;
    NoiseRowsKernel kernel;
    Color* pixels;
};
// Static because bands may still be running after startNoiseRows has returned. It holds only
// pointers to the plan and pixels, which the caller keeps alive.
RowsJob rowsJob{};
// Row-table scratch of each worker, kept from texture to texture.
std::vector<double> workerScratch[MaxBandWorkers];

// Band b covers rows 8b to 8b + 7, cut off at side: for side 100, band 12 paints rows 96 to 99.
// Scratch only grows, so it may hold values from an earlier texture.
void paintBand(std::int32_t band, std::int32_t worker, void* context)
{
    const RowsJob& job = *static_cast<const RowsJob*>(context);
    std::vector<double>& scratch = workerScratch[worker];
    const auto needed = static_cast<std::size_t>(noiseRowScratchDoubles(*job.plan));
    if (scratch.size() < needed) scratch.resize(needed);
    const std::int32_t first = band * NoiseRowsPerBand;
    job.kernel(*job.plan, first, std::min(first + NoiseRowsPerBand, job.plan->side), scratch.data(), job.pixels);
}

}  // namespace

void startNoiseRows(const NoiseRowsPlan& plan, NoiseIsa isa, std::int32_t threads, Color* pixels,
                    const std::atomic<std::int32_t>* bandsReady)
{
    rowsJob = {&plan, noiseRowsKernel(isa), pixels};
    const std::int32_t bands = (plan.side + NoiseRowsPerBand - 1) / NoiseRowsPerBand;
    // Small textures paint faster than helpers wake up.
    const bool small = plan.side * plan.side < MinPixelsForHelpers;
    startBands(bands, small ? 1 : threads, paintBand, &rowsJob, bandsReady);
}

void finishNoiseRows() { finishBands(); }

void paintNoiseRows(const NoiseRowsPlan& plan, NoiseIsa isa, std::int32_t threads, Color* pixels)
{
    startNoiseRows(plan, isa, threads, pixels, nullptr);
    finishNoiseRows();
}
