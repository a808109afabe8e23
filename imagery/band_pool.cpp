#include "imagery/band_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int JobShift = 32;
constexpr std::uint64_t BandMask = (std::uint64_t{1} << JobShift) - 1;
constexpr std::int32_t YieldEverySpins = 64;
constexpr std::int32_t WatchSpins = 256;

// The caller never waits for a helper that has not woken up yet: it waits
// only for the bands, which it takes itself while helpers are late. A band
// is claimed by advancing `ticket` (job number above, next band below), so
// a helper still holding an old job number claims nothing of a new one.
struct BandPool {
    std::mutex lock;
    std::condition_variable wake;  // helpers: a new job
    std::vector<std::thread> helpers;
    // The current job, written under the lock before its ticket.
    std::uint64_t job = 0;
    std::int32_t helpersWanted = 0;  // helpers 0..helpersWanted-1 join it
    BandWork work = nullptr;
    void* context = nullptr;
    std::int32_t bands = 0;
    const std::atomic<std::int32_t>* bandsReady = nullptr;
    std::atomic<std::uint64_t> ticket{0};
    std::atomic<std::int32_t> bandsDone{0};
};

// Never destroyed: at exit the helpers stay asleep on `wake` while the
// process ends around them, and a forked child (which has none of them)
// never tries to join them.
BandPool& pool = *new BandPool;

struct JobView {
    std::uint64_t job = 0;
    BandWork work = nullptr;
    void* context = nullptr;
    std::int32_t bands = 0;
    const std::atomic<std::int32_t>* bandsReady = nullptr;
    std::int32_t worker = 0;
};

// The job startBands began, for finishBands; helpers false: run it all there.
struct CallerJob {
    JobView view;
    bool helpers = false;
};
CallerJob callerJob;

void pauseOrYield(std::int32_t spin)
{
    if (spin % YieldEverySpins == 0) std::this_thread::yield();
    else __builtin_ia32_pause();
}

// Waits until `ready` passes `band`: watching it a moment, then asleep. Its
// writer (the caller, preparing the bands' input or waiting for the X server
// to free their rows) can take milliseconds, and a helper that spins through
// them keeps the server itself from the processor on a machine with few.
void waitUntilPast(const std::atomic<std::int32_t>& ready, std::int32_t band)
{
    for (std::int32_t spin = 0; spin < WatchSpins; ++spin) {
        if (ready.load(std::memory_order_acquire) > band) return;
        __builtin_ia32_pause();
    }
    for (std::int32_t seen = ready.load(std::memory_order_acquire); seen <= band;
         seen = ready.load(std::memory_order_acquire))
        ready.wait(seen, std::memory_order_acquire);
}

// Claims and runs bands of `view`'s job until none is left.
void takeBands(const JobView& view)
{
    for (;;) {
        std::uint64_t ticket = pool.ticket.load();
        std::int32_t band = 0;
        do {
            band = static_cast<std::int32_t>(ticket & BandMask);
            if ((ticket >> JobShift) != (view.job & BandMask) || band >= view.bands) return;
        } while (!pool.ticket.compare_exchange_weak(ticket, ticket + 1));
        if (view.bandsReady != nullptr) waitUntilPast(*view.bandsReady, band);
        view.work(band, view.worker, view.context);
        pool.bandsDone.fetch_add(1);
    }
}

void helperLoop(std::int32_t index)
{
    std::uint64_t seenJob = 0;
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        pool.wake.wait(guard, [&] { return pool.job != seenJob; });
        seenJob = pool.job;
        if (index >= pool.helpersWanted) continue;
        const JobView view{pool.job, pool.work, pool.context, pool.bands, pool.bandsReady, index + 1};
        guard.unlock();
        takeBands(view);
        guard.lock();
    }
}

}  // namespace

void startBands(std::int32_t bands, std::int32_t threads, BandWork work, void* context,
                const std::atomic<std::int32_t>* bandsReady)
{
    const std::int32_t helpersWanted = std::min({threads, bands, MaxBandWorkers}) - 1;
    callerJob.helpers = helpersWanted > 0;
    callerJob.view = {0, work, context, bands, nullptr, 0};
    if (!callerJob.helpers) return;
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        while (static_cast<std::int32_t>(pool.helpers.size()) < helpersWanted) {
            pool.helpers.emplace_back(helperLoop, static_cast<std::int32_t>(pool.helpers.size()));
        }
        ++pool.job;
        pool.helpersWanted = helpersWanted;
        pool.work = work;
        pool.context = context;
        pool.bands = bands;
        pool.bandsReady = bandsReady;
        pool.bandsDone.store(0);
        pool.ticket.store((pool.job & BandMask) << JobShift);
        callerJob.view.job = pool.job;
    }
    pool.wake.notify_all();
}

void finishBands()
{
    const JobView& view = callerJob.view;
    if (!callerJob.helpers) {
        for (std::int32_t band = 0; band < view.bands; ++band) view.work(band, 0, view.context);
        return;
    }
    takeBands(view);
    // The last bands are a helper's, and short: watch for them rather than
    // sleep, since a sleeping caller can wait milliseconds for a processor
    // on a busy machine. Yield now and then in case that helper waits for one.
    for (std::int32_t spin = 1; pool.bandsDone.load() != view.bands; ++spin) pauseOrYield(spin);
}

void runBands(std::int32_t bands, std::int32_t threads, BandWork work, void* context)
{
    startBands(bands, threads, work, context, nullptr);
    finishBands();
}
