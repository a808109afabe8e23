#include "app/progress_bar.h"

#include "app/view_state.h"
#include "platform/display.h"
#include "platform/drawing.h"

namespace {

// An 800 x 40 outline centred on the screen around a 792 x 32 fill area,
// with a black margin of 3 pixels between them.
constexpr std::int32_t OutlineHalfWidth = 400;
constexpr std::int32_t OutlineHalfHeight = 20;
constexpr std::int32_t FillInset = 4;
constexpr std::int32_t FillWidth = 2 * (OutlineHalfWidth - FillInset);
constexpr std::int32_t FillHeight = 2 * (OutlineHalfHeight - FillInset);

constexpr Color BarColor = 0x00FFFFFF;  // white; the screen keeps its own alpha

}  // namespace

void drawProgressBar(std::int32_t step, std::int32_t total)
{
    const std::int32_t centreX = viewState.screenWidth / 2;
    const std::int32_t centreY = viewState.screenHeight / 2;

    clearScreen(TransparentBlack);
    beginDrawingOnScreen();
    // Whole segments only, so the last step jumps to the full width.
    const std::int32_t segmentWidth = FillWidth / total;
    setFrontColor(BarColor);

    setDrawMode(DrawOutline);
    drawBox(centreX - OutlineHalfWidth, centreY - OutlineHalfHeight, 2 * OutlineHalfWidth, 2 * OutlineHalfHeight);

    setDrawMode(DrawDefault);
    const std::int32_t fillLength = step == total ? FillWidth : step * segmentWidth;
    drawBox(centreX - OutlineHalfWidth + FillInset, centreY - OutlineHalfHeight + FillInset, fillLength, FillHeight);

    endDrawing();
    presentScreen();
}
