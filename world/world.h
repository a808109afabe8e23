#pragma once
// The records of the generated planetary system and the sprite numbering.
// Plain global tables, filled once at start-up by the generators.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/sprites.h"

enum PlanetType : std::int8_t {
    EarthLike = 0,
    WaterPlanet = 1,
    IcePlanet = 2,
    GasGiant = 3,
    LavaPlanet = 4,
    DesertPlanet = 5,
    RockPlanet = 6,
    AcidPlanet = 7,
    EmptyOrbit = 8,  // a slot without a planet: skipped by every consumer
};

// One orbit slot.
struct Planet {
    std::int32_t orbitRadius = 0;  // pixels at zoom 1, sun centre to planet centre
    float screenX = 0.0f;          // left edge of this frame's displayed square
    float screenY = 0.0f;          // top edge of that square
    std::int16_t radius = 0;       // pixels at zoom 1
    Color color = 0;               // base colour, alpha byte 0
    float angularStep = 0.0f;      // radians per frame
    float angle = 0.0f;            // radians
    PlanetType kind = EarthLike;
    std::string name;
    std::string kindLabel;
};

struct Sun {
    std::int32_t size = 0;       // side of the square sun sprite, even, 202..282
    Color color = 0;             // yellow or blue, alpha byte 0
    std::string name;
    float rotationStep = 0.0f;   // degrees per frame
};

struct BackgroundStar {
    std::int32_t x = 0;  // 0..screenWidth inclusive
    std::int32_t y = 0;  // 0..screenHeight inclusive
    Color color = 0;     // grey, alpha byte 0
};

constexpr std::int32_t MaxPlanets = 20;
constexpr std::int32_t DefaultLastPlanetIndex = 14;

// Highest indexes of the planet and star tables, fixed at start-up.
extern std::int32_t lastPlanetIndex;
extern std::int32_t lastStarIndex;

extern std::vector<Planet> planets;
extern Sun sun;
extern std::vector<BackgroundStar> backgroundStars;

// Sprite slots: planet i uses slot i (0..19).
constexpr SpriteSlot SunSprite = 1000;
constexpr SpriteSlot SunGlowSprite = 1001;
constexpr SpriteSlot HazeSprite = 5000;
constexpr SpriteSlot CursorSprite = 10000;
constexpr SpriteSlot HighlightSprite = 10001;
constexpr SpriteSlot InfoPictureSprite = 10002;

// Sizes and zero-fills the tables (planets: lastPlanet + 1, stars: lastStar + 1).
void allocateWorldTables(std::int32_t lastPlanet, std::int32_t lastStar);

// Empties every table and the sun record (between test scenarios).
void resetWorld();
