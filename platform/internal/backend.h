#pragma once
// Inside the platform only: what differs between the machine the program runs
// on (platform/desktop/: SDL video and X11) and the pretend one of the tests
// and tools (platform/headless/). One record of operations per backend; the
// services in platform/ call through `platformBackend` and never ask which one
// it is. The desktop backend serves from the start and after releasePlatform;
// selectHeadlessBackend is the only other choice.
#include <SDL.h>

#include <array>
#include <cstdint>

#include "platform/display.h"
#include "platform/display_figures.h"
#include "platform/input.h"

struct OpenScreen;

// One flag per PC scan code (set 1; extended keys as 128 + code).
using KeyStates = std::array<bool, ScanCodeCount>;

// Mouse input gathered since the last examination (input.cpp keeps it).
struct MouseAccumulation {
    std::int64_t motionX = 0;
    std::int64_t motionY = 0;
    double wheelNotches = 0.0;
    bool buttonDown = false;
};

struct Backend {
    // Display service (display.h).
    bool (*queryDesktop)(DesktopMode& mode);
    bool (*initScreenService)();
    bool (*openWindow)(const char* title, std::int32_t width, std::int32_t height);
    bool (*queryHostWindow)(std::uint32_t windowId, DesktopMode& mode);
    bool (*openHostWindow)(std::uint32_t windowId);
    bool (*hostWindowGone)();
    // Opens the screen this machine suits (the renderer choice) into `screen`.
    bool (*openScreen)(std::int32_t width, std::int32_t height, OpenScreen& screen);
    void (*setFrameRateCap)(std::int32_t framesPerSecond);
    // Waits for the present's turn (a no-op where frames are not paced).
    void (*paceFrame)();
    // The window is minimised, unmapped or wholly covered: nothing is shown.
    bool (*windowUnseen)();
    // After each present; and the last presented frame for readPresentedFrame.
    void (*framePresented)();
    bool (*readPresentedFrame)(FrameImage& frame);
    bool (*screenLost)();
    void (*queueCloseRequest)();
    // After the screen is closed: the window (or the pretend screen's memory) goes.
    void (*closeWindow)();

    // Events and input (events.cpp, input.cpp).
    bool (*eventsRunning)();  // SDL's event queue is up
    // An SDL window or system event, for the screen to follow.
    void (*followWindowEvent)(const SDL_Event& event);
    bool (*initKeyboard)();
    bool (*initMouse)();
    bool (*windowInFront)();
    void (*readKeys)(KeyStates& keys);  // every key, down or up
    // Mouse input that does not arrive as SDL events (scripted).
    void (*feedMouse)(MouseAccumulation& pending);
    // Hidden and confined pointer (relative mode) on or off.
    void (*setRelativeMouse)(bool on);

    // Clock, fonts and sprites.
    std::int32_t (*readClockMs)();
    FontDpi (*fontDpi)();
    bool (*fontsAvailable)();
    bool (*spriteMemoryRefuses)(std::int64_t pixels);

    // Last of releasePlatform: the backend's own state and SDL itself.
    void (*release)();
};

extern const Backend DesktopBackend;   // platform/desktop/desktop_backend.cpp
extern const Backend HeadlessBackend;  // platform/headless/headless_backend.cpp
extern const Backend* platformBackend;  // platform.cpp: the one serving now

// Window-event queue (events.cpp), for backends that make close requests.
void queueWindowEvent(WindowEvent event);
// Takes every pending SDL event: input to the input accumulators, window
// events to the backend and the window-event queue.
void drainPendingEvents();
// Input accumulators (input.cpp): one SDL input event.
void takeInputEvent(const SDL_Event& event);
// Releases of each service's own state, called by releasePlatform.
void releaseScreenTexts();  // screen.cpp: text cache, counters
void releaseDisplay();      // display.cpp: screen, window, frames
void releaseInput();        // input.cpp: key memory, mouse
void releaseFontLibrary();  // fonts.cpp: TTF_Quit, FcFini when started
void forgetWindowEvents();  // events.cpp
void forgetStopSignal();    // signals.cpp: the flag only; the handlers stay
