// How many threads share the compositor's row bands.
#include "platform/compositor/row_bands.h"

#include <algorithm>

#include <sched.h>

namespace {

// Reads the processor affinity mask once, on the first call, and keeps the resulting thread count
// for every later call.
constexpr std::int32_t MaxComposeThreads = 4;

}  // namespace

std::int32_t composeThreads()
{
    static const std::int32_t threads = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        // A failed query counts as one processor.
        const int processors = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        return std::clamp(processors, 1, MaxComposeThreads);
    }();
    return threads;
}
