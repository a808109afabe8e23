// The headless backend: a pretend machine (HeadlessSetup) with a scripted
// clock and scripted input, whose screen is composed (or, forced, rendered by
// SDL's software renderer) into memory, every presented frame kept.
#include "platform/headless/headless.h"

#include "platform/clock.h"
#include "platform/compositor/composed_screen.h"
#include "platform/internal/backend.h"
#include "platform/internal/screen_renderer.h"
#include "platform/renderer/sdl_renderer_screen.h"

HeadlessMachine headlessMachine;

// The operations of the pretend machine (named apart from the services they serve).
namespace pretend {

// The clock starts far from 0 and runs as on a 60 Hz desktop.
constexpr std::int32_t ScriptedClockStartMs = 100000;
constexpr std::int32_t ScriptedClockStepMs = 16;

HeadlessMachine freshMachine()
{
    HeadlessMachine machine;
    machine.clockMs = ScriptedClockStartMs;
    machine.clockMsPerFrame = ScriptedClockStepMs;
    return machine;
}

const HeadlessSetup& setup() { return headlessMachine.setup; }

bool queryDesktop(DesktopMode& mode)
{
    mode = setup().desktop;
    return true;
}

bool initScreenService() { return !setup().screenFails; }

bool openWindow(const char*, std::int32_t, std::int32_t) { return true; }

bool hostWindowGiven() { return setup().hostWindow.width > 0 && setup().hostWindow.height > 0; }

bool queryHostWindow(std::uint32_t windowId, DesktopMode& mode)
{
    mode = setup().hostWindow;
    mode.refreshRate = 0;
    return windowId != 0 && hostWindowGiven();
}

bool openHostWindow(std::uint32_t)
{
    if (headlessMachine.hostWindowOpened) return false;
    headlessMachine.hostWindowOpened = hostWindowGiven();
    return headlessMachine.hostWindowOpened;
}

bool hostWindowGone()
{
    const std::int64_t goneAfter = setup().hostWindowGoneAfterPresents;
    return headlessMachine.hostWindowOpened && goneAfter > 0 && presentedFrameCount() >= goneAfter;
}

// Composed, as on the machines whose GL would run on the CPU, unless a test
// forces SDL's renderer (its software one: there is no GPU here).
bool openScreen(std::int32_t width, std::int32_t height, OpenScreen& screen)
{
    const bool rendered = rendererScreenForced();
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32,
                                                          rendered ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_RGB888);
    if (surface == nullptr) return false;
    const bool opened = rendered ? openRendererOnSurface(surface, screen)
                                 : openComposedScreenOnPixels(surface->pixels, surface->pitch, width, height, screen);
    if (!opened) {
        SDL_FreeSurface(surface);
        return false;
    }
    headlessMachine.screenSurface = surface;
    return true;
}

// Frames are never paced here: a test runs as fast as it can.
void setFrameRateCap(std::int32_t) {}
void paceFrame() {}
bool windowUnseen() { return false; }

void framePresented()
{
    HeadlessMachine& machine = headlessMachine;
    readShownFrame(machine.presentedFrame);
    if (machine.observer != nullptr) machine.observer(machine.presentedFrame, machine.observerContext);
    machine.clockMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(machine.clockMs) +
                                                static_cast<std::uint32_t>(machine.clockMsPerFrame));
}

bool readPresentedFrame(FrameImage& frame)
{
    if (presentedFrameCount() == 0) return false;
    frame = headlessMachine.presentedFrame;
    return true;
}

bool screenLost()
{
    const std::int64_t lostAfter = setup().screenLostAfterPresents;
    return lostAfter > 0 && presentedFrameCount() >= lostAfter;
}

void queueCloseRequest() { queueWindowEvent(WindowEvent::CloseRequest); }

void closeWindow()
{
    if (headlessMachine.screenSurface != nullptr) SDL_FreeSurface(headlessMachine.screenSurface);
    headlessMachine.screenSurface = nullptr;
    headlessMachine.hostWindowOpened = false;
}

bool eventsRunning() { return headlessMachine.eventsStarted; }

// No window manager: no window changes to follow.
void followWindowEvent(const SDL_Event&) {}

bool initKeyboard() { return !setup().keyboardFails; }
bool initMouse() { return !setup().mouseFails; }
bool windowInFront() { return headlessMachine.scripted.foreground; }
void readKeys(KeyStates& keys) { keys = headlessMachine.scripted.keys; }

void feedMouse(MouseAccumulation& pending)
{
    ScriptedInput& scripted = headlessMachine.scripted;
    pending.motionX += scripted.moveX;
    pending.motionY += scripted.moveY;
    pending.wheelNotches += scripted.wheel;
    pending.buttonDown = scripted.leftButton;
    scripted.moveX = 0;
    scripted.moveY = 0;
    scripted.wheel = 0.0;
}

// No pointer to hide or confine.
void setRelativeMouse(bool) {}

std::int32_t readClockMs() { return headlessMachine.clockMs; }

FontDpi fontDpi()
{
    const std::int32_t dpi = setup().verticalDpi > 0 ? setup().verticalDpi : FallbackDpi;
    return {dpi, dpi};
}

bool fontsAvailable() { return setup().fontsAvailable; }

// A sprite of more pixels than the setup allows fails as if memory ran out.
bool spriteMemoryRefuses(std::int64_t pixels)
{
    const std::int64_t limit = setup().maxSpritePixels;
    return limit > 0 && pixels > limit;
}

void release()
{
    if (headlessMachine.eventsStarted) SDL_Quit();
    headlessMachine = freshMachine();
}

}  // namespace pretend

const Backend HeadlessBackend = {
    .queryDesktop = pretend::queryDesktop,
    .initScreenService = pretend::initScreenService,
    .openWindow = pretend::openWindow,
    .queryHostWindow = pretend::queryHostWindow,
    .openHostWindow = pretend::openHostWindow,
    .hostWindowGone = pretend::hostWindowGone,
    .openScreen = pretend::openScreen,
    .setFrameRateCap = pretend::setFrameRateCap,
    .paceFrame = pretend::paceFrame,
    .windowUnseen = pretend::windowUnseen,
    .framePresented = pretend::framePresented,
    .readPresentedFrame = pretend::readPresentedFrame,
    .screenLost = pretend::screenLost,
    .queueCloseRequest = pretend::queueCloseRequest,
    .closeWindow = pretend::closeWindow,
    .eventsRunning = pretend::eventsRunning,
    .followWindowEvent = pretend::followWindowEvent,
    .initKeyboard = pretend::initKeyboard,
    .initMouse = pretend::initMouse,
    .windowInFront = pretend::windowInFront,
    .readKeys = pretend::readKeys,
    .feedMouse = pretend::feedMouse,
    .setRelativeMouse = pretend::setRelativeMouse,
    .readClockMs = pretend::readClockMs,
    .fontDpi = pretend::fontDpi,
    .fontsAvailable = pretend::fontsAvailable,
    .spriteMemoryRefuses = pretend::spriteMemoryRefuses,
    .release = pretend::release,
};

void selectHeadlessBackend(const HeadlessSetup& chosen)
{
    releasePlatform();
    platformBackend = &HeadlessBackend;
    headlessMachine = pretend::freshMachine();
    headlessMachine.setup = chosen;
    // Only SDL's event queue: the headless screen needs no video at all.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    headlessMachine.eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

void setScriptedClock(std::int32_t ms, std::int32_t msPerFrame)
{
    headlessMachine.clockMs = ms;
    headlessMachine.clockMsPerFrame = msPerFrame;
}

void scriptInput(const ScriptedInput& input) { headlessMachine.scripted = input; }

void setPresentObserver(PresentObserver observer, void* context)
{
    headlessMachine.observer = observer;
    headlessMachine.observerContext = context;
}
