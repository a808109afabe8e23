// Cost of the orbit rings of a full 20-slot system on the headless 1920 x 1080
// screen at the largest, the default and the smallest zoom, against an empty
// screen pass. At zoom 3 most rings are far larger than the screen; they should
// cost no more than their visible arcs, so compare the figures side by side.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "app/view_state.h"
#include "platform/display.h"
#include "platform/drawing.h"
#include "scene/rings.h"
#include "world/world.h"

namespace {

constexpr std::int32_t ScreenWidth = 1920;
constexpr std::int32_t ScreenHeight = 1080;
constexpr std::int32_t LastSlot = MaxPlanets - 1;
// Orbits spaced like generated ones: slot 0 near 160, each next one about 140 out.
constexpr std::int32_t InnermostOrbit = 160;
constexpr std::int32_t OrbitSpacing = 140;

bool openBenchScreen()
{
    HeadlessSetup setup;
    setup.desktop = {ScreenWidth, ScreenHeight, 32, 60};
    selectHeadlessBackend(setup);
    if (!initScreenService() || !openWindow("rings bench", ScreenWidth, ScreenHeight) ||
        !openScreen(ScreenWidth, ScreenHeight))
        return false;
    allocateWorldTables(LastSlot, 0);
    for (std::int32_t i = 0; i <= LastSlot; ++i) {
        Planet& planet = planets[static_cast<std::size_t>(i)];
        planet.kind = RockPlanet;
        planet.orbitRadius = InnermostOrbit + OrbitSpacing * i;
        planet.color = 0x404040u + static_cast<Color>(i) * 0x080808u;
    }
    viewState = ViewState{};
    viewState.screenWidth = ScreenWidth;
    viewState.screenHeight = ScreenHeight;
    viewState.selection = NoSelection;
    viewState.orbitRingsShown = 1;
    return true;
}

void closeBenchScreen()
{
    releasePlatform();
    resetWorld();
    viewState = ViewState{};
}

// Argument: zoom scale in hundredths; 0 runs the pass without rings.
void OrbitRings(benchmark::State& state)
{
    if (!openBenchScreen()) {
        state.SkipWithError("no headless screen");
        return;
    }
    const bool withRings = state.range(0) > 0;
    viewState.zoomScale = static_cast<double>(state.range(0)) / 100.0;
    for (auto _ : state) {
        beginDrawingOnScreen();
        if (withRings) drawOrbitRings();
        endDrawing();
    }
    closeBenchScreen();
}
BENCHMARK(OrbitRings)
    ->Arg(0)    // empty screen pass
    ->Arg(20)   // every ring on screen, small
    ->Arg(100)  // inner rings whole, outer ones partly visible
    ->Arg(300)  // two rings partly visible, eighteen far off the screen
    ->Unit(benchmark::kMicrosecond);

}  // namespace
