// Backend choice, the one SDL event queue and the window events taken from it,
// the clock, and the release of everything.
#include "platform/internal/sdl_backend.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/internal/event_queue.h"
#include "platform/internal/x11_connection.h"
#include "platform/internal/x11_window.h"
#include "platform/sprites.h"

SdlBackend backend;

namespace {

constexpr std::int32_t ScriptedClockStartMs = 100000;
constexpr std::int32_t ScriptedClockStepMs = 16;

struct ScriptedClock {
    std::int32_t nowMs = ScriptedClockStartMs;
    std::int32_t msPerFrame = ScriptedClockStepMs;
};

ScriptedClock scriptedClock;

// Window events in arrival order; `count` of them from the front are waiting.
struct WindowEventQueue {
    std::array<WindowEvent, WindowEventQueueCapacity> events{};
    std::int32_t count = 0;
};

WindowEventQueue windowEvents;

void removeQueuedEvent(std::int32_t index)
{
    for (std::int32_t i = index; i + 1 < windowEvents.count; ++i) windowEvents.events[i] = windowEvents.events[i + 1];
    --windowEvents.count;
}

// Events are drained in batches so that a busy mouse never costs one pump per event.
constexpr int DrainBatchSize = 64;

// What the screen does about its window's changes.
void followWindowEvent(Uint8 windowEvent)
{
    switch (windowEvent) {
    case SDL_WINDOWEVENT_EXPOSED:
        // A composed screen presents only what changed: after an expose, all of it.
        showWholeComposedFrameNext();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        windowSizeChanged();
        break;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        windowShownOrHidden(false);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        windowShownOrHidden(true);
        break;
    default:
        break;
    }
}

void routeEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        queueWindowEvent(WindowEvent::CloseRequest);
        break;
    case SDL_WINDOWEVENT:
        followWindowEvent(event.window.event);
        queueWindowEvent(event.window.event == SDL_WINDOWEVENT_CLOSE ? WindowEvent::CloseRequest : WindowEvent::Other);
        break;
    case SDL_SYSWMEVENT:
        if (const int covered = windowCoveredByEvent(event.syswm.msg); covered >= 0) windowCovered(covered == 1);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        takeInputEvent(event);
        break;
    default:
        // Keys are read from SDL's keyboard state; everything else is of no use here.
        break;
    }
}

// Drivers that put a window in front of a person.
constexpr std::array<const char*, 3> WindowShowingDrivers = {"x11", "wayland", "KMSDRM"};
// Tried when the environment names none. Without a list SDL falls back to its
// offscreen driver and "succeeds" with no display.
constexpr const char* DefaultVideoDrivers = "x11,wayland";

bool sameDriver(std::string_view a, const char* b)
{
    return a.size() == std::strlen(b) && SDL_strncasecmp(a.data(), b, a.size()) == 0;
}

bool showsWindows(const char* driver)
{
    if (driver == nullptr) return false;
    for (const char* shown : WindowShowingDrivers)
        if (sameDriver(driver, shown)) return true;
    return false;
}

// The wayland client library complains on stderr when it has no runtime
// directory to find the compositor's socket in.
bool waylandCanConnect()
{
    if (std::getenv("WAYLAND_SOCKET") != nullptr) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    return (display != nullptr && display[0] == '/') || (runtimeDir != nullptr && runtimeDir[0] == '/');
}

// The requested drivers (SDL_VIDEODRIVER, or ours) less x11 and wayland where
// they could only fail, and fail out loud; empty when none is left.
std::string reachableVideoDrivers()
{
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    const std::string_view list = requested != nullptr ? requested : DefaultVideoDrivers;
    std::string kept;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view driver = list.substr(start, comma - start);
        start = comma + 1;
        if (driver.empty()) continue;
        if (sameDriver(driver, "x11") && !x11DisplayAcceptsUs()) continue;
        if (sameDriver(driver, "wayland") && !waylandCanConnect()) continue;
        if (!kept.empty()) kept += ',';
        kept += driver;
    }
    return kept;
}

bool eventsRunning() { return backend.videoStarted || backend.eventsStarted; }

}  // namespace

void selectHeadlessBackend(const HeadlessSetup& setup)
{
    releasePlatform();
    backend.headless = true;
    backend.setup = setup;
    // Only SDL's event queue: the headless screen needs no video at all.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    backend.eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

bool headlessBackendSelected() { return backend.headless; }

bool startVideo()
{
    if (backend.headless) return false;
    if (backend.videoStarted) return true;
    const std::string drivers = reachableVideoDrivers();
    if (drivers.empty()) return false;
    // Overrides SDL_VIDEODRIVER too: what is left of it is what can connect.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    watchX11Connection();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // A driver such as dummy or offscreen starts on any machine and shows nothing.
    if (!showsWindows(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    handleX11ProtocolErrors();
    backend.videoStarted = true;
    return true;
}

bool displayConnectionLost() { return !backend.headless && x11ConnectionLost(); }

void drainPendingEvents()
{
    if (!eventsRunning()) return;
    SDL_PumpEvents();
    SDL_Event batch[DrainBatchSize];
    for (;;) {
        const int taken = SDL_PeepEvents(batch, DrainBatchSize, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (taken <= 0) break;
        for (int i = 0; i < taken; ++i) routeEvent(batch[i]);
    }
}

void queueWindowEvent(WindowEvent event)
{
    if (windowEvents.count == WindowEventQueueCapacity) {
        std::int32_t oldestOther = 0;
        while (oldestOther < windowEvents.count && windowEvents.events[oldestOther] == WindowEvent::CloseRequest)
            ++oldestOther;
        // A queue full of close requests needs no more of anything.
        if (oldestOther == windowEvents.count) return;
        removeQueuedEvent(oldestOther);
    }
    windowEvents.events[windowEvents.count++] = event;
}

std::int32_t queuedWindowEventCount() { return windowEvents.count; }

WindowEvent takeWindowEvent()
{
    drainPendingEvents();
    if (windowEvents.count == 0) return WindowEvent::None;
    const WindowEvent event = windowEvents.events[0];
    removeQueuedEvent(0);
    return event;
}

void queueCloseRequest()
{
    if (backend.headless) queueWindowEvent(WindowEvent::CloseRequest);
}

bool postSyntheticEvent(SyntheticEvent kind, std::int32_t deltaX, std::int32_t deltaY)
{
    if (!eventsRunning()) return false;
    SDL_Event event{};
    switch (kind) {
    case SyntheticEvent::MouseMotion:
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = deltaX;
        event.motion.yrel = deltaY;
        break;
    case SyntheticEvent::MouseWheel:
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = deltaY;
        event.wheel.preciseY = static_cast<float>(deltaY);
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    case SyntheticEvent::WindowExposed:
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        break;
    case SyntheticEvent::WindowClose:
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case SyntheticEvent::Quit:
        event.type = SDL_QUIT;
        break;
    }
    return SDL_PushEvent(&event) == 1;
}

std::int32_t readClockMs()
{
    if (backend.headless) return scriptedClock.nowMs;
    // The monotonic clock counts from the machine's start, so even the first
    // reading lies well past any once-per-second window that starts at 0.
    // Truncation to 32 bits wraps like the counter the callers expect.
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

void setScriptedClock(std::int32_t ms, std::int32_t msPerFrame)
{
    scriptedClock.nowMs = ms;
    scriptedClock.msPerFrame = msPerFrame;
}

void advanceScriptedClock()
{
    scriptedClock.nowMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(scriptedClock.nowMs) +
                                                    static_cast<std::uint32_t>(scriptedClock.msPerFrame));
}

void releasePlatform()
{
    releaseFonts();
    releaseSprites();
    releaseScreenTexts();
    releaseDisplay();
    releaseHostWindow();
    releaseInput();
    releaseFontLibrary();
    forgetStopSignal();
    windowEvents = WindowEventQueue{};
    scriptedClock = ScriptedClock{};
    // SDL's video teardown would wait for ever for a server that went away
    // (releaseDisplay keeps the window for the same reason); only the end of
    // the process follows a lost display, and takes them with it.
    if ((backend.videoStarted || backend.eventsStarted) && !displayConnectionLost()) SDL_Quit();
    forgetX11Connection();
    backend = SdlBackend{};
}
