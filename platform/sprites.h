#pragma once
// The numbered sprite table. Each sprite's image lives in CPU memory (Color
// layout) with exact pixel semantics; the screen only displays it, uploading a
// texture when the image changed since the last display.
#include <cstdint>
#include <vector>

#include "platform/color.h"

using SpriteSlot = std::int32_t;

struct SpriteImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<Color> pixels;  // row-major, width x height
    Color at(std::int32_t x, std::int32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Creates (or replaces) the sprite in `slot`: width x height, alpha channel,
// every pixel transparent black (0,0,0,0); displayed size = pixel size, no rotation.
bool createSprite(SpriteSlot slot, std::int32_t width, std::int32_t height);

// Replaces `to` with a copy of the image of `from` (displayed size = pixel size).
bool copySprite(SpriteSlot from, SpriteSlot to);

bool spriteExists(SpriteSlot slot);

// A sprite could not be created or copied (out of memory) since the sprites
// were last released: the sprite service is not usable.
bool spriteCreationFailed();

// Read access to a sprite's pixels; null when the slot is empty.
const SpriteImage* spriteImage(SpriteSlot slot);

// Marks the image as changed so the next display uploads it (drawing.h does this).
void markSpriteChanged(SpriteSlot slot);

struct DisplayedSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
void setSpriteDisplaySize(SpriteSlot slot, std::int32_t width, std::int32_t height);
DisplayedSize spriteDisplaySize(SpriteSlot slot);

// Adds `degrees` (clockwise on screen, about the centre) to the sprite's rotation.
void rotateSprite(SpriteSlot slot, double degrees);
double spriteRotation(SpriteSlot slot);

// Bilinear (true) or nearest (false) filtering for sprites shown scaled or turned.
void setSpriteFiltering(bool bilinear);

// Shows the sprite at its displayed size and rotation with its top-left at (x, y),
// blended by alpha: colour x a + background x (1 - a).
void displaySprite(SpriteSlot slot, std::int32_t x, std::int32_t y);

// Shows the whole image mapped onto four corners: top-left, top-right,
// bottom-right, bottom-left, in screen pixels with fractions kept.
struct Corner {
    float x = 0.0f;
    float y = 0.0f;
};
void displaySpriteOnCorners(SpriteSlot slot, const Corner corners[4]);

// Half-open boxes of the displayed sizes at the given top-left positions overlap
// (touching is no overlap). False when either slot is empty.
bool spritesOverlap(SpriteSlot a, std::int32_t ax, std::int32_t ay, SpriteSlot b, std::int32_t bx, std::int32_t by);

// Releases every sprite (and its texture).
void releaseSprites();

// Texture uploads of sprite images since the backend was selected, or on a
// composed screen copies into the compositor (tests: an unchanged sprite is
// uploaded once however often it is shown).
std::int64_t textureUploadCount();
