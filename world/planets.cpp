#include "world/planets.h"

#include <string_view>

#include "imagery/noise.h"
#include "imagery/painter.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "world/disc_cut.h"
#include "world/names.h"
#include "world/world.h"

namespace {

struct IntRange {
    std::int32_t low = 0;
    std::int32_t high = 0;
};

std::int32_t drawIn(IntRange range) { return randomBetween(range.low, range.high); }

// What each kind draws from and how its texture is painted. A channel-mode
// range with equal ends is a fixed mode and draws nothing.
struct PlanetKindTraits {
    std::string_view label;
    IntRange radius;  // pixels at zoom 1
    IntRange red;
    IntRange green;
    IntRange blue;
    IntRange channelMode;
    std::int32_t alphaArg;
    std::int32_t betaArg;
};

constexpr IntRange FixedMode(NoiseChannel mode) { return {mode, mode}; }
constexpr IntRange GreenOrBlue{GreenFromNoise, BlueFromNoise};

constexpr PlanetKindTraits PlanetKinds[] = {
    {"earth-like", {5, 20}, {0, 50}, {50, 205}, {50, 100}, FixedMode(BlueFromNoise), 1, 6},
    {"water planet", {7, 27}, {0, 30}, {0, 50}, {50, 150}, FixedMode(BlueFromNoise), 1, 6},
    {"ice planet", {7, 27}, {140, 180}, {140, 180}, {140, 180}, FixedMode(RedFromNoise), 1, 6},
    {"gas giant", {30, 50}, {10, 210}, {10, 210}, {10, 210}, FixedMode(BlueFromNoise), 1, 1},
    {"lava planet", {6, 18}, {200, 210}, {0, 20}, {0, 20}, FixedMode(GreenFromNoise), 1, 6},
    {"desert planet", {6, 16}, {240, 250}, {200, 220}, {120, 130}, GreenOrBlue, 2, 6},
    {"rock planet", {6, 24}, {0, 5}, {100, 110}, {100, 110}, FixedMode(RedFromNoise), 2, 6},
    {"acid planet", {10, 20}, {100, 105}, {50, 100}, {10, 20}, GreenOrBlue, 2, 6},
    // An empty slot only sizes the gap to the next one.
    {"", {10, 30}, {}, {}, {}, {}, 0, 0},
};
static_assert(sizeof(PlanetKinds) / sizeof(PlanetKinds[0]) == EmptyOrbit + 1);

// Orbit chain, pixels at zoom 1.
constexpr std::int32_t InnermostOrbitBase = 140;
constexpr std::int32_t InnermostOrbitSpread = 20;
constexpr IntRange PreviousRadiusGapFactor{2, 3};
constexpr std::int32_t ExtraGapSpread = 100;
constexpr std::int32_t OwnRadiusGapFactor = 2;

// Speed chain, radians per frame, as 32-bit float constants.
constexpr std::int32_t ThousandthsSpread = 6;
constexpr std::int32_t TenThousandthsSpread = 10;
constexpr float Thousand = 1000.0f;
constexpr float TenThousand = 10000.0f;
constexpr float SlowestInnermostStep = 0.005f;
constexpr float OutwardSlowdown = 1.4f;

constexpr IntRange PhaseSteps{1, 10000};  // initial angle in angular steps

// The sprite holds the planet at four times its radius with a margin.
constexpr std::int32_t SpritePixelsPerRadius = 8;
constexpr std::int32_t SpriteMargin = 8;
constexpr std::int32_t RimInset = 8;  // rim circle radius = side / 2 - this
constexpr std::int32_t NoNoiseVariant = 0;

}  // namespace

float innermostAngularStep(std::int32_t thousandths, std::int32_t tenThousandths)
{
    // Each quotient and sum is worked in double and stored as a float.
    const auto coarse = static_cast<float>(thousandths / static_cast<double>(Thousand));
    const auto fine = static_cast<float>(tenThousandths / static_cast<double>(TenThousand));
    const auto sum = static_cast<float>(static_cast<double>(coarse) + static_cast<double>(fine));
    return static_cast<float>(static_cast<double>(sum) + static_cast<double>(SlowestInnermostStep));
}

PlanetTextureStyle generatePlanetRecord(std::int32_t kind, std::int32_t index)
{
    // Every slot, empty ones too, re-seeds so each texture has its own noise.
    initNoiseTables();

    const PlanetKindTraits& traits = PlanetKinds[kind];
    const bool empty = kind == EmptyOrbit;
    Planet& planet = planets[static_cast<std::size_t>(index)];
    planet.kind = static_cast<PlanetType>(kind);
    planet.kindLabel = traits.label;
    planet.radius = static_cast<std::int16_t>(drawIn(traits.radius));

    PlanetTextureStyle style;
    planet.color = 0;
    if (!empty) {
        // Separate statements: the channels are drawn red, green, blue.
        const std::int32_t red = drawIn(traits.red);
        const std::int32_t green = drawIn(traits.green);
        const std::int32_t blue = drawIn(traits.blue);
        planet.color = composeColor(red, green, blue, 0);
        style.channelMode = traits.channelMode.low;
        if (traits.channelMode.low != traits.channelMode.high) style.channelMode = drawIn(traits.channelMode);
        style.alphaArg = traits.alphaArg;
        style.betaArg = traits.betaArg;
    }

    if (index == 0) {
        planet.orbitRadius = randomUpTo(InnermostOrbitSpread) + OwnRadiusGapFactor * planet.radius + InnermostOrbitBase;
        const std::int32_t thousandths = randomUpTo(ThousandthsSpread);
        const std::int32_t tenThousandths = randomUpTo(TenThousandthsSpread);
        planet.angularStep = innermostAngularStep(thousandths, tenThousandths);
    } else {
        // The slot inside counts even when it is empty.
        const Planet& inner = planets[static_cast<std::size_t>(index) - 1];
        const std::int32_t gapFactor = drawIn(PreviousRadiusGapFactor);
        const std::int32_t extraGap = randomUpTo(ExtraGapSpread);
        planet.orbitRadius =
            inner.orbitRadius + inner.radius * gapFactor + OwnRadiusGapFactor * planet.radius + extraGap;
        planet.angularStep = static_cast<float>(inner.angularStep / static_cast<double>(OutwardSlowdown));
    }

    planet.name.clear();
    planet.angle = 0.0f;
    if (empty) return style;
    planet.name = generateName(RandomNameLength, NameCapitalFirst);
    planet.angle = static_cast<float>(static_cast<double>(planet.angularStep) * drawIn(PhaseSteps));
    return style;
}

std::int32_t planetSpriteSide(std::int32_t radius) { return SpritePixelsPerRadius * radius + SpriteMargin; }

void buildPlanetSprite(std::int32_t index, const PlanetTextureStyle& style)
{
    const Planet& planet = planets[static_cast<std::size_t>(index)];
    const std::int32_t side = planetSpriteSide(planet.radius);
    if (!createSprite(index, side, side) || !beginDrawingOnSprite(index)) return;
    setDrawMode(DrawAllChannels);
    paintNoiseTexture(side / 2, planet.color, style.channelMode, style.alphaArg, style.betaArg, NoNoiseVariant);
    cutPaintedSquareToDisc(side / 2, side / 2 - RimInset);
    endDrawing();
}

void generatePlanet(std::int32_t kind, std::int32_t index)
{
    const PlanetTextureStyle style = generatePlanetRecord(kind, index);
    if (kind != EmptyOrbit) buildPlanetSprite(index, style);
}
