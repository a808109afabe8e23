/* Plays the screensaver daemon's part for the end-to-end tests: makes a window
   of the given size at (0, 0), selects the input a daemon watches, prints the
   window's id, and then prints one line per key press and button press it gets.
   SIGUSR1 destroys the window (it prints "destroyed"), SIGUSR2 the windows
   inside it (it prints "children destroyed"); SIGTERM ends it.
   Usage: host_window WIDTH HEIGHT */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <X11/Xlib.h>

static volatile sig_atomic_t destroyRequested = 0;
static volatile sig_atomic_t childrenDestroyRequested = 0;
static volatile sig_atomic_t endRequested = 0;

static void onDestroySignal(int signal) { (void)signal; destroyRequested = 1; }
static void onDestroyChildrenSignal(int signal) { (void)signal; childrenDestroyRequested = 1; }
static void onEndSignal(int signal) { (void)signal; endRequested = 1; }

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "host_window: cannot open the display\n");
        return 1;
    }
    signal(SIGUSR1, onDestroySignal);
    signal(SIGUSR2, onDestroyChildrenSignal);
    signal(SIGTERM, onEndSignal);
    const unsigned width = (unsigned)atoi(argv[1]);
    const unsigned height = (unsigned)atoi(argv[2]);
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, "host window");
    XSelectInput(display, window, KeyPressMask | ButtonPressMask | PointerMotionMask | StructureNotifyMask | ExposureMask);
    XMapRaised(display, window);
    XSync(display, False);
    printf("0x%lx\n", (unsigned long)window);
    fflush(stdout);

    while (!endRequested) {
        if (childrenDestroyRequested && window != 0) {
            XDestroySubwindows(display, window);
            XSync(display, False);
            childrenDestroyRequested = 0;
            printf("children destroyed\n");
            fflush(stdout);
        }
        if (destroyRequested && window != 0) {
            XDestroyWindow(display, window);
            XSync(display, False);
            window = 0;
            printf("destroyed\n");
            fflush(stdout);
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress) printf("key press\n");
            if (event.type == ButtonPress) printf("button press\n");
            fflush(stdout);
        }
        usleep(10000);
    }
    XCloseDisplay(display);
    return 0;
}
