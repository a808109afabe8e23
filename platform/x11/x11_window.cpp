// The window's state as the window manager reads it when the window is mapped.
#include "platform/x11/x11_window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

void askForFullscreenState(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    // Kept beside whatever states SDL set; an unmapped window's property is
    // what the window manager takes when the window is mapped.
    XChangeProperty(display, info.info.x11.window, state, XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(&fullscreen), 1);
    XFlush(display);
}

void watchWindowVisibility(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return;
    // Added to what SDL selected, which a new mask would replace.
    XSelectInput(info.info.x11.display, info.info.x11.window, attributes.your_event_mask | VisibilityChangeMask);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

int windowCoveredByEvent(const SDL_SysWMmsg* message)
{
    if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return -1;
    const XEvent& event = message->msg.x11.event;
    if (event.type != VisibilityNotify) return -1;
    return event.xvisibility.state == VisibilityFullyObscured ? 1 : 0;
}
