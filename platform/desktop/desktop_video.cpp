// SDL video on a real display: the driver, the desktop query, the window and
// the end of it all.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.h"
#include "platform/display_figures.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_window.h"

DesktopState desktop;

namespace {

// Drivers that put a window in front of a person.
constexpr std::array<const char*, 3> WindowShowingDrivers = {"x11", "wayland", "KMSDRM"};
// Tried when the environment names none. Without a list SDL falls back to its
// offscreen driver and "succeeds" with no display.
constexpr const char* DefaultVideoDrivers = "x11,wayland";
// Hidden until the window manager has been told what it is to be. Resizable:
// a window manager that fits it to a changed monitor or a tiling layout is
// not held back by size hints, and the screen follows any size.
constexpr Uint32 WindowFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
// SDL lists the primary monitor (X: the primary output of DISPLAY's screen) first.
constexpr int PrimaryDisplay = 0;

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

// The program takes keys, never composed text, yet SDL opens X's input
// method, and X then parses the locale's whole compose table (thousands of
// lines, a fifth of the time to the first frame). An empty one does for us.
void skipComposeTable() { setenv("XCOMPOSEFILE", "/dev/null", 1); }

// A monitor defined by hand (xrandr --setmonitor) is what the user calls the
// screen; otherwise the primary output SDL lists first, wherever it stands.
void takePrimaryMonitor(DesktopMode& mode)
{
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(PrimaryDisplay, &bounds) == 0) {
        desktop.primaryLeft = bounds.x;
        desktop.primaryTop = bounds.y;
    }
    MonitorBox monitor;
    if (!readDefinedPrimaryMonitor(monitor)) return;
    desktop.primaryLeft = monitor.x;
    desktop.primaryTop = monitor.y;
    mode.width = monitor.width;
    mode.height = monitor.height;
}

// Borderless at the primary monitor's corner, asked to be fullscreen there so
// that panels and tiling window managers leave it whole, then shown.
SDL_Window* createDesktopWindow(const char* title, std::int32_t width, std::int32_t height)
{
    SDL_Window* window = SDL_CreateWindow(title, desktop.primaryLeft, desktop.primaryTop, width, height, WindowFlags);
    if (window == nullptr) return nullptr;
    askForFullscreenState(window);
    watchWindowVisibility(window);
    SDL_ShowWindow(window);
    return window;
}

}  // namespace

bool startVideo()
{
    if (desktop.videoStarted) return true;
    const std::string drivers = reachableVideoDrivers();
    if (drivers.empty()) return false;
    // Overrides SDL_VIDEODRIVER too: what is left of it is what can connect.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    watchX11Connection();
    skipComposeTable();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // A driver such as dummy or offscreen starts on any machine and shows nothing.
    if (!showsWindows(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    handleX11ProtocolErrors();
    desktop.videoStarted = true;
    return true;
}

bool desktopConnectionLost() { return x11ConnectionLost(); }

bool queryDesktopMode(DesktopMode& mode)
{
    SDL_DisplayMode current{};
    if (!startVideo() || SDL_GetDesktopDisplayMode(PrimaryDisplay, &current) != 0) return false;
    mode.width = current.w;
    mode.height = current.h;
    // SDL has no format for some depths (30 bits); the X server knows their pixel size.
    mode.depth = current.format != SDL_PIXELFORMAT_UNKNOWN ? storedBitsPerPixel(current.format) : readScreenStoredBits();
    mode.refreshRate = current.refresh_rate;
    takePrimaryMonitor(mode);
    return true;
}

bool initDesktopScreenService() { return startVideo() && SDL_GetNumRenderDrivers() > 0; }

bool openDesktopWindow(const char* title, std::int32_t width, std::int32_t height)
{
    if (desktop.window != nullptr || !startVideo()) return false;
    desktop.window = createDesktopWindow(title, width, height);
    keepRunningWhenX11ConnectionBreaks(desktop.window);
    return desktop.window != nullptr;
}

void closeDesktopWindow()
{
    // Hiding the window waits for the server to confirm it, for ever once it has gone.
    if (desktop.window != nullptr && !desktopConnectionLost()) {
        // Another client destroyed the window: SDL is first told it was
        // unmapped then, or it would hide it and wait for that for ever.
        if (x11WindowGone()) {
            settleX11Requests();
            SDL_PumpEvents();
        }
        SDL_DestroyWindow(desktop.window);
        settleX11Requests();
    }
    desktop.window = nullptr;
    releaseHostWindow();
}

void releaseDesktop()
{
    // SDL's video teardown would wait for ever for a server that went away
    // (closeDesktopWindow keeps the window for the same reason); only the end
    // of the process follows a lost display, and takes them with it.
    if (desktop.videoStarted && !desktopConnectionLost()) SDL_Quit();
    forgetX11Connection();
    desktop = DesktopState{};
}
