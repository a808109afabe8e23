#pragma once
// Inside the platform only: the sprite records behind sprites.h, shared by the
// CPU side (images, sizes, drawing) and the renderer side (textures, display).
#include <cstdint>

#include "platform/sprites.h"

struct Sprite {
    SpriteImage image;
    DisplayedSize displayed;
    double rotationDegrees = 0.0;
    std::uint64_t revision = 1;          // bumped whenever the image changes
    std::uint64_t uploadedRevision = 0;  // revision the texture holds
    void* texture = nullptr;             // renderer texture, owned by the renderer side
    void* composed = nullptr;            // the compositor's planes of the image, owned by it
};

// The record in `slot`, or null when the slot is empty.
Sprite* findSprite(SpriteSlot slot);

// Renderer side: frees a sprite's texture and the compositor's copy (no-op for
// null). Called whenever a sprite is replaced or released.
void releaseSpriteTexture(Sprite& sprite);
