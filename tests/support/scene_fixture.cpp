/*
 * Opens a headless screen for drawing tests and sets the global viewState to match it.
 * openSceneScreen comes first, since it selects the backend the other calls draw on and replaces
 * viewState, which would drop a fontsLoaded set earlier. Tests then draw, present and read back,
 * and resetScene clears platform, world and view state.
 */
#include "tests/support/scene_fixture.h"

#include "app/view_state.h"
#include "platform/drawing.h"
#include "platform/fonts.h"
#include "world/world.h"

namespace {

constexpr std::int32_t DesktopDepth = 32;
constexpr std::int32_t DesktopRefreshRate = 60;
constexpr std::int32_t StatusFontPoints = 12;
constexpr std::int32_t InfoTitleFontPoints = 14;

}  // namespace

bool openSceneScreen(std::int32_t width, std::int32_t height, std::int32_t verticalDpi)
{
    HeadlessSetup setup;
    setup.desktop = {width, height, DesktopDepth, DesktopRefreshRate};
    setup.verticalDpi = verticalDpi;
    selectHeadlessBackend(setup);
    DesktopMode mode;
    // The chain stops at the first step that fails and leaves viewState as it was; resetScene
    // still has to release what opened before.
    if (!queryDesktop(mode) || !initScreenService() || !openWindow("scene test", mode.width, mode.height) ||
        !openScreen(mode.width, mode.height))
        return false;
    setSpriteFiltering(true);

    viewState = ViewState{};
    viewState.zoomScale = 1.0;
    viewState.selection = NoSelection;
    viewState.screenWidth = mode.width;
    viewState.screenHeight = mode.height;
    viewState.desktopDepth = mode.depth;
    viewState.desktopRefreshRate = mode.refreshRate;
    return true;
}

bool loadSceneFonts()
{
    // If the status font fails, the title font is not tried.
    const bool loaded = loadFont(StatusFont, "Arial", StatusFontPoints, true) &&
                        loadFont(InfoTitleFont, "Arial", InfoTitleFontPoints, true);
    viewState.fontsLoaded = loaded ? 1 : 0;
    return loaded;
}

void fillSprite(SpriteSlot slot, std::int32_t width, std::int32_t height, Color color)
{
    createSprite(slot, width, height);
    if (!beginDrawingOnSprite(slot)) return;
    setDrawMode(DrawAllChannels);
    setFrontColor(color);
    drawBox(0, 0, width, height);
    endDrawing();
}

void clearSceneScreen()
{
    clearScreen(0);
}

FrameImage presentSceneFrame()
{
    presentScreen();
    FrameImage frame;
    readPresentedFrame(frame);
    return frame;
}

void resetScene()
{
    releasePlatform();
    resetWorld();
    viewState = ViewState{};
}
