#include "world/sun.h"

#include <iterator>

#include "app/view_state.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/disc_cut.h"
#include "world/names.h"
#include "world/world.h"

namespace {

constexpr std::int32_t BlueSunVariant = 1;
constexpr Color YellowSun = composeColor(255, 255, 0, 0);
constexpr Color BlueSun = composeColor(0, 0, 255, 0);
constexpr std::int32_t YellowGlowAlpha = 68;
constexpr std::int32_t BlueGlowAlpha = 136;

// size = 2 * (random 0..SizeSpread + SizeBase) + 2: even, 202..282.
constexpr std::int32_t SizeSpread = 40;
constexpr std::int32_t SizeBase = 100;
constexpr std::int32_t RimInset = 10;  // rim circle radius = size / 2 - this

// rotationStep = random 8..15 / 100 degrees per frame.
constexpr std::int32_t SlowestRotationHundredths = 8;
constexpr std::int32_t FastestRotationHundredths = 15;
constexpr double Hundred = 100.0;

// The sun's texture: green from the noise with a per-pixel grain; the
// amplitude and frequency arguments are unused in that variant.
constexpr std::int32_t SunAlphaArg = 1;
constexpr std::int32_t SunBetaArg = 1;
constexpr std::int32_t GrainedNoiseVariant = 1;

// The glow is painted small and shown stretched to the screen height.
constexpr std::int32_t GlowSideDivisor = 4;
constexpr std::int32_t GlowRadiusDivisor = 8;

constexpr Color withAlpha(Color colour, std::int32_t alpha) { return colour + composeColor(0, 0, 0, alpha); }

void paintSunSprite()
{
    if (!createSprite(SunSprite, sun.size, sun.size) || !beginDrawingOnSprite(SunSprite)) return;
    setDrawMode(DrawAllChannels);
    // No re-seeding: the sun shares the tables the last planet left.
    paintNoiseTexture(sun.size / 2, sun.color, GreenFromNoise, SunAlphaArg, SunBetaArg, GrainedNoiseVariant);
    cutPaintedSquareToDisc(sun.size / 2, sun.size / 2 - RimInset);
    endDrawing();
}

void paintGlowSprite(std::int32_t centreAlpha)
{
    const std::int32_t screenHeight = viewState.screenHeight;
    const std::int32_t side = screenHeight / GlowSideDivisor;
    // From H directly, not from the side: for H = 1050 the side is 262, the centre 131.
    const std::int32_t centre = screenHeight / GlowRadiusDivisor;
    if (!createSprite(SunGlowSprite, side, side) || !beginDrawingOnSprite(SunGlowSprite)) return;
    setDrawMode(DrawAllChannels | DrawGradient);
    const GradientStop stops[] = {{0.0, withAlpha(sun.color, centreAlpha)}, {1.0, TransparentBlack}};
    setCircularGradient(centre, centre, centre, stops, static_cast<std::int32_t>(std::size(stops)));
    drawBox(0, 0, side, side);
    endDrawing();
    setSpriteDisplaySize(SunGlowSprite, screenHeight, screenHeight);
}

}  // namespace

void generateSunRecord(std::int32_t variant)
{
    sun.name = generateName(RandomNameLength, NameCapitalFirst);
    sun.size = 2 * (randomUpTo(SizeSpread) + SizeBase) + 2;
    sun.rotationStep =
        static_cast<float>(randomBetween(SlowestRotationHundredths, FastestRotationHundredths) / Hundred);
    sun.color = variant == BlueSunVariant ? BlueSun : YellowSun;
}

void generateSun(std::int32_t variant)
{
    generateSunRecord(variant);
    paintSunSprite();
    paintGlowSprite(variant == BlueSunVariant ? BlueGlowAlpha : YellowGlowAlpha);
}
