#pragma once
// Inside the desktop backend only: SDL video on a real display, the window,
// and what its files share.
#include <SDL.h>

#include <cstdint>

#include "platform/display.h"
#include "platform/internal/backend.h"

// Deadline of the next present in CLOCK_MONOTONIC nanoseconds; 0 = none yet.
struct FramePacing {
    std::int64_t periodNs = 0;  // 0 = no cap
    std::int64_t nextDeadlineNs = 0;
};

struct DesktopState {
    bool videoStarted = false;  // SDL video is up on a real display
    SDL_Window* window = nullptr;
    // The primary monitor's top-left corner on the X screen (desktop query).
    std::int32_t primaryLeft = 0;
    std::int32_t primaryTop = 0;
    FramePacing pacing;
    bool hidden = false;   // minimised or unmapped
    bool covered = false;  // wholly under other windows
    bool relativeMouse = false;
};

extern DesktopState desktop;

// desktop_video.cpp. Starts SDL video on a real display driver (never the offscreen one).
bool startVideo();
bool queryDesktopMode(DesktopMode& mode);
bool initDesktopScreenService();
bool openDesktopWindow(const char* title, std::int32_t width, std::int32_t height);
void closeDesktopWindow();  // and the host window's connection
void releaseDesktop();      // SDL_Quit unless the display went away

// The display's server went away, and nothing may wait for its answers.
bool desktopConnectionLost();

// Where GL would run on the CPU (or not at all) the screen is composed
// instead; `rendererMayWork` false when the renderer would only fall back to
// software anyway.
bool screenSuitsComposing(SDL_Window* window, bool& rendererMayWork);

// desktop_screen.cpp
bool openDesktopScreen(std::int32_t width, std::int32_t height, OpenScreen& screen);
void setDesktopFrameRateCap(std::int32_t framesPerSecond);
void paceDesktopFrame();
bool desktopWindowUnseen();
void followDesktopWindowEvent(const SDL_Event& event);
bool desktopScreenLost();

// desktop_input.cpp
bool desktopWindowInFront();
void readDesktopKeys(KeyStates& keys);
void setDesktopRelativeMouse(bool on);

// host_window.cpp: a window another program gives (a screensaver daemon's).
bool queryDesktopHostWindow(std::uint32_t windowId, DesktopMode& mode);
bool openDesktopHostWindow(std::uint32_t windowId);
bool desktopHostWindowGone();
void releaseHostWindow();  // after the window is destroyed
