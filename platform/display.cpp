// The screen service over the backend and the renderer it chose: opening,
// presents with their pacing, and the frames read back for tests.
#include "platform/display.h"

#include <cstring>

#include "platform/input.h"
#include "platform/internal/backend.h"
#include "platform/internal/screen_renderer.h"

OpenScreen currentScreen;

namespace {

constexpr Color AlphaMask = 0xFF000000u;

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

const ScreenRenderer& renderer() { return *currentScreen.renderer; }

}  // namespace

bool screenOpen() { return currentScreen.renderer != nullptr && renderer().drawing(); }

void copyBlueLowRows(const void* pixels, int pitchBytes, std::int32_t width, std::int32_t height, FrameImage& frame)
{
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::size_t>(y) * pitchBytes);
        Color* out = frame.pixels.data() + static_cast<std::size_t>(y) * width;
        // Blue low on the surface, red low in Color; the screen is opaque.
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            out[x] = AlphaMask | (pixel & 0x0000FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu);
        }
    }
}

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
    mode = {};
    return platformBackend->queryHostWindow(windowId, mode);
}

bool openHostWindow(std::uint32_t windowId) { return platformBackend->openHostWindow(windowId); }

bool hostWindowGone() { return platformBackend->hostWindowGone(); }

bool openScreen(std::int32_t width, std::int32_t height)
{
    if (screenOpen() || width <= 0 || height <= 0) return false;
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
        platformBackend->paceFrame();
    } else {
        // Composed before the wait, shown at the deadline.
        renderer().finishFrame();
        platformBackend->paceFrame();
        if (display.keepScreenPasses && renderer().showLosesFrame)
            display.frameBeforeShowKept = renderer().readDrawn(display.frameBeforeShow);
        renderer().showFrame();
    }
    ++display.presentedFrames;
    platformBackend->framePresented();
}

bool readShownFrame(FrameImage& frame)
{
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
    display.screenPassKept = renderer().readDrawn(display.screenPass);
}

std::int64_t presentedFrameCount() { return display.presentedFrames; }

bool screenLost() { return platformBackend->screenLost(); }

void releaseDisplay()
{
    if (currentScreen.renderer != nullptr) renderer().close();
    platformBackend->closeWindow();
    currentScreen = OpenScreen{};
    display = DisplayState{};
}
