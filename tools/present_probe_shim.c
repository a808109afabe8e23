/* Preloaded into the real program by the probes in tools/; notes every present
 * (SDL_RenderPresent, a window-surface update, or a frame sent by MIT-SHM). Two uses, chosen by the
 * environment of the probe run:
 *
 *   STARTUP_PROBE_PRESENTS=N STARTUP_PROBE_OUT=FILE   (startup_probe.sh)
 *       after N presents writes their times, milliseconds from the moment the
 *       program was loaded (from its exec when STARTUP_PROBE_EXEC_US gives the
 *       exec's wall-clock time in microseconds, as bash's $EPOCHREALTIME), one
 *       a line, then a line "peak KB THREADS" (peak resident memory and threads
 *       by then, from /proc/self/status), to FILE and ends the program;
 *   FRAME_PROBE_OUT=FILE                              (frame_intervals.py)
 *       appends a line to FILE as things happen, CLOCK_MONOTONIC nanoseconds:
 *         P <time> <process cpu>     a present; cpu = CLOCK_PROCESS_CPUTIME_ID,
 *                                    all threads of the process, nanoseconds
 *         K <time> <minus> <equals>  a keyboard snapshot taken by the program,
 *                                    with the two zoom keys as it saw them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { MaxPresents = 64 };
/* SDL's scancodes (USB usage ids) of the two zoom keys. */
enum { ScancodeMinus = 45, ScancodeEquals = 46 };

static double loadedMs;
static double presentMs[MaxPresents];
static int presents;
static int streamFd = -1;

static int64_t clockNs(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static double nowMs(void) { return clockNs(CLOCK_MONOTONIC) / 1e6; }

__attribute__((constructor)) static void noteLoad(void)
{
    loadedMs = nowMs();
    const char* exec = getenv("STARTUP_PROBE_EXEC_US");
    if (exec != NULL) {
        const double sinceExecMs = clockNs(CLOCK_REALTIME) / 1e6 - atof(exec) / 1000.0;
        if (sinceExecMs > 0) loadedMs -= sinceExecMs;
    }
    const char* stream = getenv("FRAME_PROBE_OUT");
    if (stream != NULL) streamFd = open(stream, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* One write a line, so a reader never sees half of one. */
static void streamLine(const char* line, int length)
{
    if (streamFd >= 0 && length > 0) (void)!write(streamFd, line, (size_t)length);
}

/* The number after "Field:" in /proc/self/status, 0 when missing. */
static long statusField(const char* field)
{
    FILE* status = fopen("/proc/self/status", "r");
    char line[256];
    long value = 0;
    const size_t length = strlen(field);
    while (status != NULL && fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, field, length) == 0 && line[length] == ':') value = atol(line + length + 1);
    if (status != NULL) fclose(status);
    return value;
}

/* Notes one present made at sentNs; in the start-up mode, after the wanted count writes the times and ends. */
static void notePresentAt(int64_t sentNs)
{
    if (streamFd >= 0) {
        char line[80];
        const int length = snprintf(line, sizeof line, "P %lld %lld\n", (long long)sentNs,
                                    (long long)clockNs(CLOCK_PROCESS_CPUTIME_ID));
        streamLine(line, length);
    }
    if (presents < MaxPresents) presentMs[presents++] = nowMs() - loadedMs;

    const char* wanted = getenv("STARTUP_PROBE_PRESENTS");
    if (wanted == NULL || presents < atoi(wanted)) return;
    const char* path = getenv("STARTUP_PROBE_OUT");
    FILE* out = path != NULL ? fopen(path, "w") : stdout;
    if (out == NULL) _exit(2);
    for (int i = 0; i < presents; ++i) fprintf(out, "%.3f\n", presentMs[i]);
    fprintf(out, "peak %ld %ld\n", statusField("VmHWM"), statusField("Threads"));
    fclose(out);
    _exit(0);
}

static void notePresent(void) { notePresentAt(clockNs(CLOCK_MONOTONIC)); }

/* A frame reaches the screen through the renderer or, where the program
 * composes on the CPU, through the window's surface. */
void SDL_RenderPresent(void* renderer)
{
    static void (*present)(void*);
    if (present == NULL) present = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    present(renderer);
    notePresent();
}

int SDL_UpdateWindowSurface(void* window)
{
    static int (*update)(void*);
    if (update == NULL) update = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = update(window);
    notePresent();
    return result;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count)
{
    static int (*update)(void*, const void*, int);
    if (update == NULL) update = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int result = update(window, rects, count);
    notePresent();
    return result;
}

/* Where the program sends composed frames through MIT-SHM itself, a frame is
 * the XShmPutImage calls for its strips of rows, sent without waiting, then
 * one XFlush of that connection: the flush is the present, stamped as it is
 * called (the server it wakes may run on this core before the call returns,
 * copying the frame). In the start-up mode the shim first waits for the
 * server to have copied it, as SDL's window surface does, so the time is when
 * the frame is on the screen. */
static void* shmDisplay;

int XShmPutImage(void* display, unsigned long drawable, void* gc, void* image, int srcX, int srcY, int dstX, int dstY,
                 unsigned width, unsigned height, int sendEvent)
{
    static int (*put)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
    if (put == NULL)
        put = (int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int))dlsym(RTLD_NEXT,
                                                                                                         "XShmPutImage");
    shmDisplay = display;
    return put(display, drawable, gc, image, srcX, srcY, dstX, dstY, width, height, sendEvent);
}

int XFlush(void* display)
{
    static int (*flush)(void*);
    static int (*sync)(void*, int);
    if (flush == NULL) flush = (int (*)(void*))dlsym(RTLD_NEXT, "XFlush");
    const int64_t sentNs = clockNs(CLOCK_MONOTONIC);
    const int result = flush(display);
    if (display != NULL && display == shmDisplay) {
        if (getenv("STARTUP_PROBE_PRESENTS") != NULL) {
            if (sync == NULL) sync = (int (*)(void*, int))dlsym(RTLD_NEXT, "XSync");
            sync(display, 0);
            notePresent();
        } else {
            notePresentAt(sentNs);
        }
    }
    return result;
}

/* The program reads the keyboard once a frame; what it sees of the zoom keys
 * gives the frames in which a zoom key acted. */
const uint8_t* SDL_GetKeyboardState(int* count)
{
    static const uint8_t* (*keyboardState)(int*);
    if (keyboardState == NULL) keyboardState = (const uint8_t* (*)(int*))dlsym(RTLD_NEXT, "SDL_GetKeyboardState");
    int stateCount = 0;
    const uint8_t* state = keyboardState(&stateCount);
    if (count != NULL) *count = stateCount;
    if (streamFd >= 0 && state != NULL && stateCount > ScancodeEquals) {
        char line[64];
        const int length = snprintf(line, sizeof line, "K %lld %d %d\n", (long long)clockNs(CLOCK_MONOTONIC),
                                    state[ScancodeMinus] != 0, state[ScancodeEquals] != 0);
        streamLine(line, length);
    }
    return state;
}
