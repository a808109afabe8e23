// Desktop query, window, screen and frame pacing on both backends.
#include <cstring>

#include "platform/display.h"
#include "platform/display_figures.h"
#include "platform/input.h"
#include "platform/compositor/compositor.h"
#include "platform/internal/sdl_backend.h"
#include "platform/internal/x11_connection.h"
#include "platform/internal/x11_framebuffer.h"
#include "platform/internal/x11_monitors.h"
#include "platform/internal/x11_window.h"

namespace {

// Hidden until the window manager has been told what it is to be. Resizable:
// a window manager that fits it to a changed monitor or a tiling layout is
// not held back by size hints, and the screen follows any size.
constexpr Uint32 WindowFlags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
// SDL lists the primary monitor (X: the primary output of DISPLAY's screen) first.
constexpr int PrimaryDisplay = 0;
// Fewer bits than this per pixel (a palette) cannot show the program's colours.
constexpr std::int32_t FewestDrawableBits = 15;
constexpr Uint32 AcceleratedScreenFlags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
constexpr Color AlphaMask = 0xFF000000u;
// Refresh rate assumed for pacing when the desktop reports none.
constexpr std::int32_t AssumedRefreshRate = 60;
constexpr const char* ComposedScreenName = "compositor";

// Deadline of the next present in performance-counter ticks; 0 = none yet.
struct FramePacing {
    Uint64 periodTicks = 0;  // 0 = no cap
    Uint64 nextDeadline = 0;
};

struct DisplayState {
    FramePacing pacing;
    // The primary monitor's top-left corner on the X screen (desktop query).
    std::int32_t primaryLeft = 0;
    std::int32_t primaryTop = 0;
    const char* rendererName = "";
    bool softwareRenderer = false;  // presents without waiting for any vertical blank
    std::int64_t presentedFrames = 0;
    FrameImage presentedFrame;  // headless: the last presented frame
    PresentObserver observer = nullptr;
    void* observerContext = nullptr;
    bool keepScreenPasses = false;
    bool screenPassKept = false;
    bool frameBeforeSwapKept = false;  // desktop renderer: presentedFrame holds the frame as drawn
    FrameImage screenPass;  // the screen as the last drawing pass on it left it
};

DisplayState display;

// Sleeps in whole milliseconds while far from the deadline, then yields: SDL_Delay
// alone overshoots by up to a millisecond.
void waitUntil(Uint64 deadline)
{
    const Uint64 ticksPerMs = SDL_GetPerformanceFrequency() / 1000;
    for (Uint64 now = SDL_GetPerformanceCounter(); now < deadline; now = SDL_GetPerformanceCounter()) {
        const Uint64 remainingMs = (deadline - now) / (ticksPerMs == 0 ? 1 : ticksPerMs);
        SDL_Delay(remainingMs > 1 ? static_cast<Uint32>(remainingMs - 1) : 0);
    }
}

// Keeps presents on a grid of one period; a frame more than a period late
// restarts the grid instead of letting a burst of frames catch up.
void paceFrame()
{
    FramePacing& pacing = display.pacing;
    if (pacing.periodTicks == 0 || backend.headless) return;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (pacing.nextDeadline == 0 || (now > pacing.nextDeadline && now - pacing.nextDeadline > pacing.periodTicks))
        pacing.nextDeadline = now;
    waitUntil(pacing.nextDeadline);
    pacing.nextDeadline += pacing.periodTicks;
}

// The screen's own alpha means nothing once a frame is shown.
void makeOpaque(FrameImage& frame)
{
    for (Color& pixel : frame.pixels) pixel |= AlphaMask;
}

// Copies 32-bit pixels in Color layout row by row (the pitch may pad rows).
void copyRows(const void* source, int pitchBytes, std::int32_t width, std::int32_t height, FrameImage& frame)
{
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto* bytes = static_cast<const unsigned char*>(source);
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(frame.pixels.data() + static_cast<std::size_t>(y) * width,
                    bytes + static_cast<std::size_t>(y) * pitchBytes, static_cast<std::size_t>(width) * BytesPerPixel);
    makeOpaque(frame);
}

// The screen as drawn so far, before it is presented.
bool readScreenSoFar(FrameImage& frame)
{
    // Drawing is queued until a flush; flushing early draws the same pixels.
    if (SDL_RenderFlush(backend.renderer) != 0) return false;
    if (backend.headless) {
        const SDL_Surface* surface = backend.screenSurface;
        copyRows(surface->pixels, surface->pitch, surface->w, surface->h, frame);
        return true;
    }
    frame.width = backend.screenWidth;
    frame.height = backend.screenHeight;
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    if (SDL_RenderReadPixels(backend.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, frame.pixels.data(),
                             frame.width * BytesPerPixel) != 0)
        return false;
    makeOpaque(frame);
    return true;
}

// A monitor defined by hand (xrandr --setmonitor) is what the user calls the
// screen; otherwise the primary output SDL lists first, wherever it stands.
void takePrimaryMonitor(DesktopMode& mode)
{
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(PrimaryDisplay, &bounds) == 0) {
        display.primaryLeft = bounds.x;
        display.primaryTop = bounds.y;
    }
    MonitorBox monitor;
    if (!readDefinedPrimaryMonitor(monitor)) return;
    display.primaryLeft = monitor.x;
    display.primaryTop = monitor.y;
    mode.width = monitor.width;
    mode.height = monitor.height;
}

// Borderless at the primary monitor's corner, asked to be fullscreen there so
// that panels and tiling window managers leave it whole, then shown.
SDL_Window* createDesktopWindow(const char* title, std::int32_t width, std::int32_t height)
{
    SDL_Window* window = SDL_CreateWindow(title, display.primaryLeft, display.primaryTop, width, height, WindowFlags);
    if (window == nullptr) return nullptr;
    askForFullscreenState(window);
    watchWindowVisibility(window);
    SDL_ShowWindow(window);
    return window;
}

bool windowCanShowColours()
{
    return SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(backend.window)) >= FewestDrawableBits ||
           x11WindowHasTenBitVisual(backend.window);
}

// Presents while the window is minimised or unmapped: none, only the pacing;
// a renderer's queued drawing is carried out so that it does not pile up.
void skipHiddenPresent()
{
    if (backend.renderer != nullptr) SDL_RenderFlush(backend.renderer);
    paceFrame();
}

bool createHeadlessScreen(std::int32_t width, std::int32_t height)
{
    if (!rendererScreenForced()) return openComposedHeadlessScreen(width, height);
    backend.screenSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (backend.screenSurface == nullptr) return false;
    backend.renderer = SDL_CreateSoftwareRenderer(backend.screenSurface);
    if (backend.renderer != nullptr) return true;
    SDL_FreeSurface(backend.screenSurface);
    backend.screenSurface = nullptr;
    return false;
}

// The renderer on a real GPU; the compositor where GL runs on the CPU or no
// accelerated renderer opens; SDL's software renderer when forced onto the
// renderer without an accelerated one, or when the window's surface is not
// 32-bit.
bool createDesktopScreen(std::int32_t width, std::int32_t height)
{
    if (backend.window == nullptr || !windowCanShowColours()) return false;
    bool rendererMayWork = true;
    if (composedScreenSuitsDesktop(rendererMayWork) && openComposedDesktopScreen(width, height)) return true;
    if (rendererMayWork) backend.renderer = SDL_CreateRenderer(backend.window, -1, AcceleratedScreenFlags);
    if (backend.renderer == nullptr && !rendererScreenForced() && openComposedDesktopScreen(width, height)) return true;
    if (backend.renderer == nullptr) backend.renderer = SDL_CreateRenderer(backend.window, -1, SDL_RENDERER_SOFTWARE);
    return backend.renderer != nullptr;
}

bool screenOpen() { return backend.renderer != nullptr || compositorActive(); }

}  // namespace

bool queryDesktop(DesktopMode& mode)
{
    mode = {};
    if (backend.headless) {
        mode = backend.setup.desktop;
        return true;
    }
    SDL_DisplayMode desktop{};
    if (!startVideo() || SDL_GetDesktopDisplayMode(PrimaryDisplay, &desktop) != 0) return false;
    mode.width = desktop.w;
    mode.height = desktop.h;
    // SDL has no format for some depths (30 bits); the X server knows their pixel size.
    mode.depth = desktop.format != SDL_PIXELFORMAT_UNKNOWN ? storedBitsPerPixel(desktop.format) : readScreenStoredBits();
    mode.refreshRate = desktop.refresh_rate;
    takePrimaryMonitor(mode);
    return true;
}

bool initScreenService()
{
    if (backend.headless) return !backend.setup.screenFails;
    return startVideo() && SDL_GetNumRenderDrivers() > 0;
}

bool openWindow(const char* title, std::int32_t width, std::int32_t height)
{
    if (backend.headless) return true;
    if (backend.window != nullptr || !startVideo()) return false;
    backend.window = createDesktopWindow(title, width, height);
    keepRunningWhenX11ConnectionBreaks(backend.window);
    return backend.window != nullptr;
}

bool openScreen(std::int32_t width, std::int32_t height)
{
    if (screenOpen() || width <= 0 || height <= 0) return false;
    const bool created = backend.headless ? createHeadlessScreen(width, height) : createDesktopScreen(width, height);
    if (!created) return false;
    backend.screenWidth = width;
    backend.screenHeight = height;
    SDL_RendererInfo info{};
    if (compositorActive()) {
        display.rendererName = ComposedScreenName;
        display.softwareRenderer = true;
    } else if (SDL_GetRendererInfo(backend.renderer, &info) == 0) {
        if (info.name != nullptr) display.rendererName = info.name;
        display.softwareRenderer = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    setMouseBounds(width, height);
    return true;
}

const char* rendererName() { return display.rendererName; }

void setFrameRateCap(std::int32_t framesPerSecond)
{
    display.pacing = FramePacing{};
    // A desktop screen is never left unpaced: a composed or software screen has
    // no vertical blank to wait for, and a renderer's wait may not hold (no
    // vsync, a failing present), so the cap is kept at one present per refresh.
    if (framesPerSecond <= 0 && !backend.headless) framesPerSecond = AssumedRefreshRate;
    if (framesPerSecond > 0)
        display.pacing.periodTicks = SDL_GetPerformanceFrequency() / static_cast<Uint64>(framesPerSecond);
}

void clearScreen(Color color)
{
    prepareComposedWindow();
    if (compositorActive()) {
        composeClear(color);
        return;
    }
    if (backend.renderer == nullptr) return;
    setRendererColor(color);
    SDL_RenderClear(backend.renderer);
}

void presentScreen()
{
    if (!screenOpen()) return;
    if (!backend.headless && composedWindowHidden()) {
        skipHiddenPresent();
    } else if (compositorActive()) {
        // Composed before the wait, shown at the deadline.
        const DamageRect* rects = nullptr;
        std::int32_t count = 0;
        composeFrameForPresent(rects, count);
        paceFrame();
        showComposedFrame(rects, count);
    } else {
        paceFrame();
        // A GL back buffer is undefined after the swap, so tests that keep the
        // screen passes keep the frame as drawn too, just before it.
        if (display.keepScreenPasses && !backend.headless)
            display.frameBeforeSwapKept = readScreenSoFar(display.presentedFrame);
        // Presenting also flushes the renderer's queued drawing into the surface.
        SDL_RenderPresent(backend.renderer);
    }
    ++display.presentedFrames;
    if (!backend.headless) return;
    SDL_Surface* surface = backend.screenSurface;
    if (compositorActive())
        copyComposedPixels(surface->pixels, surface->pitch, surface->w, surface->h, display.presentedFrame);
    else
        copyRows(surface->pixels, surface->pitch, surface->w, surface->h, display.presentedFrame);
    if (display.observer != nullptr) display.observer(display.presentedFrame, display.observerContext);
    advanceScriptedClock();
}

bool readPresentedFrame(FrameImage& frame)
{
    if (!screenOpen()) return false;
    if (backend.headless) {
        if (display.presentedFrames == 0) return false;
        frame = display.presentedFrame;
        return true;
    }
    if (compositorActive()) return readComposedWindow(frame);
    if (display.frameBeforeSwapKept) {
        frame = display.presentedFrame;
        return true;
    }
    return readScreenSoFar(frame);
}

void keepScreenPasses(bool enabled)
{
    display.keepScreenPasses = enabled;
    display.screenPassKept = false;
    display.frameBeforeSwapKept = false;
}

bool readLastScreenPass(FrameImage& frame)
{
    if (!display.screenPassKept) return false;
    frame = display.screenPass;
    return true;
}

void screenPassEnded()
{
    if (!display.keepScreenPasses) return;
    if (compositorActive()) {
        copyComposedPixels(composedScreenPass(), backend.screenWidth * BytesPerPixel, backend.screenWidth,
                           backend.screenHeight, display.screenPass);
        display.screenPassKept = true;
        return;
    }
    if (backend.renderer == nullptr) return;
    display.screenPassKept = readScreenSoFar(display.screenPass);
}

void setPresentObserver(PresentObserver observer, void* context)
{
    display.observer = observer;
    display.observerContext = context;
}

std::int64_t presentedFrameCount() { return display.presentedFrames; }

bool screenLost()
{
    if (!backend.headless) return displayConnectionLost() || x11WindowGone() || composedWindowFailed();
    const std::int64_t lostAfter = backend.setup.screenLostAfterPresents;
    return lostAfter > 0 && display.presentedFrames >= lostAfter;
}

void releaseDisplay()
{
    stopComposedWindow();
    if (backend.renderer != nullptr) SDL_DestroyRenderer(backend.renderer);
    if (backend.screenSurface != nullptr) SDL_FreeSurface(backend.screenSurface);
    // Hiding the window waits for the server to confirm it, for ever once it has gone.
    if (backend.window != nullptr && !displayConnectionLost()) {
        SDL_DestroyWindow(backend.window);
        settleX11Requests();
    }
    backend.renderer = nullptr;
    backend.screenSurface = nullptr;
    backend.window = nullptr;
    display = DisplayState{};
}
