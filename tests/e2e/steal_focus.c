/* Takes the keyboard focus from whoever has it, the way a second program's
   window does, holds it, then gives it back (there is no window manager under
   Xvfb to do that). Usage: steal_focus HOLD_MS
   Exits 0 when the focus was really taken, 1 when it was not. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <X11/Xlib.h>

static void sleep_ms(long ms)
{
    struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s HOLD_MS\n", argv[0]);
        return 2;
    }
    const long hold_ms = strtol(argv[1], NULL, 10);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "steal_focus: cannot open the display\n");
        return 1;
    }
    Window previous;
    int previous_revert;
    XGetInputFocus(display, &previous, &previous_revert);

    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 320, 200, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, "focus thief");
    XSelectInput(display, window, StructureNotifyMask);
    XMapRaised(display, window);
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);

    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    Window focused;
    int revert;
    XGetInputFocus(display, &focused, &revert);
    sleep_ms(hold_ms);

    XSetInputFocus(display, previous, previous_revert, CurrentTime);
    XDestroyWindow(display, window);
    XSync(display, False);
    XCloseDisplay(display);
    return focused == window ? 0 : 1;
}
