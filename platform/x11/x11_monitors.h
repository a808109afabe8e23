#pragma once
// Inside the platform only: what SDL's displays do not know about the X
// screen: the monitors a user defined on it (`xrandr --setmonitor`), and the
// pixel size of a depth SDL has no format for (30).
#include <cstdint>

// A monitor's place on the X screen, in pixels.
struct MonitorBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// When a monitor has been defined by hand on the screen DISPLAY names, the
// primary monitor (else the first); false when every monitor is the one the
// server made for an output, or there is no server or RandR 1.5.
bool readDefinedPrimaryMonitor(MonitorBox& box);

// Bits each pixel of the default depth of DISPLAY's screen is stored in
// (32 for depth 24 or 30); 0 without a server.
std::int32_t readScreenStoredBits();
