// Measures what a frame costs on the real desktop screen: the process's own CPU
// time per presented frame (all its threads, GL's rasteriser threads included),
// presents per second and the peak resident memory.
//
//   frame_cost_probe MODE SECONDS [--planets N] [--zoom SCALE] [--rings] [--rings-toggle N] [--zoom-held] [--seed S]
//
// MODE: clear     the platform as the program opens it, forced onto the renderer,
//                 every frame only cleared and presented (the floor of a GL frame);
//       renderer  the real program forced onto the renderer (GL);
//       chosen    the real program on the screen it chooses itself.
// The world comes from a fixed seed. --zoom-held changes the scale every frame
// as a held zoom key does (sweeping between the limits); --rings shows all rings;
// --rings-toggle N shows and hides them every N frames, as the O key does.
// Prints one line of key=value pairs; tools/frame_cost_table.sh runs the rounds.
// With XSCREENSAVER_WINDOW set the program draws into that window, as under
// the screensaver daemon (tools/screensaver_cost.sh); size= is then the window's.
// The intervals between frames are reported too: median, 99th percentile, the
// longest, and how many were over one and a half refresh periods.
#include <sys/resource.h>

#include <algorithm>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "app/view_state.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/random.h"

namespace {

constexpr std::int32_t WarmUpFrames = 60;
constexpr std::uint64_t DefaultSeed = 42;
constexpr double KilobytesPerMegabyte = 1024.0;

struct ProbeSettings {
    std::string mode;
    double seconds = 15.0;
    std::int32_t planets = 15;
    double zoom = 1.0;
    bool rings = false;
    std::int32_t ringsToggle = 0;  // frames between O taps, 0 for none
    bool zoomHeld = false;
    std::uint64_t seed = DefaultSeed;
};

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double peakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / KilobytesPerMegabyte;
}

bool openBareScreen()
{
    DesktopMode mode;
    if (!queryDesktop(mode) || !initKeyboard() || !initScreenService() || !initMouse()) return false;
    if (!openWindow("frame cost probe", mode.width, mode.height) || !openScreen(mode.width, mode.height)) return false;
    setFrameRateCap(mode.refreshRate);
    return true;
}

// A held zoom key: one step per frame, turning back at the limits.
void holdZoomKey(double& direction)
{
    if (viewState.zoomScale + direction * KeyZoomStep > MaxZoomScale || viewState.zoomScale + direction * KeyZoomStep < MinZoomScale)
        direction = -direction;
    viewState.zoomScale += direction * KeyZoomStep;
    viewState.zoomChanged = 1;
}

bool parse(int argc, char** argv, ProbeSettings& settings)
{
    if (argc < 3) return false;
    settings.mode = argv[1];
    settings.seconds = std::atof(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--planets" && hasValue) settings.planets = std::atoi(argv[++i]);
        else if (flag == "--zoom" && hasValue) settings.zoom = std::atof(argv[++i]);
        else if (flag == "--seed" && hasValue) settings.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (flag == "--rings") settings.rings = true;
        else if (flag == "--rings-toggle" && hasValue) settings.ringsToggle = std::atoi(argv[++i]);
        else if (flag == "--zoom-held") settings.zoomHeld = true;
        else return false;
    }
    return settings.mode == "clear" || settings.mode == "renderer" || settings.mode == "chosen";
}

}  // namespace

int main(int argc, char** argv)
{
    ProbeSettings settings;
    if (!parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: frame_cost_probe clear|renderer|chosen SECONDS [--planets N] [--zoom SCALE] "
                             "[--rings] [--rings-toggle N] [--zoom-held] [--seed S]\n");
        return 2;
    }
    forceRendererScreen(settings.mode != "chosen");
    const bool bare = settings.mode == "clear";
    if (bare) {
        if (!openBareScreen()) {
            std::fprintf(stderr, "no desktop to open\n");
            releasePlatform();
            return 1;
        }
    } else {
        seedRandom(settings.seed);
        const std::string planets = std::to_string(settings.planets);
        const char* arguments[] = {"tivorra", planets.c_str()};
        if (startUp(2, arguments) != 0) {
            std::fprintf(stderr, "no desktop to open\n");
            releasePlatform();
            return 1;
        }
        viewState.zoomScale = settings.zoom;
        viewState.zoomChanged = 1;
        viewState.orbitRingsShown = settings.rings ? 1 : 0;
    }

    double zoomDirection = -1.0;
    std::int64_t framesRun = 0;
    const auto oneFrame = [&] {
        if (bare) {
            clearScreen(0);
            presentScreen();
            return takeWindowEvent() != WindowEvent::CloseRequest;
        }
        if (settings.zoomHeld) holdZoomKey(zoomDirection);
        if (settings.ringsToggle > 0 && ++framesRun % settings.ringsToggle == 0)
            viewState.orbitRingsShown = viewState.orbitRingsShown != 0 ? 0 : 1;
        return !runFrame().ended;
    };
    for (std::int32_t i = 0; i < WarmUpFrames; ++i)
        if (!oneFrame()) break;

    const std::int64_t firstFrame = presentedFrameCount();
    const double cpuStart = processCpuSeconds();
    const double wallStart = wallSeconds();
    std::vector<double> intervalsMs;
    for (double last = wallStart; wallSeconds() - wallStart < settings.seconds;) {
        if (!oneFrame()) break;
        const double now = wallSeconds();
        intervalsMs.push_back((now - last) * 1000.0);
        last = now;
    }
    const double cpu = processCpuSeconds() - cpuStart;
    const double wall = wallSeconds() - wallStart;
    const auto frames = static_cast<double>(presentedFrameCount() - firstFrame);

    std::sort(intervalsMs.begin(), intervalsMs.end());
    const auto percentile = [&](double share) {
        return intervalsMs.empty() ? 0.0 : intervalsMs[static_cast<std::size_t>(share * (intervalsMs.size() - 1))];
    };
    const double refreshMs = 1000.0 / (viewState.desktopRefreshRate > 0 ? viewState.desktopRefreshRate : 60);
    const auto late = std::count_if(intervalsMs.begin(), intervalsMs.end(), [&](double ms) { return ms > 1.5 * refreshMs; });

    DesktopMode desktop;
    queryDesktop(desktop);
    const std::int32_t width = bare ? desktop.width : viewState.screenWidth;
    const std::int32_t height = bare ? desktop.height : viewState.screenHeight;
    std::printf("mode=%s screen=%s size=%dx%d planets=%d zoom=%.2f rings=%d held=%d frames=%.0f seconds=%.2f "
                "cpu_ms_per_frame=%.3f presents_per_s=%.2f interval_p50_ms=%.2f interval_p99_ms=%.2f "
                "interval_max_ms=%.2f late_frames=%ld peak_rss_mb=%.1f\n",
                settings.mode.c_str(), rendererName(), width, height, settings.planets, settings.zoom,
                settings.rings ? 1 : 0, settings.zoomHeld ? 1 : 0, frames, wall, frames > 0 ? cpu * 1000.0 / frames : 0.0,
                wall > 0 ? frames / wall : 0.0, percentile(0.5), percentile(0.99), percentile(1.0),
                static_cast<long>(late), peakResidentMegabytes());
    releasePlatform();
    return 0;
}
