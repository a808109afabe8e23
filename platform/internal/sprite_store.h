#pragma once
// Inside the platform only: the sprite records behind sprites.h, shared by the
// CPU side (images, sizes, drawing) and the renderer side (textures, display).
#include <cstdint>
#include <vector>

#include "platform/sprites.h"

// What the compositor keeps of a sprite's image beside the image itself (which
// its mapped blend reads as it is): a premultiplied copy, blue low, for pixman,
// made when first needed and refreshed when the revision moves on. Kept in the
// record so that a sprite first shown in a running frame allocates nothing.
struct ComposedCopy {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t revision = 0;  // 0: nothing known of the image yet
    std::uint64_t premultipliedRevision = 0;
    std::vector<std::uint32_t> premultiplied;
    void* premultipliedImage = nullptr;  // pixman image over `premultiplied`
    // Filtering the premultiplied pixels gives what filtering the straight ones
    // would, closely enough (a smooth or evenly translucent image), so pixman's
    // scaling paths may show it.
    bool filtersPremultiplied = false;
    std::uint64_t filteringRevision = 0;  // the revision `filtersPremultiplied` was found for
    // Red, green and blue equal in all texels but a few: the backdrop holds
    // it at 4 bytes a pixel (the few coloured ones aside).
    bool mostlyGrey = false;
    std::uint64_t greyRevision = 0;  // the revision `mostlyGrey` was found for
    // How the colour channels stand to each other (see ColourShape), for
    // the sprite over the backdrop.
    std::int8_t colourSameAs[3] = {0, 1, 2};
    std::uint64_t shapeRevision = 0;  // the revision `colourSameAs` was found for
    // Texels from the image's centre within which every one that is not wholly
    // transparent lies, with a texel to spare for filtering; negative when none.
    double contentRadius = -1.0;
};

struct Sprite {
    SpriteImage image;
    DisplayedSize displayed;
    double rotationDegrees = 0.0;
    std::uint64_t revision = 1;          // bumped whenever the image changes
    std::uint64_t uploadedRevision = 0;  // revision the texture holds
    void* texture = nullptr;             // renderer texture, owned by the renderer side
    ComposedCopy composed;
};

// The record in `slot`, or null when the slot is empty.
Sprite* findSprite(SpriteSlot slot);

// Renderer side: frees a sprite's texture and the compositor's copy (no-op for
// null). Called whenever a sprite is replaced or released.
void releaseSpriteTexture(Sprite& sprite);
