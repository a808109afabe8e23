/* Preloaded into the real program by startup_probe.sh: notes the time of
 * every present (SDL_RenderPresent or a window-surface update) from the moment the program was loaded, and after
 * STARTUP_PROBE_PRESENTS presents writes them (milliseconds, one a line) to
 * STARTUP_PROBE_OUT, then a line "peak KB THREADS" (peak resident memory and
 * threads at that moment, from /proc/self/status), and ends the program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { MaxPresents = 64 };

static double loadedMs;
static double presentMs[MaxPresents];
static int presents;

static double nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

/* The times count from the exec when STARTUP_PROBE_EXEC_US gives its wall-clock
 * time in microseconds (bash's $EPOCHREALTIME), else from the load of this shim. */
__attribute__((constructor)) static void noteLoad(void)
{
    loadedMs = nowMs();
    const char* exec = getenv("STARTUP_PROBE_EXEC_US");
    if (exec == NULL) return;
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    const double sinceExecMs = wall.tv_sec * 1000.0 + wall.tv_nsec / 1e6 - atof(exec) / 1000.0;
    if (sinceExecMs > 0) loadedMs -= sinceExecMs;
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

/* Notes one present; after the wanted count writes the times and ends. */
static void notePresent(void)
{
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
