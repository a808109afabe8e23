#pragma once
// Three-dimensional gradient noise over a 256-cell lattice, and its fractal sum.
#include <cstdint>

constexpr std::int32_t NoiseTableEntries = 514;

struct NoiseTables {
    std::int32_t permutation[NoiseTableEntries];  // 0..255 a permutation; 256..513 repeat 0..257
    double gradients[NoiseTableEntries][3];       // unit vectors, repeated likewise
    std::int32_t needsInit;                       // non-zero: seed before the next evaluation
};

extern NoiseTables noiseTables;

// Re-seeds both tables from the random source. Leaves needsInit alone.
void initNoiseTables();

// Seeds the tables and clears needsInit while it is set; noise3 calls it first,
// and so must any evaluator that splits work before its first noise3.
void seedNoiseTablesIfNeeded();

// Normalises a drawn gradient in place; false (unchanged) for the all-zero
// triple, which has no direction and is drawn again by initNoiseTables.
bool normaliseGradient(double gradient[3]);

// Lattice cell and offsets of one coordinate.
struct NoiseAxisCell {
    std::int32_t low;    // cell index
    std::int32_t high;   // next cell index, wrapped
    double fromLow;      // offset from the low corner, 0 <= r < 1
    double fromHigh;     // offset from the high corner, fromLow - 1
};
NoiseAxisCell noiseAxisCell(double coordinate);

// Interpolation weight of an offset: t * t * (3 - 2 t).
double noiseSCurve(double t);

// Noise at (x, y, z); seeds the tables first while needsInit is set.
double noise3(const double point[3]);

// Sum over `octaves` of noise3(p * beta^i) / alpha^i; 0.0 for octaves < 1.
double fractalNoise3(double x, double y, double z, double alpha, double beta, std::int32_t octaves);
