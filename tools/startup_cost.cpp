// Where a start-up's time and memory go, step by step.
//
//   startup_cost [WIDTH HEIGHT [PLANETS [SEED]]]      e.g. startup_cost 7680 4320 15 1
//
// Runs the real start-up on the headless backend (software renderer, no window
// system) and, at every loading-bar frame, prints the milliseconds the step
// took, the resident memory after it and the peak so far. The steps are those
// between two bar frames: opening the screen, then fonts + cursor + stars, the
// haze, each planet, the sun.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/startup.h"
#include "platform/display.h"
#include "platform/random.h"

namespace {

constexpr std::int32_t DefaultWidth = 7680;
constexpr std::int32_t DefaultHeight = 4320;
constexpr std::int32_t DefaultPlanets = 15;
constexpr std::uint64_t DefaultSeed = 1;
constexpr std::int32_t StepsBeforePlanets = 3;  // screen, stars, haze
constexpr double KilobytesPerMegabyte = 1024.0;

using Clock = std::chrono::steady_clock;

struct CostLog {
    Clock::time_point started;
    Clock::time_point lastFrame;
    std::int32_t frames = 0;
    std::int32_t planets = 0;
};

// A "Name:   123 kB" line of /proc/self/status, in megabytes.
double statusMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atof(line.c_str() + prefix.size()) / KilobytesPerMegabyte;
    return 0.0;
}

std::string stepName(const CostLog& log, std::int32_t frame)
{
    if (frame == 0) return "window, screen, empty bar";
    if (frame == 1) return "fonts, cursor, stars";
    if (frame == 2) return "haze";
    if (frame < StepsBeforePlanets + log.planets) return "planet " + std::to_string(frame - StepsBeforePlanets);
    return "sun";
}

void onFrame(const FrameImage&, void* context)
{
    auto& log = *static_cast<CostLog*>(context);
    const Clock::time_point now = Clock::now();
    const double stepMs = std::chrono::duration<double, std::milli>(now - log.lastFrame).count();
    const double totalMs = std::chrono::duration<double, std::milli>(now - log.started).count();
    std::printf("%-26s %9.1f ms %10.1f ms total %8.1f MB resident %8.1f MB peak\n", stepName(log, log.frames).c_str(),
                stepMs, totalMs, statusMegabytes("VmRSS"), statusMegabytes("VmHWM"));
    log.lastFrame = now;
    ++log.frames;
}

}  // namespace

int main(int argc, char** argv)
{
    HeadlessSetup setup;
    setup.desktop.width = argc > 2 ? std::atoi(argv[1]) : DefaultWidth;
    setup.desktop.height = argc > 2 ? std::atoi(argv[2]) : DefaultHeight;
    const std::string planets = argc > 3 ? argv[3] : std::to_string(DefaultPlanets);
    const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : DefaultSeed;

    CostLog log;
    log.planets = lastPlanetIndexFromArgument(planets.c_str()) + 1;
    std::printf("%d x %d, %d planets, seed %llu\n", setup.desktop.width, setup.desktop.height, log.planets,
                static_cast<unsigned long long>(seed));

    resetProgramState();
    selectHeadlessBackend(setup);
    seedRandom(seed);
    setPresentObserver(onFrame, &log);
    log.started = Clock::now();
    log.lastFrame = log.started;
    const char* const programArgv[] = {"tivorra", planets.c_str()};
    const std::int32_t result = startUp(2, programArgv);
    setPresentObserver(nullptr, nullptr);
    resetProgramState();
    if (result != 0) std::printf("start-up failed\n");
    return result;
}
