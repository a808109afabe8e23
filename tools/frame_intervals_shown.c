/* Notes when the X server has drawn into a window, for frame_intervals.py.
 *
 *   frame_intervals_shown WINDOW FILE
 *
 * Watches WINDOW's damage as another client of the server sees it (the
 * DAMAGE extension, every rectangle reported) and appends to FILE, one line
 * per notification, the CLOCK_MONOTONIC nanoseconds at which it arrived.
 * The server reports a rectangle once it has drawn it (the copy out of a
 * shared-memory image or an XPutImage done), so the last notification of a
 * present is when its frame is on the server's screen. Runs until killed. */
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: frame_intervals_shown WINDOW FILE\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    FILE* out = fopen(argv[2], "w");
    int eventBase = 0;
    int errorBase = 0;
    if (display == NULL || out == NULL || !XDamageQueryExtension(display, &eventBase, &errorBase)) return 1;
    XDamageCreate(display, (Window)strtoul(argv[1], NULL, 0), XDamageReportRawRectangles);
    XFlush(display);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != eventBase + XDamageNotify) continue;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000 + now.tv_nsec);
        fflush(out);
    }
}
