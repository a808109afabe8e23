#pragma once
// Running inside a window that a screensaver daemon gives: the daemon names it
// in XSCREENSAVER_WINDOW and owns keyboard and mouse, so the program draws the
// same world into that window at its size, reads no input, shows no texts and no
// cursor, and ends quietly (exit code 0) when asked to stop or when the window
// goes. Without the variable nothing of this applies.
#include <cstdint>
#include <string_view>

// The variable the daemon sets for every program it runs.
constexpr const char* HostWindowVariable = "XSCREENSAVER_WINDOW";

// An X window id written as the daemon writes it: "0x" or "0X" and hexadecimal
// digits, or decimal digits, nothing else (no blanks, no sign), 1 to
// MaxWindowId. False for anything else; `windowId` is then 0.
bool parseWindowId(std::string_view text, std::uint32_t& windowId);

// X resource ids never use the top three bits.
constexpr std::uint32_t MaxWindowId = 0x1FFFFFFFu;

// The window named by the environment, 0 when the variable is absent or names
// no window in the form above (then the program starts as usual).
std::uint32_t hostWindowFromEnvironment();

// The daemon's settings dialog writes each setting as a switch and its value,
// so in a host window "--planets N" gives the planet count as well as a bare
// first argument does (N read by the same number rule). The text of the count,
// null when there is none.
constexpr const char* PlanetsSwitch = "--planets";
const char* hostedPlanetCountArgument(int argc, const char* const* argv);

// Chosen once by start-up: the window being drawn into, 0 for a normal start.
struct HostedRun {
    std::uint32_t windowId = 0;
};
extern HostedRun hostedRun;

inline bool drawingInHostWindow() { return hostedRun.windowId != 0; }

// The screen height at which the system is shown at scale 1; a smaller window
// (a settings dialog's preview, say) starts zoomed out in proportion, down to
// the smallest scale, so that its planets are in view.
constexpr std::int32_t FullViewHeight = 1080;
double hostedStartZoomScale(std::int32_t windowHeight);

// In a host window: the daemon asked the program to stop (a signal) or
// destroyed the window. Always false in a normal start.
bool hostAskedToStop();
