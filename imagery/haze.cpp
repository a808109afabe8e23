#include "imagery/haze.h"

#include "app/view_state.h"
#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/sprites.h"
#include "world/world.h"

namespace {

// The grey variant: amplitude divisor drawn per pixel, frequency doubling.
constexpr std::int32_t HazeNoiseVariant = 2;

}  // namespace

void generateHaze()
{
    initNoiseTables();
    // Half the screen height, magnified back to the screen when shown.
    const std::int32_t spriteSide = viewState.screenHeight / 2;
    if (!createSprite(HazeSprite, spriteSide, spriteSide)) return;
    if (!beginDrawingOnSprite(HazeSprite)) return;
    setDrawMode(DrawAllChannels);
    paintNoiseTexture(spriteSide / 2, TransparentBlack, GreyHaze, 0, 0, HazeNoiseVariant);
    endDrawing();
    setSpriteDisplaySize(HazeSprite, viewState.screenWidth, viewState.screenHeight);
}
