#include "imagery/band_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct BandPool {
    std::mutex lock;
    std::condition_variable wake;      // helpers: a new job, or stop
    std::condition_variable finished;  // caller: the last helper left the job
    std::vector<std::thread> helpers;
    std::uint64_t job = 0;             // number of the current job
    std::int32_t helpersWanted = 0;    // helpers 0..helpersWanted-1 join the current job
    std::int32_t helpersBusy = 0;
    bool stopping = false;
    BandWork work = nullptr;
    void* context = nullptr;
    std::int32_t bands = 0;
    std::atomic<std::int32_t> nextBand{0};

    ~BandPool()
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& helper : helpers) helper.join();
    }
};

BandPool pool;

void takeBands()
{
    for (std::int32_t band = pool.nextBand.fetch_add(1); band < pool.bands; band = pool.nextBand.fetch_add(1)) {
        pool.work(band, pool.context);
    }
}

void helperLoop(std::int32_t index)
{
    std::uint64_t seenJob = 0;
    std::unique_lock<std::mutex> guard(pool.lock);
    for (;;) {
        pool.wake.wait(guard, [&] { return pool.stopping || pool.job != seenJob; });
        if (pool.stopping) return;
        seenJob = pool.job;
        if (index >= pool.helpersWanted) continue;
        guard.unlock();
        takeBands();
        guard.lock();
        if (--pool.helpersBusy == 0) pool.finished.notify_one();
    }
}

}  // namespace

void runBands(std::int32_t bands, std::int32_t threads, BandWork work, void* context)
{
    const std::int32_t helpersWanted = std::min(threads, bands) - 1;
    if (helpersWanted <= 0) {
        for (std::int32_t band = 0; band < bands; ++band) work(band, context);
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(pool.lock);
        while (static_cast<std::int32_t>(pool.helpers.size()) < helpersWanted) {
            pool.helpers.emplace_back(helperLoop, static_cast<std::int32_t>(pool.helpers.size()));
        }
        pool.work = work;
        pool.context = context;
        pool.bands = bands;
        pool.nextBand.store(0);
        pool.helpersWanted = helpersWanted;
        pool.helpersBusy = helpersWanted;
        ++pool.job;
    }
    pool.wake.notify_all();
    takeBands();
    std::unique_lock<std::mutex> guard(pool.lock);
    pool.finished.wait(guard, [] { return pool.helpersBusy == 0; });
}
