// The desktop backend: SDL video and input on a real display, X11 where SDL
// does not reach, the monotonic clock.
#include <chrono>

#include "platform/desktop/desktop.h"
#include "platform/display_figures.h"
#include "platform/internal/screen_renderer.h"
#include "platform/x11/x11_dpi.h"

namespace {

bool readWindowBack(FrameImage& frame) { return readShownFrame(frame); }

void framePresented() {}

// Only the window manager asks the desktop's window to close.
void ignoreCloseRequest() {}

bool eventsRunning() { return desktop.videoStarted; }

// Mouse input arrives as SDL events only.
void feedMouse(MouseAccumulation&) {}

std::int32_t readMonotonicClockMs()
{
    // The monotonic clock counts from the machine's start, so even the first
    // reading lies well past any once-per-second window that starts at 0.
    // Truncation to 32 bits wraps like the counter the callers expect.
    const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms)));
}

// SDL's figure when it has one (it has none under Xvfb), else the X server's.
FontDpi displayDpi()
{
    DpiReport report;
    report.sdlAnswered =
        startVideo() && SDL_GetDisplayDPI(0, nullptr, &report.sdlHorizontalDpi, &report.sdlVerticalDpi) == 0;
    readX11DpiFigures(report);
    return chooseFontDpi(report);
}

bool fontsAvailable() { return true; }

// Out of memory shows as a failed allocation.
bool spriteMemoryRefuses(std::int64_t) { return false; }

}  // namespace

const Backend DesktopBackend = {
    .queryDesktop = queryDesktopMode,
    .initScreenService = initDesktopScreenService,
    .openWindow = openDesktopWindow,
    .queryHostWindow = queryDesktopHostWindow,
    .openHostWindow = openDesktopHostWindow,
    .hostWindowGone = desktopHostWindowGone,
    .openScreen = openDesktopScreen,
    .setFrameRateCap = setDesktopFrameRateCap,
    .paceFrame = paceDesktopFrame,
    .windowUnseen = desktopWindowUnseen,
    .framePresented = framePresented,
    .readPresentedFrame = readWindowBack,
    .screenLost = desktopScreenLost,
    .queueCloseRequest = ignoreCloseRequest,
    .closeWindow = closeDesktopWindow,
    .eventsRunning = eventsRunning,
    .followWindowEvent = followDesktopWindowEvent,
    .initKeyboard = startVideo,
    .initMouse = startVideo,
    .windowInFront = desktopWindowInFront,
    .readKeys = readDesktopKeys,
    .feedMouse = feedMouse,
    .setRelativeMouse = setDesktopRelativeMouse,
    .readClockMs = readMonotonicClockMs,
    .fontDpi = displayDpi,
    .fontsAvailable = fontsAvailable,
    .spriteMemoryRefuses = spriteMemoryRefuses,
    .release = releaseDesktop,
};
