// The screen service over the backend and the renderer it chose: opening,
// presents with their pacing, and the frames read back for tests.
#include "platform/display.h"

#include "platform/input.h"
#include "platform/internal/backend.h"
#include "platform/internal/screen_renderer.h"

// Sits between the program and platformBackend: window and query calls pass straight through,
// while drawing goes to the renderer that openScreen stores here and releaseDisplay drops. A
// present finishes the frame, waits out the backend's pacing, then shows it. While copies are
// enabled, the display state also holds what the read-back calls return. On the desktop,
// readPresentedFrame goes through the backend and comes back into readShownFrame.
OpenScreen currentScreen;

namespace {

// Survives releasePlatform: tests set it around a whole run.
bool rendererForced = false;

struct DisplayState {
    std::int64_t presentedFrames = 0;
    bool keepScreenPasses = false;
    bool screenPassKept = false;
    FrameImage screenPass;  // the screen as the last drawing pass on it left it
    bool frameBeforeShowKept = false;
    FrameImage frameBeforeShow;  // where showing loses the frame: as drawn, just before
};

DisplayState display;

// Dereferences without a check, so callers first test the pointer or screenOpen().
const ScreenRenderer& renderer() { return *currentScreen.renderer; }

}  // namespace

bool screenOpen() { return currentScreen.renderer != nullptr && renderer().drawing(); }

bool queryDesktop(DesktopMode& mode)
{
    mode = {};
    return platformBackend->queryDesktop(mode);
}

bool initScreenService() { return platformBackend->initScreenService(); }

bool openWindow(const char* title, std::int32_t width, std::int32_t height)
{
    return platformBackend->openWindow(title, width, height);
}

bool queryHostWindow(std::uint32_t windowId, DesktopMode& mode)
{
    // A field the backend leaves alone then reads 0, as refreshRate does for a desktop host
    // window.
    mode = {};
    return platformBackend->queryHostWindow(windowId, mode);
}

bool openHostWindow(std::uint32_t windowId) { return platformBackend->openHostWindow(windowId); }

bool hostWindowGone() { return platformBackend->hostWindowGone(); }

bool openScreen(std::int32_t width, std::int32_t height)
{
    if (screenOpen() || width <= 0 || height <= 0) return false;
    // Filled in aside, so a backend failure leaves currentScreen as it was.
    OpenScreen opened;
    if (!platformBackend->openScreen(width, height, opened)) return false;
    opened.width = width;
    opened.height = height;
    currentScreen = opened;
    setMouseBounds(width, height);
    return true;
}

const char* rendererName() { return currentScreen.name; }

void forceRendererScreen(bool forced) { rendererForced = forced; }

bool rendererScreenForced() { return rendererForced; }

bool screenComposed() { return screenOpen() && renderer().composedOnCpu; }

// The desktop backend turns 0 or less into 60, a period of 1000000000 / 60 = 16666666 ns.
void setFrameRateCap(std::int32_t framesPerSecond) { platformBackend->setFrameRateCap(framesPerSecond); }

void clearScreen(Color color)
{
    if (currentScreen.renderer != nullptr) renderer().clear(color);
}

void presentScreen()
{
    if (!screenOpen()) return;
    if (platformBackend->windowUnseen()) {
        renderer().skipFrame();
        // Still paced though nothing is shown, or the caller's loop would run unthrottled while
        // the window is hidden.
        platformBackend->paceFrame();
    } else {
        // Composed before the wait, shown at the deadline.
        renderer().finishFrame();
        platformBackend->paceFrame();
        // Read after finishFrame has completed the picture and before showFrame loses it.
        if (display.keepScreenPasses && renderer().showLosesFrame)
            display.frameBeforeShowKept = renderer().readDrawn(display.frameBeforeShow);
        renderer().showFrame();
    }
    ++display.presentedFrames;
    platformBackend->framePresented();
}

bool readShownFrame(FrameImage& frame)
{
    // Does not check for an open screen; readPresentedFrame does that before the backend calls
    // here.
    if (display.frameBeforeShowKept) {
        frame = display.frameBeforeShow;
        return true;
    }
    return renderer().readShown(frame);
}

bool readPresentedFrame(FrameImage& frame)
{
    if (!screenOpen()) return false;
    return platformBackend->readPresentedFrame(frame);
}

void keepScreenPasses(bool enabled)
{
    display.keepScreenPasses = enabled;
    // Enabling and disabling both drop the old copies, so a read never returns a pass from before
    // the call.
    display.screenPassKept = false;
    display.frameBeforeShowKept = false;
}

bool readLastScreenPass(FrameImage& frame)
{
    if (!display.screenPassKept) return false;
    frame = display.screenPass;
    return true;
}

void screenPassEnded()
{
    if (!display.keepScreenPasses || !screenOpen()) return;
    // A failed read clears the flag, so an earlier pass is not handed out as the latest.
    display.screenPassKept = renderer().readDrawn(display.screenPass);
}

std::int64_t presentedFrameCount() { return display.presentedFrames; }

bool screenLost() { return platformBackend->screenLost(); }

void releaseDisplay()
{
    // The renderer closes while the window it draws into still exists.
    if (currentScreen.renderer != nullptr) renderer().close();
    platformBackend->closeWindow();
    currentScreen = OpenScreen{};
    // Resets the present count and turns copying off; rendererForced stays, being kept outside
    // this struct.
    display = DisplayState{};
}
