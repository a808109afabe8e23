// What the screen shows: screen passes (points, boxes, texts) and sprites,
// drawn by the renderer the backend chose (currentScreen). Texts are set by
// SDL_ttf here and kept as the renderer keeps them.
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/internal/font_slots.h"
#include "platform/internal/screen_renderer.h"
#include "platform/internal/sprite_store.h"

namespace {

// Checks each request, then forwards it to the current renderer. Texts go through a small cache:
// screenDrawText looks one up, renders it on a miss, stamps it as used and draws its image.
// Sprites are found by slot and handed over as records. Cached images belong to the renderer that
// made them, so releaseScreenTexts has to run while that renderer is still open.
constexpr Color RgbMask = 0x00FFFFFFu;
constexpr Uint8 Opaque = 255;

// Texts set into the renderer's images, most recently used kept, so a frame
// whose texts did not change renders no glyphs.
constexpr std::size_t TextCacheCapacity = 64;

struct CachedText {
    std::int32_t fontSlot = 0;
    Color color = 0;  // red, green, blue only
    std::string text;
    void* image = nullptr;  // the renderer's
    int width = 0;
    int height = 0;
    // A value of useClock, which counts text draws rather than time.
    std::uint64_t lastUse = 0;
};

struct ScreenState {
    std::vector<CachedText> texts;
    std::uint64_t useClock = 0;
    std::int64_t textRenders = 0;
    bool bilinear = false;
};

ScreenState screen;

// Dereferences without a check: callers first make sure of a renderer, or hold a cached image,
// which only a renderer can have made.
const ScreenRenderer& renderer() { return *currentScreen.renderer; }

void dropText(std::size_t index)
{
    if (screen.texts[index].image != nullptr) renderer().freeText(screen.texts[index].image);
    // The last entry fills the gap, so nothing else shifts, but order is lost and pointers to
    // entries may no longer fit.
    screen.texts[index] = std::move(screen.texts.back());
    screen.texts.pop_back();
}

CachedText* findText(std::int32_t fontSlot, std::string_view text, Color color)
{
    for (CachedText& entry : screen.texts)
        if (entry.fontSlot == fontSlot && entry.color == color && entry.text == text) return &entry;
    return nullptr;
}

CachedText* renderText(std::int32_t fontSlot, std::string_view text, Color color)
{
    TTF_Font* font = fontInSlot(fontSlot);
    if (font == nullptr) return nullptr;
    // A string_view need not end in a null character, which SDL_ttf requires.
    const std::string terminated(text);
    const SDL_Color ink{static_cast<Uint8>(redOf(color)), static_cast<Uint8>(greenOf(color)),
                        static_cast<Uint8>(blueOf(color)), Opaque};
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, terminated.c_str(), ink);
    if (glyphs == nullptr) return nullptr;
    ++screen.textRenders;
    void* image = renderer().makeText(glyphs);
    const int width = glyphs->w;
    const int height = glyphs->h;
    SDL_FreeSurface(glyphs);
    if (image == nullptr) return nullptr;

    // Room is made only once the new image exists, so a failed rendering costs no cached text.
    // With last uses 7, 3 and 9, the entry at index 1 goes.
    if (screen.texts.size() == TextCacheCapacity) {
        std::size_t leastRecent = 0;
        for (std::size_t i = 1; i < screen.texts.size(); ++i)
            if (screen.texts[i].lastUse < screen.texts[leastRecent].lastUse) leastRecent = i;
        dropText(leastRecent);
    }
    // The use stamp of 0 is replaced by screenDrawText at once, before another eviction could
    // compare it.
    screen.texts.push_back(CachedText{fontSlot, color, terminated, image, width, height, 0});
    return &screen.texts.back();
}

}  // namespace

bool screenAvailable() { return screenOpen(); }
std::int32_t screenPixelWidth() { return currentScreen.width; }
std::int32_t screenPixelHeight() { return currentScreen.height; }

void screenDrawPoints(const ScreenPoint* points, std::int32_t count, Color color)
{
    if (count > 0 && screenOpen()) renderer().drawPoints(points, count, color);
}

void screenFillRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color)
{
    if (width > 0 && height > 0 && screenOpen()) renderer().fillRect(left, top, width, height, color);
}

void screenDrawText(std::int32_t x, std::int32_t y, std::string_view text, std::int32_t fontSlot, Color color)
{
    if (!screenOpen() || text.empty()) return;
    // Alpha is dropped from the key, so 0x80102030 and 0xFF102030 share one entry.
    const Color ink = color & RgbMask;
    CachedText* entry = findText(fontSlot, text, ink);
    if (entry == nullptr) entry = renderText(fontSlot, text, ink);
    if (entry == nullptr) return;
    entry->lastUse = ++screen.useClock;
    renderer().drawText(entry->image, x, y, entry->width, entry->height);
}

void forgetTextsOfFont(std::int32_t slot)
{
    // Going backwards, the entry dropText moves into place i has already been checked, so none is
    // missed. An empty cache ends the loop at once.
    for (std::size_t i = screen.texts.size(); i-- > 0;)
        if (screen.texts[i].fontSlot == slot) dropText(i);
}

std::int64_t textRenderCount() { return screen.textRenders; }
std::int64_t textureUploadCount() { return currentScreen.renderer != nullptr ? renderer().imageUploads() : 0; }

void releaseSpriteTexture(Sprite& sprite)
{
    // Sprites can be released with no screen open, when there is no renderer to ask. Clearing the
    // fields makes the next display start with a new texture and upload.
    if (currentScreen.renderer != nullptr) renderer().forgetSprite(sprite);
    sprite.texture = nullptr;
    sprite.uploadedRevision = 0;
}

void setSpriteFiltering(bool bilinear)
{
    // What is already shown takes the new mode at its next display.
    screen.bilinear = bilinear;
    if (currentScreen.renderer != nullptr) renderer().setFiltering(bilinear);
}

bool bilinearSpriteFiltering() { return screen.bilinear; }

void displaySprite(SpriteSlot slot, std::int32_t x, std::int32_t y)
{
    if (!screenOpen()) return;
    if (Sprite* sprite = findSprite(slot)) renderer().displaySprite(*sprite, x, y);
}

void displaySpriteOnCorners(SpriteSlot slot, const Corner corners[4])
{
    if (!screenOpen()) return;
    if (Sprite* sprite = findSprite(slot)) renderer().displaySpriteOnCorners(*sprite, corners);
}

void releaseScreenTexts()
{
    // With an empty cache the renderer is never touched, so this also works when no screen was
    // opened.
    for (CachedText& entry : screen.texts)
        if (entry.image != nullptr) renderer().freeText(entry.image);
    // Resets the counters and returns sprite filtering to nearest as well.
    screen = ScreenState{};
}
