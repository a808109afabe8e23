#pragma once
// Rows of a noise texture at z = 0, computed from lattice terms shared by a
// whole column (x) and a whole row (y), several pixels at a time. Gives the
// same bits as evaluating noiseTexturePixel pixel by pixel.
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/color.h"

// Widest vector the kernels use, in doubles: column tables, amplitude steps
// and output rows are padded to a multiple of it.
constexpr std::int32_t NoiseRowsMaxLanes = 8;
// Octaves the kernels can sum.
constexpr std::int32_t NoiseRowsMaxOctaves = 8;
// Per-pixel amplitude divisors are 1.00 + step / 100, step 0..10.
constexpr std::int32_t AmplitudeStepCount = 11;
double amplitudeDivisorOfStep(std::int32_t step);
// Row-table cells: lattice cells 0..255 and 256, which repeats cell 0.
constexpr std::int32_t RowTableCells = 257;
constexpr std::int32_t RowTableEntryDoubles = 4;

// Kernels, one per instruction set; all give the same bits.
enum class NoiseIsa : std::int32_t { Scalar = 0, Sse4 = 1, Avx2 = 2, Avx512 = 3 };
constexpr std::int32_t NoiseIsaCount = 4;

bool noiseIsaSupported(NoiseIsa isa);  // by this processor
NoiseIsa bestNoiseIsa();
const char* noiseIsaName(NoiseIsa isa);

// Everything a kernel reads, as plain pointers (the kernels are built with
// other instruction-set flags and share no inline code with the rest).
struct NoiseRowsPlan {
    std::int32_t side = 0;              // pixels per row, and rows
    std::int32_t stride = 0;            // side rounded up to NoiseRowsMaxLanes
    std::int32_t octaves = 0;           // summed, 1..NoiseRowsMaxOctaves
    std::int32_t evaluatedOctaves = 0;  // 1 when every octave samples the same point (frequency 1)
    // One coordinate's lattice terms per octave, at [octave * stride + i];
    // the texture is square, so rows use the columns' terms.
    const std::int32_t* cellLow = nullptr;    // lattice cell 0..255
    const std::int32_t* tableEntry = nullptr; // offset (doubles) of that cell in the row table
    const double* fromLow = nullptr;
    const double* fromHigh = nullptr;
    const double* sCurve = nullptr;
    std::int32_t tableFirstCell[NoiseRowsMaxOctaves] = {};  // row table covers these cells
    std::int32_t tableCells[NoiseRowsMaxOctaves] = {};
    // Octaves with more cells than a row has pixels build the row's corner
    // gradients per column instead of per cell, from the columns' first
    // permutation lookups (cell and next cell), at [octave * stride + i].
    bool perColumn[NoiseRowsMaxOctaves] = {};
    bool cellsWrap[NoiseRowsMaxOctaves] = {};  // false: cells never fall along a row
    const std::int32_t* columnLowHash = nullptr;
    const std::int32_t* columnHighHash = nullptr;
    // Fixed divisor: each octave's scale, and whether dividing by it is a
    // multiplication by its exact inverse (a power of two).
    double octaveScale[NoiseRowsMaxOctaves] = {};
    double octaveInverse[NoiseRowsMaxOctaves] = {};
    bool octaveInverseExact[NoiseRowsMaxOctaves] = {};
    // Drawn divisors: the pixel's step at [y * stride + x], and the scales at
    // [step * NoiseRowsMaxOctaves + octave]; null for a fixed divisor.
    const std::uint8_t* amplitudeSteps = nullptr;
    const double* stepScales = nullptr;
    const std::int32_t* permutation = nullptr;
    const double (*gradients)[3] = nullptr;
    // Pixel = colourBase + c * channelWeight, wrapping (as composeColor).
    Color colourBase = 0;
    std::uint32_t channelWeight = 0;
    std::int32_t rowTableDoubles = 0;  // scratch per octave, see noiseRowTableDoubles
};

// Owns the arrays a plan points into.
struct NoiseRowsStorage {
    std::vector<std::int32_t> cellLow;
    std::vector<std::int32_t> tableEntry;
    std::vector<double> fromLow;
    std::vector<double> fromHigh;
    std::vector<double> sCurve;
    std::vector<double> stepScales;
    std::vector<std::int32_t> columnLowHash;
    std::vector<std::int32_t> columnHighHash;
};

// Corner terms a per-column octave keeps for each column.
constexpr std::int32_t ColumnCornerTerms = 8;

// Doubles of row-table scratch one kernel call needs.
std::int32_t noiseRowScratchDoubles(const NoiseRowsPlan& plan);

// Rows firstRow..endRow-1 into pixels[y * stride + x] (x < stride; columns
// past side are padding). rowTables: noiseRowScratchDoubles(plan) of scratch.
using NoiseRowsKernel = void (*)(const NoiseRowsPlan& plan, std::int32_t firstRow, std::int32_t endRow,
                                 double* rowTables, Color* pixels);
void paintNoiseRowsScalar(const NoiseRowsPlan&, std::int32_t, std::int32_t, double*, Color*);
void paintNoiseRowsSse4(const NoiseRowsPlan&, std::int32_t, std::int32_t, double*, Color*);
void paintNoiseRowsAvx2(const NoiseRowsPlan&, std::int32_t, std::int32_t, double*, Color*);
void paintNoiseRowsAvx512(const NoiseRowsPlan&, std::int32_t, std::int32_t, double*, Color*);
NoiseRowsKernel noiseRowsKernel(NoiseIsa isa);

// Column terms of a side x side texture; steps (per pixel, stride apart) or null.
NoiseRowsPlan planNoiseRows(NoiseRowsStorage& storage, std::int32_t side, std::int32_t octaves,
                            double frequencyMultiplier, double fixedDivisor, const std::uint8_t* amplitudeSteps,
                            Color colourBase, std::uint32_t channelWeight);

std::int32_t noiseRowsStride(std::int32_t side);

// Rows handed to a thread at a time: few enough to even out preempted
// threads, enough that a band costs far more than handing it out.
constexpr std::int32_t NoiseRowsPerBand = 8;

// Paints every row with `isa`'s kernel on up to `threads` threads (row bands).
void paintNoiseRows(const NoiseRowsPlan& plan, NoiseIsa isa, std::int32_t threads, Color* pixels);

// The same in two halves (see startBands): helpers start on band b (rows
// b * NoiseRowsPerBand ...) once *bandsReady > b, while the caller prepares
// the input (and notifies *bandsReady after each store); finishNoiseRows must follow, with plan and pixels still alive.
void startNoiseRows(const NoiseRowsPlan& plan, NoiseIsa isa, std::int32_t threads, Color* pixels,
                    const std::atomic<std::int32_t>* bandsReady);
void finishNoiseRows();
