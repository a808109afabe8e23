// RandR 1.5 monitors and the pixel size, asked of the X server on a connection of our own.
#include "platform/internal/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

constexpr int MonitorsMajor = 1;
constexpr int MonitorsMinor = 5;  // XRRGetMonitors arrived in RandR 1.5

// The version is asked only of a server that has RandR. A later major passes whatever its minor:
// 1.5 and 2.0 are accepted, 1.4 is not.
bool serverHasMonitors(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) return false;
    return major > MonitorsMajor || (major == MonitorsMajor && minor >= MonitorsMinor);
}

}  // namespace

// Writes `box` only when it returns true. One monitor the server did not generate by itself
// (`automatic` clear) is enough, yet the box is the primary's, which may itself be automatic. With
// none marked primary, index 0 is taken.
bool readDefinedPrimaryMonitor(MonitorBox& box)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    bool found = false;
    if (serverHasMonitors(display)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, DefaultScreen(display)), True, &count);
        bool defined = false;
        int chosen = 0;
        for (int i = 0; i < count; ++i) {
            if (!monitors[i].automatic) defined = true;
            if (monitors[i].primary) chosen = i;
        }
        if (defined && count > 0 && monitors[chosen].width > 0 && monitors[chosen].height > 0) {
            box = {monitors[chosen].x, monitors[chosen].y, monitors[chosen].width, monitors[chosen].height};
            found = true;
        }
        if (monitors != nullptr) XRRFreeMonitors(monitors);
    }
    XCloseDisplay(display);
    return found;
}

// Looks up how the default depth is stored: depth 24 listed with 32 bits a pixel gives 32. Zero
// means no display or no format of that depth.
std::int32_t readScreenStoredBits()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const int depth = DefaultDepth(display, DefaultScreen(display));
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    std::int32_t bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    if (formats != nullptr) XFree(formats);
    XCloseDisplay(display);
    return bits;
}
