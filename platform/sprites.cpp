// Placeholder so the tree links; replaced by the real implementation.
#include "platform/internal/sprite_store.h"

Sprite* findSprite(SpriteSlot) { return nullptr; }
bool createSprite(SpriteSlot, std::int32_t, std::int32_t) { return false; }
bool copySprite(SpriteSlot, SpriteSlot) { return false; }
bool spriteExists(SpriteSlot) { return false; }
const SpriteImage* spriteImage(SpriteSlot) { return nullptr; }
void markSpriteChanged(SpriteSlot) {}
void setSpriteDisplaySize(SpriteSlot, std::int32_t, std::int32_t) {}
DisplayedSize spriteDisplaySize(SpriteSlot) { return {}; }
void rotateSprite(SpriteSlot, double) {}
double spriteRotation(SpriteSlot) { return 0.0; }
bool spritesOverlap(SpriteSlot, std::int32_t, std::int32_t, SpriteSlot, std::int32_t, std::int32_t) { return false; }
void releaseSprites() {}
