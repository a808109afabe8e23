// Placeholder so the tree links; replaced by the real implementation.
#include "imagery/noise.h"

NoiseTables noiseTables{};
void initNoiseTables() {}
double noise3(const double*) { return 0.0; }
double fractalNoise3(double, double, double, double, double, std::int32_t) { return 0.0; }
