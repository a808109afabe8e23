// The desktop's screen: which renderer draws it, the pacing of its presents,
// and the window changes it follows.
#include "platform/compositor/window_surface.h"
#include "platform/desktop/desktop.h"
#include "platform/renderer/sdl_renderer_screen.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_framebuffer.h"
#include "platform/x11/x11_window.h"

#include <cerrno>
#include <ctime>

namespace {

// Fewer bits than this per pixel (a palette) cannot show the program's colours.
constexpr std::int32_t FewestDrawableBits = 15;
// Refresh rate assumed for pacing when the desktop reports none.
constexpr std::int32_t AssumedRefreshRate = 60;
constexpr std::int64_t NsPerSecond = 1000000000;

bool windowCanShowColours(SDL_Window* window)
{
    return SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(window)) >= FewestDrawableBits || x11WindowHasTenBitVisual(window);
}

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * NsPerSecond + now.tv_nsec;
}

// One sleep to the deadline itself, kept by the kernel's timer to within its
// slack (50 us): no waking early to spin up to it on a processor that the X
// server and the helpers composing the frame want.
void sleepUntil(std::int64_t deadlineNs)
{
    const timespec wake{static_cast<time_t>(deadlineNs / NsPerSecond), static_cast<long>(deadlineNs % NsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

// What was not drawn while it could not be seen: compose and show it whole.
void setWindowUnseen(bool& reason, bool unseen)
{
    const bool wasUnseen = desktopWindowUnseen();
    reason = unseen;
    if (wasUnseen && !desktopWindowUnseen()) windowSurfaceChanged();
}

}  // namespace

bool screenSuitsComposing(SDL_Window* window, bool& rendererMayWork)
{
    rendererMayWork = true;
    if (rendererScreenForced()) return false;
    // Decided from what the display offers, so that the composed screen never
    // loads GL (libGL, the Mesa driver, LLVM and llvmpipe's threads).
    if (glDrawnOnGpu(readDirectRenderingFigures(window))) return false;
    rendererMayWork = false;
    return true;
}

// The renderer on a real GPU; the compositor where GL runs on the CPU or no
// accelerated renderer opens; SDL's software renderer when forced onto the
// renderer without an accelerated one, or when the window's surface is not
// 32-bit.
bool openDesktopScreen(std::int32_t width, std::int32_t height, OpenScreen& screen)
{
    SDL_Window* window = desktop.window;
    if (window == nullptr || !windowCanShowColours(window)) return false;
    bool rendererMayWork = true;
    if (screenSuitsComposing(window, rendererMayWork) && openComposedScreenOnWindow(window, width, height, screen))
        return true;
    if (rendererMayWork && openRendererOnWindow(window, true, screen)) return true;
    if (!rendererScreenForced() && openComposedScreenOnWindow(window, width, height, screen)) return true;
    return openRendererOnWindow(window, false, screen);
}

void setDesktopFrameRateCap(std::int32_t framesPerSecond)
{
    desktop.pacing = FramePacing{};
    // A desktop screen is never left unpaced: a composed or software screen has
    // no vertical blank to wait for, and a renderer's wait may not hold (no
    // vsync, a failing present), so the cap is kept at one present per refresh.
    if (framesPerSecond <= 0) framesPerSecond = AssumedRefreshRate;
    desktop.pacing.periodNs = NsPerSecond / framesPerSecond;
}

// Keeps presents on a grid of one period; a frame more than a period late
// restarts the grid instead of letting a burst of frames catch up.
void paceDesktopFrame()
{
    FramePacing& pacing = desktop.pacing;
    if (pacing.periodNs == 0) return;
    const std::int64_t now = monotonicNs();
    if (pacing.nextDeadlineNs == 0 || now - pacing.nextDeadlineNs > pacing.periodNs) pacing.nextDeadlineNs = now;
    sleepUntil(pacing.nextDeadlineNs);
    pacing.nextDeadlineNs += pacing.periodNs;
}

bool desktopWindowUnseen() { return desktop.hidden || desktop.covered; }

// While the window is hidden or wholly covered nothing is composed or shown;
// after a size change (or being seen again) a composed screen takes the window
// surface again and shows a whole frame.
void followDesktopWindowEvent(const SDL_Event& event)
{
    if (event.type == SDL_SYSWMEVENT) {
        if (const int covered = windowCoveredByEvent(event.syswm.msg); covered >= 0)
            setWindowUnseen(desktop.covered, covered == 1);
        return;
    }
    switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        // A composed screen presents only what changed: after an expose, all of it.
        windowSurfaceExposed();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        windowSurfaceChanged();
        break;
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
        setWindowUnseen(desktop.hidden, true);
        break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        setWindowUnseen(desktop.hidden, false);
        break;
    default:
        break;
    }
}

bool desktopScreenLost() { return desktopConnectionLost() || x11WindowGone() || windowSurfaceFailed(); }
