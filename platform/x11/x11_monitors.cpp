// RandR 1.5 monitors and the pixel size, asked of the X server on a connection of our own.
#include "platform/x11/x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

constexpr int MonitorsMajor = 1;
constexpr int MonitorsMinor = 5;  // XRRGetMonitors arrived in RandR 1.5

bool serverHasMonitors(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor)) return false;
    return major > MonitorsMajor || (major == MonitorsMajor && minor >= MonitorsMinor);
}

// The server may call both a defined monitor and its output primary: the one
// defined by hand wins, then any primary, then the first defined. -1 when
// none was defined.
int chosenMonitor(const XRRMonitorInfo* monitors, int count)
{
    int primary = -1;
    int defined = -1;
    for (int i = 0; i < count; ++i) {
        if (!monitors[i].automatic && monitors[i].primary) return i;
        if (monitors[i].primary && primary < 0) primary = i;
        if (!monitors[i].automatic && defined < 0) defined = i;
    }
    if (defined < 0) return -1;
    return primary >= 0 ? primary : defined;
}

}  // namespace

bool readDefinedPrimaryMonitor(MonitorBox& box)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    bool found = false;
    if (serverHasMonitors(display)) {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(display, RootWindow(display, DefaultScreen(display)), True, &count);
        const int chosen = chosenMonitor(monitors, count);
        if (chosen >= 0 && monitors[chosen].width > 0 && monitors[chosen].height > 0) {
            box = {monitors[chosen].x, monitors[chosen].y, monitors[chosen].width, monitors[chosen].height};
            found = true;
        }
        if (monitors != nullptr) XRRFreeMonitors(monitors);
    }
    XCloseDisplay(display);
    return found;
}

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
