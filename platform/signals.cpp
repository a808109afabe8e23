// Stop signals into a flag: the handler does nothing but store it, which is
// all that is safe inside a signal handler.
#include "platform/signals.h"

#include <SDL_hints.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void catchStopSignals()
{
    // SDL's own handlers would turn SIGTERM and SIGINT into a quit event, and
    // leave SIGHUP ending the process.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : StopSignals) sigaction(signal, &action, nullptr);
}

bool stopSignalled() { return stopRequested != 0; }

void forgetStopSignal() { stopRequested = 0; }
