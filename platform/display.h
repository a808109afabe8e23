#pragma once
// Desktop query, the program's window, the screen inside it and its frame pacing.
// Two backends sit behind these calls: the desktop one (SDL on a real display)
// and the headless one (the CPU compositor on an in-memory surface, for tests
// and tools). The backend is chosen once, before the first call below.
#include <cstdint>
#include <vector>

#include "platform/color.h"

struct DesktopMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = 0;        // bits per pixel
    std::int32_t refreshRate = 0;  // Hz; 0 when the system does not say
};

// What the headless backend pretends the machine is.
struct HeadlessSetup {
    DesktopMode desktop{1920, 1080, 32, 60};
    std::int32_t verticalDpi = 96;
    bool fontsAvailable = true;   // false: every font load fails
    bool keyboardFails = false;   // simulate a service that cannot start
    bool screenFails = false;
    bool mouseFails = false;
    std::int64_t screenLostAfterPresents = 0;  // > 0: the display goes away after that many presents
    std::int64_t maxSpritePixels = 0;          // > 0: larger sprites fail as if out of memory
    // A window another program gives (see queryHostWindow): its size and depth
    // (refresh rate unused), none when 0 x 0; gone after that many presents when > 0.
    DesktopMode hostWindow{0, 0, 0, 0};
    std::int64_t hostWindowGoneAfterPresents = 0;
};

// Switches every platform service to the headless backend (until releasePlatform).
void selectHeadlessBackend(const HeadlessSetup& setup);
bool headlessBackendSelected();

// Primary desktop's current mode. Starts the video system on the desktop
// backend; false (and a zero mode) when there is no desktop to query.
bool queryDesktop(DesktopMode& mode);

// Screen and sprite service. False when no display can be driven.
bool initScreenService();

// Borderless top-level window at (0, 0) with a client area of width x height.
bool openWindow(const char* title, std::int32_t width, std::int32_t height);

// ---- A window another program gives (a screensaver daemon's) --------------
// The program can draw into an existing X window instead of opening its own.
// It never changes that window: it puts one child window of its own over it,
// draws there, and watches (on its own connection) for the window's end.

// Size and depth of the X window `windowId` (refresh rate 0); false when the
// display has no such window. Needs the video system (queryDesktop) first.
bool queryHostWindow(std::uint32_t windowId, DesktopMode& mode);

// Takes that window as the program's window (instead of openWindow): the screen
// is then opened inside it at its size.
bool openHostWindow(std::uint32_t windowId);

// The host window opened by openHostWindow has been destroyed. Takes the
// host window's pending events; once per frame is enough.
bool hostWindowGone();

// The screen inside the window. Where the display lets GL reach a GPU an
// accelerated renderer presenting in step with the vertical blank; elsewhere
// (GL would be a software rasteriser) frames composed on the CPU and shown
// through the window's surface, with no GL loaded (headless: always composed,
// see forceRendererScreen).
bool openScreen(std::int32_t width, std::int32_t height);

// Caps presents at `framesPerSecond` even where vsync is not honoured (0 = no cap).
void setFrameRateCap(std::int32_t framesPerSecond);

void clearScreen(Color color);
void presentScreen();

// Window events, taken one at a time. Input events are drained separately every
// frame (see input.h), so they never hold back a close request.
enum class WindowEvent { None, CloseRequest, Other };
WindowEvent takeWindowEvent();

// Releases every platform service (fonts, sprites, screen, window, input) and
// returns to the desktop backend with nothing open. Safe to call repeatedly.
void releasePlatform();

// The display went away (its server was killed, the session ended): nothing
// drawn can be seen any more, and the program should end.
bool screenLost();

// Name of the renderer in use ("opengl", "software", "compositor" for the CPU
// compositor), empty before openScreen.
const char* rendererName();

// ---- Headless seam (tests and tools) -------------------------------------

// A frame read back from the screen, pixels in Color layout, alpha 255.
struct FrameImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Color> pixels;
    Color at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The last presented frame (headless: exact; desktop: reads the renderer).
bool readPresentedFrame(FrameImage& frame);

// Called with every frame at the moment it is presented (headless only); null to stop.
using PresentObserver = void (*)(const FrameImage& frame, void* context);
void setPresentObserver(PresentObserver observer, void* context);

// Keeps a copy of the screen as each drawing pass on it leaves it (black, stars,
// rings, texts, before any sprite), so a test can compose the sprites over it
// by itself. Off until enabled; each pass then costs one read-back. Headless:
// the exact pixels; desktop: read from the renderer, and readPresentedFrame
// then gives each frame as read just before the swap.
void keepScreenPasses(bool enabled);
// The screen as the most recent drawing pass on it left it (alpha 255); false
// when no pass was kept since enabling.
bool readLastScreenPass(FrameImage& frame);

// Queues a close request as if the window manager had sent one (headless only).
void queueCloseRequest();

// Counts presents since the backend was selected (both backends).
std::int64_t presentedFrameCount();

// Test hook: screens opened from now on draw through SDL's renderer (GL on a
// desktop, SDL's software renderer headless) where the CPU compositor would be
// chosen. Kept across releasePlatform until set back.
void forceRendererScreen(bool forced);
// The open screen is composed on the CPU (not drawn by a renderer).
bool screenComposed();
