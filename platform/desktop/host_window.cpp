// A window another program gives the program to draw into (a screensaver
// daemon's). That window is never changed: SDL_CreateWindowFrom would write
// its title and drag-and-drop properties onto it (measured with SDL 2.26), so
// one child window of ours covers it and SDL draws there. Our own connection
// creates the child and watches the host window for its end; the event masks it
// selects are this connection's own, so the host's owner sees its masks as they
// were, and keys and buttons over the child still reach it.
#include <cstdint>

#include "platform/compositor/window_surface.h"
#include "platform/desktop/desktop.h"
#include "platform/x11/x11_connection.h"

// After the platform headers: X.h defines None, which WindowEvent also names.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

struct HostWindowState {
    Display* connection = nullptr;  // ours, beside SDL's
    Display* sdlConnection = nullptr;  // SDL's, drawing into the child
    Window host = 0;
    Window child = 0;               // ours, over the host; SDL draws into it
    bool opened = false;
    bool gone = false;
    bool errorAboutOurWindows = false;  // since the last check
};

HostWindowState hostState;

// A connection whose server went away: closing it would wait for that server,
// and only the end of the process follows, which takes it along.
// (volatile: never read, and the store must still happen.)
Display* volatile abandonedConnection = nullptr;

struct ErrorHandlerState {
    bool installed = false;
    XErrorHandler previous = nullptr;
};

ErrorHandlerState errorHandler;

// The host can destroy its window at any moment, our child with it; what is
// then done to either fails with an X error, which the X library's default
// handler would print before ending the process. Such errors are expected and
// end nothing: the host window's end is noticed by its DestroyNotify.
int onXError(Display* display, XErrorEvent* error)
{
    const XID about = error->resourceid;
    if (about != 0 && (about == hostState.host || about == hostState.child)) {
        hostState.errorAboutOurWindows = true;
        return 0;
    }
    return errorHandler.previous != nullptr ? errorHandler.previous(display, error) : 0;
}

// After SDL's video start, so that SDL's own handler is the one passed on to.
void installErrorHandler()
{
    if (errorHandler.installed) return;
    errorHandler.previous = XSetErrorHandler(onXError);
    errorHandler.installed = true;
}

bool openConnection()
{
    if (hostState.connection != nullptr) return true;
    installErrorHandler();
    hostState.connection = XOpenDisplay(nullptr);
    return hostState.connection != nullptr;
}

// Every request so far answered; false when one of them failed on our windows.
bool requestsSucceeded()
{
    XSync(hostState.connection, False);
    const bool failed = hostState.errorAboutOurWindows;
    hostState.errorAboutOurWindows = false;
    return !failed;
}

bool readHostAttributes(XWindowAttributes& attributes)
{
    attributes = XWindowAttributes{};
    const Status status = XGetWindowAttributes(hostState.connection, hostState.host, &attributes);
    return requestsSucceeded() && status != 0;
}

bool createChildWindow(const XWindowAttributes& host)
{
    Display* connection = hostState.connection;
    XSetWindowAttributes settings{};
    settings.background_pixmap = None;  // the server paints nothing before our first frame
    hostState.child = XCreateWindow(connection, hostState.host, 0, 0, static_cast<unsigned>(host.width),
                                    static_cast<unsigned>(host.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                    CWBackPixmap, &settings);
    XSelectInput(connection, hostState.host, StructureNotifyMask);
    XSelectInput(connection, hostState.child, ExposureMask);
    XMapWindow(connection, hostState.child);
    return requestsSucceeded() && hostState.child != 0;
}

SDL_Window* takeChildForSdl(bool forGl)
{
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, forGl ? "1" : "0");
    return SDL_CreateWindowFrom(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(hostState.child)));
}

}  // namespace

bool queryDesktopHostWindow(std::uint32_t windowId, DesktopMode& mode)
{
    if (windowId == 0 || hostState.opened || !startVideo() || !openConnection()) return false;
    hostState.host = windowId;
    XWindowAttributes attributes;
    if (!readHostAttributes(attributes)) return false;
    mode.width = attributes.width;
    mode.height = attributes.height;
    mode.depth = attributes.depth;
    return true;
}

bool openDesktopHostWindow(std::uint32_t windowId)
{
    if (hostState.opened) return false;
    if (desktop.window != nullptr || hostState.connection == nullptr || windowId != hostState.host) return false;
    XWindowAttributes attributes;
    if (!readHostAttributes(attributes) || !createChildWindow(attributes)) return false;
    desktop.window = takeChildForSdl(false);
    // SDL cannot make a foreign window a GL one later, when the renderer opens:
    // the child is taken again for GL where the screen will be drawn by GL (the
    // choice openScreen makes), so that a composed screen loads no GL.
    bool rendererMayWork = true;
    if (desktop.window != nullptr && !screenSuitsComposing(desktop.window, rendererMayWork)) {
        SDL_DestroyWindow(desktop.window);  // a foreign window: the X window stays
        desktop.window = takeChildForSdl(true);
    }
    keepRunningWhenX11ConnectionBreaks(desktop.window);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (desktop.window != nullptr && SDL_GetWindowWMInfo(desktop.window, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11)
        hostState.sdlConnection = info.info.x11.display;
    hostState.opened = desktop.window != nullptr;
    return hostState.opened;
}

bool desktopHostWindowGone()
{
    if (!hostState.opened) return false;
    Display* connection = hostState.connection;
    while (!hostState.gone && XPending(connection) > 0) {
        XEvent event;
        XNextEvent(connection, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == hostState.host) hostState.gone = true;
        // A composed screen presents only what changed: after an exposure, all of it.
        if (event.type == Expose && event.xexpose.count == 0) windowSurfaceExposed();
    }
    return hostState.gone;
}

void releaseHostWindow()
{
    if (hostState.connection != nullptr && desktopConnectionLost()) abandonedConnection = hostState.connection;
    if (hostState.connection != nullptr && !desktopConnectionLost()) {
        // SDL's teardown puts the X library's default error handler back before
        // its last round trip: the errors of drawing into a destroyed child must
        // have arrived here before that.
        if (hostState.sdlConnection != nullptr) XSync(hostState.sdlConnection, False);
        // Closing our connection takes our child window with it; the host stays as it was.
        XCloseDisplay(hostState.connection);
    }
    hostState = HostWindowState{};
}
