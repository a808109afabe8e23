#pragma once
// Inside the compositor only: large jobs (building the backdrop, a frame's
// damage when the zoom moves the glow) shared among the painter's helper
// threads by bands of rows.
#include <cstdint>

// Rows a thread takes at a time: enough that a band costs far more than
// handing it out, few enough to even out a preempted thread.
constexpr std::int32_t BandRows = 32;

// A few threads, on the processors this process may run on, with the caller
// as one of them.
std::int32_t composeThreads();

// Bands that cover `rows` rows.
inline std::int32_t bandCount(std::int32_t rows) { return (rows + BandRows - 1) / BandRows; }
