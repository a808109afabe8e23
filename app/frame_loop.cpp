#include "app/frame_loop.h"

#include "app/screensaver.h"
#include "app/startup.h"
#include "app/view_state.h"
#include "imagery/shimmer.h"
#include "platform/display.h"
#include "platform/drawing.h"
#include "platform/input.h"
#include "platform/sprites.h"
#include "scene/motion.h"
#include "scene/rings.h"
#include "scene/selection.h"
#include "scene/status.h"
#include "world/starfield.h"
#include "world/world.h"

namespace {

void applyZoomKeys()
{
    if (keyHeld(ScanMinus)) {
        viewState.zoomScale -= KeyZoomStep;
        viewState.zoomChanged = 1;
    } else if (keyHeld(ScanEquals)) {
        viewState.zoomChanged = 1;
        viewState.zoomScale += KeyZoomStep;
    }
}

// Adds the wheel, clamps once and resizes what follows the scale, only in
// frames in which the scale changed.
void rescale(std::int32_t wheelNotches)
{
    if (wheelNotches == 0 && viewState.zoomChanged == 0) return;
    viewState.zoomChanged = 0;
    viewState.zoomScale += wheelNotches / WheelZoomDivisor;
    if (viewState.zoomScale < MinZoomScale) viewState.zoomScale = MinZoomScale;
    if (viewState.zoomScale > MaxZoomScale) viewState.zoomScale = MaxZoomScale;

    const std::int32_t sunSide = nearestInteger(sun.size * viewState.zoomScale);
    setSpriteDisplaySize(SunSprite, sunSide, sunSide);
    const std::int32_t glowSide = nearestInteger(viewState.screenHeight * viewState.zoomScale);
    setSpriteDisplaySize(SunGlowSprite, glowSide, glowSide);
    if (viewState.selection == SunSelected) setSpriteDisplaySize(HighlightSprite, sunSide, sunSide);
}

// A click acts once, when the button is seen up after having been seen down.
void handleClick(bool leftButtonDown)
{
    if (leftButtonDown) {
        viewState.leftButtonHeld = 1;
    } else if (viewState.leftButtonHeld != 0) {
        viewState.leftButtonHeld = 0;
        selectAt(viewState.mouseX - CursorHalfSize, viewState.mouseY - CursorHalfSize);
    }
}

void drawScreenLayers()
{
    beginDrawingOnScreen();
    drawStarfield();
    drawOrbitRings();
    // Nobody reads texts in a screensaver's window.
    if (!drawingInHostWindow()) drawStatusAndInfo();
    endDrawing();
}

void displaySpriteLayers()
{
    displaySprite(HazeSprite, 0, 0);

    const SpritePosition glow = centredSpritePosition(viewState.screenHeight / 2);
    displaySprite(SunGlowSprite, glow.x, glow.y);

    const SpritePosition sunAt = centredSpritePosition(sun.size / 2);
    displaySprite(SunSprite, sunAt.x, sunAt.y);

    updateAndDrawPlanets();

    if (viewState.selection == SunSelected) displaySprite(HighlightSprite, sunAt.x, sunAt.y);
    if (viewState.selection >= 0) displaySprite(InfoPictureSprite, 0, viewState.screenHeight - InfoPictureSide);
    if (!drawingInHostWindow())
        displaySprite(CursorSprite, viewState.mouseX - CursorHalfSize, viewState.mouseY - CursorHalfSize);
}

}  // namespace

SpritePosition centredSpritePosition(std::int32_t halfSide)
{
    const double scaledHalf = halfSide * viewState.zoomScale;
    return {nearestInteger(viewState.screenWidth / 2 - scaledHalf), nearestInteger(viewState.screenHeight / 2 - scaledHalf)};
}

FrameOutcome runFrame()
{
    clearScreen(TransparentBlack);
    // A screensaver daemon owns keyboard and mouse: nothing is read from them,
    // so no key, wheel or click acts and the pointer is left alone.
    if (!drawingInHostWindow()) {
        readKeyboard();
        examineMouse();
    }
    const MouseReading& mouse = mouseReading();
    viewState.mouseX = mouse.x;
    viewState.mouseY = mouse.y;

    // The sun shimmers in every second frame only.
    if (viewState.shimmerPhase != 0) {
        viewState.shimmerPhase = 0;
        applySunShimmer();
    } else {
        viewState.shimmerPhase = 1;
    }
    rotateSprite(SunSprite, sun.rotationStep);

    if (keyReleased(ScanO)) viewState.orbitRingsShown = viewState.orbitRingsShown == 0 ? 1 : 0;
    applyZoomKeys();
    rescale(mouse.wheel);
    handleClick(mouse.leftButton);

    drawScreenLayers();
    displaySpriteLayers();
    presentScreen();

    // Nothing can be seen or asked of a display that went away.
    if (screenLost()) return {true, 1};
    if (hostAskedToStop()) return {true, 0};
    // A close request is taken before Escape is looked at.
    if (checkCloseRequest()) return {true, 0};
    if (keyHeld(ScanEscape)) return {true, 0};
    return {false, 0};
}

void runFrameLoop()
{
    FrameOutcome outcome;
    do {
        outcome = runFrame();
    } while (!outcome.ended);
    endProgram(outcome.exitCode);
}

bool checkCloseRequest() { return takeWindowEvent() == WindowEvent::CloseRequest; }
