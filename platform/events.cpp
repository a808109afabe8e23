// SDL's one event queue, on both backends, and the window events taken from it.
#include <array>

#include "platform/internal/backend.h"
#include "platform/internal/event_queue.h"

namespace {

// Window events in arrival order; `count` of them from the front are waiting.
struct WindowEventQueue {
    std::array<WindowEvent, WindowEventQueueCapacity> events{};
    std::int32_t count = 0;
};

WindowEventQueue windowEvents;

void removeQueuedEvent(std::int32_t index)
{
    for (std::int32_t i = index; i + 1 < windowEvents.count; ++i) windowEvents.events[i] = windowEvents.events[i + 1];
    --windowEvents.count;
}

// Events are drained in batches so that a busy mouse never costs one pump per event.
constexpr int DrainBatchSize = 64;

void routeEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        queueWindowEvent(WindowEvent::CloseRequest);
        break;
    case SDL_WINDOWEVENT:
        platformBackend->followWindowEvent(event);
        queueWindowEvent(event.window.event == SDL_WINDOWEVENT_CLOSE ? WindowEvent::CloseRequest : WindowEvent::Other);
        break;
    case SDL_SYSWMEVENT:
        platformBackend->followWindowEvent(event);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        takeInputEvent(event);
        break;
    default:
        // Keys are read from SDL's keyboard state; everything else is of no use here.
        break;
    }
}

}  // namespace

void drainPendingEvents()
{
    if (!platformBackend->eventsRunning()) return;
    SDL_PumpEvents();
    SDL_Event batch[DrainBatchSize];
    for (;;) {
        const int taken = SDL_PeepEvents(batch, DrainBatchSize, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (taken <= 0) break;
        for (int i = 0; i < taken; ++i) routeEvent(batch[i]);
    }
}

void queueWindowEvent(WindowEvent event)
{
    if (windowEvents.count == WindowEventQueueCapacity) {
        std::int32_t oldestOther = 0;
        while (oldestOther < windowEvents.count && windowEvents.events[oldestOther] == WindowEvent::CloseRequest)
            ++oldestOther;
        // A queue full of close requests needs no more of anything.
        if (oldestOther == windowEvents.count) return;
        removeQueuedEvent(oldestOther);
    }
    windowEvents.events[windowEvents.count++] = event;
}

std::int32_t queuedWindowEventCount() { return windowEvents.count; }

WindowEvent takeWindowEvent()
{
    drainPendingEvents();
    if (windowEvents.count == 0) return WindowEvent::None;
    const WindowEvent event = windowEvents.events[0];
    removeQueuedEvent(0);
    return event;
}

void queueCloseRequest() { platformBackend->queueCloseRequest(); }

bool postSyntheticEvent(SyntheticEvent kind, std::int32_t deltaX, std::int32_t deltaY)
{
    if (!platformBackend->eventsRunning()) return false;
    SDL_Event event{};
    switch (kind) {
    case SyntheticEvent::MouseMotion:
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = deltaX;
        event.motion.yrel = deltaY;
        break;
    case SyntheticEvent::MouseWheel:
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = deltaY;
        event.wheel.preciseY = static_cast<float>(deltaY);
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    case SyntheticEvent::WindowExposed:
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_EXPOSED;
        break;
    case SyntheticEvent::WindowClose:
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    case SyntheticEvent::Quit:
        event.type = SDL_QUIT;
        break;
    }
    return SDL_PushEvent(&event) == 1;
}

void forgetWindowEvents() { windowEvents = WindowEventQueue{}; }
