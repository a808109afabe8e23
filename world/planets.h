#pragma once
// Fills one orbit slot: kind, size, colour, orbit, speed, name, textured sprite.
#include <cstdint>

// kind 0..8 (PlanetType); slot index - 1 must already be generated.
void generatePlanet(std::int32_t kind, std::int32_t index);

// The painter's style for one planet's texture (NoiseChannel, amplitude
// divisor and frequency multiplier between octaves).
struct PlanetTextureStyle {
    std::int32_t channelMode = 0;
    std::int32_t alphaArg = 0;
    std::int32_t betaArg = 0;
};

// generatePlanet in two halves. The record half re-seeds the noise tables and
// writes every field of the slot (but screenX/screenY), returning the style it
// drew; the sprite half paints sprite slot `index` from the record (never
// called for an EmptyOrbit). Apart, tests can check the record cheaply.
PlanetTextureStyle generatePlanetRecord(std::int32_t kind, std::int32_t index);
void buildPlanetSprite(std::int32_t index, const PlanetTextureStyle& style);

// Side of a planet's square sprite (and texture) for its radius, pixels.
std::int32_t planetSpriteSide(std::int32_t radius);

// Radians per frame of slot 0 from its two draws (0..6 thousandths, 0..10
// ten-thousandths), in 32-bit float steps.
float innermostAngularStep(std::int32_t thousandths, std::int32_t tenThousandths);
