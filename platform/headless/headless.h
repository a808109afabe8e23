#pragma once
// Inside the platform (and its tests): the pretend machine of the headless
// backend, which serves from selectHeadlessBackend to the next releasePlatform.
#include <SDL.h>

#include "platform/display.h"
#include "platform/input.h"

struct HeadlessMachine {
    HeadlessSetup setup;           // what the machine pretends to be; tests may change it on the way
    bool eventsStarted = false;    // SDL's event queue, no video
    SDL_Surface* screenSurface = nullptr;  // the screen's pixels: XRGB8888 composed, ABGR8888 rendered
    bool hostWindowOpened = false;
    ScriptedInput scripted;
    std::int32_t clockMs = 0;
    std::int32_t clockMsPerFrame = 0;
    FrameImage presentedFrame;  // the last presented frame, exact
    PresentObserver observer = nullptr;
    void* observerContext = nullptr;
};

extern HeadlessMachine headlessMachine;
