// The X server's own dpi figures: the Xft.dpi resource that desktops set for
// their fonts, and the screen's size in pixels and millimetres.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include "platform/x11/x11_dpi.h"

namespace {

void readXftDpi(Display* display, DpiReport& report)
{
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr) return;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) return;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr != nullptr) {
        report.xftFound = true;
        report.xftDpiText = value.addr;
    }
    XrmDestroyDatabase(database);
}

}  // namespace

void readX11DpiFigures(DpiReport& report)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    readXftDpi(display, report);
    const int screen = DefaultScreen(display);
    report.screenWidthPixels = DisplayWidth(display, screen);
    report.screenHeightPixels = DisplayHeight(display, screen);
    report.screenWidthMm = DisplayWidthMM(display, screen);
    report.screenHeightMm = DisplayHeightMM(display, screen);
    XCloseDisplay(display);
}
