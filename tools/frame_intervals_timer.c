/* The host's own share of the present intervals, for frame_intervals.py.
 *
 *   frame_intervals_timer SECONDS OUT
 *
 * Sleeps to a deadline every 1/60 s, as the program paces its presents (one
 * clock_nanosleep to the deadline itself), and writes a line "P WAKE_NS 0"
 * for each wake-up, CLOCK_MONOTONIC: the records the present shim writes.
 * The intervals between them are what any program paced this way gets from
 * these cores and their scheduler (on a virtual machine, a halted virtual
 * processor can wake milliseconds late), with nothing drawn.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { FramesPerSecond = 60 };
static const int64_t NsPerSecond = 1000000000;

static int64_t monotonicNs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * NsPerSecond + now.tv_nsec;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: frame_intervals_timer SECONDS OUT\n");
        return 2;
    }
    const int frames = atoi(argv[1]) * FramesPerSecond;
    FILE* out = fopen(argv[2], "w");
    if (out == NULL || frames <= 0) return 1;
    int64_t* wakes = malloc(sizeof *wakes * (size_t)frames);
    if (wakes == NULL) return 1;
    const int64_t period = NsPerSecond / FramesPerSecond;
    int64_t deadline = monotonicNs();
    for (int i = 0; i < frames; ++i) {
        deadline += period;
        const struct timespec wake = {(time_t)(deadline / NsPerSecond), (long)(deadline % NsPerSecond)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, NULL) != 0) {
        }
        wakes[i] = monotonicNs();
    }
    for (int i = 0; i < frames; ++i) fprintf(out, "P %lld 0\n", (long long)wakes[i]);
    return fclose(out) == 0 ? 0 : 1;
}
