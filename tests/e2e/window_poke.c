/* Does to a window what another X client may do to it.
   Usage: window_poke destroy WINDOW_ID      destroys it (XDestroyWindow)
          window_poke unfullscreen WINDOW_ID asks the window manager to take
                                             its fullscreen state away (EWMH)
          window_poke cover SECONDS          lays a window over the whole screen
                                             for that long, then removes it */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>
#include <unistd.h>

enum { NetWmStateRemove = 0, SourceIsApplication = 1 };

static void removeFullscreen(Display* display, Window window)
{
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = NetWmStateRemove;
    event.xclient.data.l[1] = (long)XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    event.xclient.data.l[3] = SourceIsApplication;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

/* Override-redirect, so no window manager moves it or puts it below. */
static void coverScreen(Display* display, unsigned seconds)
{
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    const Window cover = XCreateWindow(display, RootWindow(display, screen), 0, 0, (unsigned)DisplayWidth(display, screen),
                                       (unsigned)DisplayHeight(display, screen), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    sleep(seconds);
    XDestroyWindow(display, cover);
}

int main(int argc, char** argv)
{
    if (argc != 3 ||
        (strcmp(argv[1], "destroy") != 0 && strcmp(argv[1], "unfullscreen") != 0 && strcmp(argv[1], "cover") != 0)) {
        fprintf(stderr, "usage: %s destroy|unfullscreen WINDOW_ID, or %s cover SECONDS\n", argv[0], argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "window_poke: cannot open the display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[2], NULL, 0);
    if (strcmp(argv[1], "cover") == 0)
        coverScreen(display, (unsigned)window);
    else if (strcmp(argv[1], "destroy") == 0)
        XDestroyWindow(display, window);
    else
        removeFullscreen(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return 0;
}
