#pragma once
// A few persistent helper threads that share out numbered bands of work with
// the calling thread. Idle helpers sleep on a condition variable and never
// spin: the program's renderer threads need those processors between jobs.
// Only the caller spins, briefly, for the last bands of its own job.
#include <atomic>
#include <cstdint>

// Workers of one job: the caller is worker 0, helpers 1 and up.
constexpr std::int32_t MaxBandWorkers = 8;

using BandWork = void (*)(std::int32_t band, std::int32_t worker, void* context);

// Runs work(band, worker, context) once for every band 0..bands-1, spread
// over the calling thread and up to threads - 1 helpers (threads at most
// MaxBandWorkers) (started on first need, kept
// until the program ends); returns when every band is done. One caller at a time.
void runBands(std::int32_t bands, std::int32_t threads, BandWork work, void* context);

// runBands in two halves, for a caller that prepares the bands' input while
// helpers already work: startBands hands the job to the helpers only, and a
// helper starts band b once *bandsReady > b (null: at once; its writer
// calls notify_all after each store, for helpers asleep on it); finishBands
// then takes whatever bands are left and returns when all are done. Each
// startBands is followed by one finishBands; work and context stay valid
// until it returns.
void startBands(std::int32_t bands, std::int32_t threads, BandWork work, void* context,
                const std::atomic<std::int32_t>* bandsReady);
void finishBands();
