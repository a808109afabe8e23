// What the renderer draws: screen passes (points, boxes, texts) and sprites.
#include <cmath>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/compositor/compositor.h"
#include "platform/internal/screen_target.h"
#include "platform/internal/sdl_backend.h"
#include "platform/internal/sprite_store.h"

namespace {

constexpr double FullTurnDegrees = 360.0;
constexpr Color RgbMask = 0x00FFFFFFu;

// Texts set into textures, most recently used kept, so a frame whose texts did
// not change renders no glyphs.
constexpr std::size_t TextCacheCapacity = 64;

// An entry holds either a texture or composed glyphs, the other handle being null. It has no
// destructor, so freeText must run before an entry is discarded.
struct CachedText {
    std::int32_t fontSlot = 0;
    Color color = 0;  // red, green, blue only
    std::string text;
    SDL_Texture* texture = nullptr;       // renderer screens
    ComposedGlyphs* glyphs = nullptr;    // composed screens
    int width = 0;
    int height = 0;
    std::uint64_t lastUse = 0;
};

struct ScreenState {
    // In no particular order, since dropText fills gaps from the end. Pointers into it go stale
    // when an entry is added or dropped.
    std::vector<CachedText> texts;
    // Goes up by one per text drawn; the entry with the smallest stamp is the one evicted.
    std::uint64_t useClock = 0;
    std::int64_t textRenders = 0;
    std::int64_t textureUploads = 0;
    bool bilinear = false;
};

ScreenState screen;

SDL_ScaleMode spriteScaleMode() { return screen.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest; }

// Blending is off, so points and boxes overwrite what is beneath them whatever their alpha.
void setPlainDrawColor(Color color)
{
    SDL_SetRenderDrawBlendMode(backend.renderer, SDL_BLENDMODE_NONE);
    setRendererColor(color);
}

void freeText(CachedText& entry)
{
    if (entry.texture != nullptr) SDL_DestroyTexture(entry.texture);
    freeComposedGlyphs(entry.glyphs);
    entry.texture = nullptr;
    entry.glyphs = nullptr;
}

void dropText(std::size_t index)
{
    freeText(screen.texts[index]);
    // The last entry fills the gap, so nothing else shifts. If index is itself the last, the entry
    // is moved onto itself and popped, its handles already null.
    screen.texts[index] = std::move(screen.texts.back());
    screen.texts.pop_back();
}

CachedText* findText(std::int32_t fontSlot, std::string_view text, Color color)
{
    for (CachedText& entry : screen.texts)
        if (entry.fontSlot == fontSlot && entry.color == color && entry.text == text) return &entry;
    return nullptr;
}

// Adds a text to the cache and returns its entry, or null when the font, the glyphs or the texture
// cannot be had. Failures are not cached, so the next draw of that text tries again.
CachedText* renderText(std::int32_t fontSlot, std::string_view text, Color color)
{
    TTF_Font* font = fontInSlot(fontSlot);
    if (font == nullptr) return nullptr;
    // A string_view need not end in a zero byte, which SDL_ttf's C string interface relies on.
    const std::string terminated(text);
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, terminated.c_str(), opaqueSdlColor(color));
    if (glyphs == nullptr) return nullptr;
    ++screen.textRenders;
    SDL_Texture* texture = nullptr;
    ComposedGlyphs* composed = nullptr;
    if (compositorActive())
        composed = SDL_LockSurface(glyphs) == 0 ? makeComposedGlyphs(glyphs->pixels, glyphs->pitch, glyphs->w, glyphs->h)
                                                : nullptr;
    else
        texture = SDL_CreateTextureFromSurface(backend.renderer, glyphs);
    // The size has to be read before the surface is freed.
    const int width = glyphs->w;
    const int height = glyphs->h;
    SDL_FreeSurface(glyphs);
    if (texture == nullptr && composed == nullptr) return nullptr;
    if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);

    // Eviction waits until the new text exists, so a failed render costs no cached entry. Dropping
    // before adding keeps the list within its capacity.
    if (screen.texts.size() == TextCacheCapacity) {
        std::size_t leastRecent = 0;
        for (std::size_t i = 1; i < screen.texts.size(); ++i)
            if (screen.texts[i].lastUse < screen.texts[leastRecent].lastUse) leastRecent = i;
        dropText(leastRecent);
    }
    // The zero stamp is replaced by screenDrawText as soon as it gets the entry back.
    screen.texts.push_back(CachedText{fontSlot, color, terminated, texture, composed, width, height, 0});
    return &screen.texts.back();
}

// The sprite's texture holding its current image, created or re-uploaded as needed.
SDL_Texture* currentTexture(Sprite& sprite)
{
    if (sprite.texture == nullptr) {
        SDL_Texture* texture = SDL_CreateTexture(backend.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                                 sprite.image.width, sprite.image.height);
        if (texture == nullptr) return nullptr;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        sprite.texture = texture;
        // A new texture has no image yet. Zero here differs from any nonzero revision, so the
        // check below uploads the pixels.
        sprite.uploadedRevision = 0;
    }
    auto* texture = static_cast<SDL_Texture*>(sprite.texture);
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    // Compared at each display because setSpriteFiltering changes the flag without visiting
    // existing textures.
    if (SDL_GetTextureScaleMode(texture, &mode) == 0 && mode != spriteScaleMode())
        SDL_SetTextureScaleMode(texture, spriteScaleMode());
    // Changes merely advance the revision, so several between two displays cost one upload: at
    // revision 5 with 3 uploaded, the image is sent once and both become 5.
    if (sprite.uploadedRevision != sprite.revision) {
        SDL_UpdateTexture(texture, nullptr, sprite.image.pixels.data(), sprite.image.width * BytesPerPixel);
        sprite.uploadedRevision = sprite.revision;
        ++screen.textureUploads;
    }
    return texture;
}

SDL_Texture* displayableTexture(SpriteSlot slot)
{
    // Composed screens draw sprites without SDL textures, so none is created for them.
    if (backend.renderer == nullptr || compositorActive()) return nullptr;
    Sprite* sprite = findSprite(slot);
    if (sprite == nullptr || sprite->image.width <= 0 || sprite->image.height <= 0) return nullptr;
    return currentTexture(*sprite);
}

}  // namespace

bool screenAvailable() { return backend.renderer != nullptr || compositorActive(); }
std::int32_t screenPixelWidth() { return backend.screenWidth; }
std::int32_t screenPixelHeight() { return backend.screenHeight; }

void screenDrawPoints(const ScreenPoint* points, std::int32_t count, Color color)
{
    // screenDrawPoints hands the caller's array to SDL uncopied through a cast, which needs
    // matching layouts.
    static_assert(sizeof(ScreenPoint) == sizeof(SDL_Point) && sizeof(ScreenPoint::x) == sizeof(SDL_Point::x),
                  "ScreenPoint must share SDL_Point's layout");
    if (count <= 0) return;
    if (compositorActive()) {
        composePoints(points, count, color);
        return;
    }
    if (backend.renderer == nullptr) return;
    setPlainDrawColor(color);
    SDL_RenderDrawPoints(backend.renderer, reinterpret_cast<const SDL_Point*>(points), count);
}

void screenFillRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color)
{
    if (width <= 0 || height <= 0) return;
    if (compositorActive()) {
        composeFilledBox(left, top, width, height, color);
        return;
    }
    if (backend.renderer == nullptr) return;
    setPlainDrawColor(color);
    const SDL_Rect box{left, top, width, height};
    SDL_RenderFillRect(backend.renderer, &box);
}

void screenDrawText(std::int32_t x, std::int32_t y, std::string_view text, std::int32_t fontSlot, Color color)
{
    if (!screenAvailable() || text.empty()) return;
    // Alpha is removed before the lookup, so 0x80112233 and 0xFF112233 both become 0x00112233 and
    // share one entry.
    const Color ink = color & RgbMask;
    CachedText* entry = findText(fontSlot, text, ink);
    if (entry == nullptr) entry = renderText(fontSlot, text, ink);
    if (entry == nullptr) return;
    entry->lastUse = ++screen.useClock;
    if (entry->glyphs != nullptr) {
        composeGlyphs(x, y, entry->glyphs);
        return;
    }
    // Texts are drawn at the size they were rendered, so they are not scaled.
    const SDL_Rect destination{x, y, entry->width, entry->height};
    SDL_RenderCopy(backend.renderer, entry->texture, nullptr, &destination);
}

void forgetTextsOfFont(std::int32_t slot)
{
    // Runs backwards because dropText moves the last entry into the gap. With entries 0 to 3,
    // dropping 1 brings in the former 3, which has already been checked.
    for (std::size_t i = screen.texts.size(); i-- > 0;)
        if (screen.texts[i].fontSlot == slot) dropText(i);
}

std::int64_t textRenderCount() { return screen.textRenders; }
std::int64_t textureUploadCount() { return screen.textureUploads + composedSpriteRefreshCount(); }

// Must run before a sprite record is overwritten or erased, as storeSprite and releaseSprites do,
// or its texture would leak. Without a renderer the handle is just cleared, since SDL destroys a
// renderer's textures along with it.
void releaseSpriteTexture(Sprite& sprite)
{
    if (sprite.texture != nullptr && backend.renderer != nullptr)
        SDL_DestroyTexture(static_cast<SDL_Texture*>(sprite.texture));
    forgetComposedSprite(sprite);
    sprite.texture = nullptr;
    sprite.uploadedRevision = 0;
}

void setSpriteFiltering(bool bilinear)
{
    // Textures that already exist take the new mode at their next display.
    screen.bilinear = bilinear;
    // The compositor is told separately; prepareComposedWindow passes the flag again after
    // restarting it.
    setComposedFiltering(bilinear);
}

bool bilinearSpriteFiltering() { return screen.bilinear; }

void displaySprite(SpriteSlot slot, std::int32_t x, std::int32_t y)
{
    if (compositorActive()) {
        if (Sprite* sprite = findSprite(slot)) composeSprite(*sprite, x, y);
        return;
    }
    SDL_Texture* texture = displayableTexture(slot);
    if (texture == nullptr) return;
    // Safe to dereference: displayableTexture returned a texture, so the slot holds a sprite.
    const Sprite& sprite = *findSprite(slot);
    const SDL_Rect destination{x, y, sprite.displayed.width, sprite.displayed.height};
    // rotateSprite adds up turns without limit. The remainder makes 450 into 90, and 720 into 0,
    // which takes the plain copy below.
    const double turnDegrees = std::fmod(sprite.rotationDegrees, FullTurnDegrees);
    if (turnDegrees == 0.0)
        SDL_RenderCopy(backend.renderer, texture, nullptr, &destination);
    else
        SDL_RenderCopyEx(backend.renderer, texture, nullptr, &destination, turnDegrees, nullptr, SDL_FLIP_NONE);
}

// Corners run in the order top left, top right, bottom right, bottom left of the image. The
// sprite's display size and rotation play no part here.
void displaySpriteOnCorners(SpriteSlot slot, const Corner corners[4])
{
    if (compositorActive()) {
        if (Sprite* sprite = findSprite(slot)) composeSpriteOnCorners(*sprite, corners);
        return;
    }
    SDL_Texture* texture = displayableTexture(slot);
    if (texture == nullptr) return;
    if (uprightRectangle(corners)) {  // SDL_RenderCopyF draws it with filtering
        // Corners (10,20), (50,20), (50,80), (10,80) give a box at (10,20), 40 wide and 60 high.
        const SDL_FRect destination{corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[3].y - corners[0].y};
        SDL_RenderCopyF(backend.renderer, texture, nullptr, &destination);
        return;
    }
    // Vertex colours multiply the texture's, so opaque white leaves the image unchanged.
    constexpr SDL_Color White{255, 255, 255, 255};
    const SDL_Vertex vertices[4] = {
        {{corners[0].x, corners[0].y}, White, {0.0f, 0.0f}},
        {{corners[1].x, corners[1].y}, White, {1.0f, 0.0f}},
        {{corners[2].x, corners[2].y}, White, {1.0f, 1.0f}},
        {{corners[3].x, corners[3].y}, White, {0.0f, 1.0f}},
    };
    // The two triangles share the diagonal from corner 0 to corner 2.
    constexpr int TwoTriangles[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(backend.renderer, texture, vertices, 4, TwoTriangles, 6);
}

void releaseScreenTexts()
{
    // Call while the renderer still exists, as its destruction would already have freed these
    // textures. The reset that follows also zeroes both counters and returns the filtering flag to
    // nearest.
    for (CachedText& entry : screen.texts) freeText(entry);
    screen = ScreenState{};
}
