#include <map>
#include <new>

#include "platform/drawing.h"
#include "platform/internal/backend.h"
#include "platform/internal/sprite_store.h"

namespace {

// Slots are sparse (0..19, 1000, 5000, 10000...). A map keeps each record at a
// fixed address for its whole life, so a drawing pass can hold on to its target
// while the slot is replaced in place.
std::map<SpriteSlot, Sprite> spriteTable;

// Set once a sprite could not be created for want of memory; stays set.
bool creationFailed = false;

// Puts a fresh record with `image` into `slot`, releasing the texture of the
// sprite it replaces. The revision keeps advancing so the renderer re-uploads.
void storeSprite(SpriteSlot slot, SpriteImage image)
{
    Sprite& record = spriteTable[slot];
    releaseSpriteTexture(record);
    const std::uint64_t nextRevision = record.revision + 1;
    record = Sprite{};
    record.displayed = {image.width, image.height};
    record.image = std::move(image);
    record.revision = nextRevision;
}

}  // namespace

Sprite* findSprite(SpriteSlot slot)
{
    const auto found = spriteTable.find(slot);
    return found == spriteTable.end() ? nullptr : &found->second;
}

// Allocation failures end here: the table reports them by result and by
// spriteCreationFailed, and the slot keeps what it held.
bool createSprite(SpriteSlot slot, std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1) return false;
    const std::int64_t pixels = std::int64_t{width} * height;
    SpriteImage image;
    image.width = width;
    image.height = height;
    try {
        if (platformBackend->spriteMemoryRefuses(pixels)) throw std::bad_alloc();
        image.pixels.assign(static_cast<std::size_t>(pixels), TransparentBlack);
        storeSprite(slot, std::move(image));
    } catch (const std::bad_alloc&) {
        creationFailed = true;
        return false;
    }
    return true;
}

bool copySprite(SpriteSlot from, SpriteSlot to)
{
    const Sprite* source = findSprite(from);
    if (source == nullptr) return false;
    if (from == to) return true;
    try {
        if (platformBackend->spriteMemoryRefuses(std::int64_t{source->image.width} * source->image.height)) throw std::bad_alloc();
        SpriteImage copy = source->image;
        storeSprite(to, std::move(copy));
    } catch (const std::bad_alloc&) {
        creationFailed = true;
        return false;
    }
    return true;
}

bool spriteCreationFailed() { return creationFailed; }

bool spriteExists(SpriteSlot slot) { return findSprite(slot) != nullptr; }

const SpriteImage* spriteImage(SpriteSlot slot)
{
    const Sprite* sprite = findSprite(slot);
    return sprite == nullptr ? nullptr : &sprite->image;
}

void markSpriteChanged(SpriteSlot slot)
{
    if (Sprite* sprite = findSprite(slot)) ++sprite->revision;
}

void setSpriteDisplaySize(SpriteSlot slot, std::int32_t width, std::int32_t height)
{
    if (Sprite* sprite = findSprite(slot)) sprite->displayed = {width, height};
}

DisplayedSize spriteDisplaySize(SpriteSlot slot)
{
    const Sprite* sprite = findSprite(slot);
    return sprite == nullptr ? DisplayedSize{} : sprite->displayed;
}

void rotateSprite(SpriteSlot slot, double degrees)
{
    if (Sprite* sprite = findSprite(slot)) sprite->rotationDegrees += degrees;
}

double spriteRotation(SpriteSlot slot)
{
    const Sprite* sprite = findSprite(slot);
    return sprite == nullptr ? 0.0 : sprite->rotationDegrees;
}

bool spritesOverlap(SpriteSlot a, std::int32_t ax, std::int32_t ay, SpriteSlot b, std::int32_t bx, std::int32_t by)
{
    const Sprite* first = findSprite(a);
    const Sprite* second = findSprite(b);
    if (first == nullptr || second == nullptr) return false;
    // 64-bit edges: a position near the int32 limit plus a size must not wrap.
    const std::int64_t firstRight = std::int64_t{ax} + first->displayed.width;
    const std::int64_t firstBottom = std::int64_t{ay} + first->displayed.height;
    const std::int64_t secondRight = std::int64_t{bx} + second->displayed.width;
    const std::int64_t secondBottom = std::int64_t{by} + second->displayed.height;
    return ax < secondRight && bx < firstRight && ay < secondBottom && by < firstBottom;
}

void releaseSprites()
{
    // A pass must not outlive its target.
    endDrawing();
    for (auto& entry : spriteTable) releaseSpriteTexture(entry.second);
    spriteTable.clear();
    creationFailed = false;
}
