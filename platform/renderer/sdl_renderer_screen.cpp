// The screen drawn by SDL's renderer: screen passes, texts and sprites as
// textures, presents, and reading the screen back.
#include "platform/renderer/sdl_renderer_screen.h"

#include <cmath>

#include "platform/compositor/compositor.h"
#include "platform/internal/sprite_store.h"

namespace {

// Fills in the operations of a ScreenRenderer over a single SDL_Renderer kept in file-wide state.
// An open function creates that renderer and passes it to takeRenderer, which points the caller's
// OpenScreen at the operation record; later calls arrive through the record. Sprites get textures
// lazily, uploaded again when their revision moves on, while a text's texture is made once and
// drawn until freed. The drawing operations use the renderer unchecked, so they need a successful
// opening, and textures must be freed before close, because destroying the renderer destroys its
// textures too.
constexpr Uint32 AcceleratedFlags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC;
constexpr Uint32 SoftwareFlags = SDL_RENDERER_SOFTWARE;
constexpr double FullTurnDegrees = 360.0;
constexpr Uint8 Opaque = 255;
constexpr Color AlphaMask = 0xFF000000u;

struct RendererScreen {
    SDL_Renderer* renderer = nullptr;
    // Counts since this renderer was taken; takeRenderer and close both reset it.
    std::int64_t textureUploads = 0;
};

RendererScreen sdlScreen;

// The colour's red, green and blue, opaque.
void setDrawColor(Color color)
{
    SDL_SetRenderDrawColor(sdlScreen.renderer, static_cast<Uint8>(redOf(color)), static_cast<Uint8>(greenOf(color)),
                           static_cast<Uint8>(blueOf(color)), Opaque);
}

// The renderer draws nothing translucent but sprites and texts.
void setPlainDrawColor(Color color)
{
    // Without blending, the colour replaces the pixels beneath. The mode is the renderer's own
    // state, so it is set again with each plain drawing.
    SDL_SetRenderDrawBlendMode(sdlScreen.renderer, SDL_BLENDMODE_NONE);
    setDrawColor(color);
}

SDL_ScaleMode spriteScaleMode() { return bilinearSpriteFiltering() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest; }

// This renderer has no state in which its surface is lost, so it never reports an end to drawing.
bool stillDrawing() { return true; }

void clear(Color color)
{
    setDrawColor(color);
    SDL_RenderClear(sdlScreen.renderer);
}

void drawPoints(const ScreenPoint* points, std::int32_t count, Color color)
{
    // The cast below hands the points to SDL in place, without a copy, which works only while both
    // structs are a pair of equally sized integers, x first.
    static_assert(sizeof(ScreenPoint) == sizeof(SDL_Point) && sizeof(ScreenPoint::x) == sizeof(SDL_Point::x),
                  "ScreenPoint must share SDL_Point's layout");
    setPlainDrawColor(color);
    SDL_RenderDrawPoints(sdlScreen.renderer, reinterpret_cast<const SDL_Point*>(points), count);
}

void fillRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color)
{
    setPlainDrawColor(color);
    const SDL_Rect box{left, top, width, height};
    SDL_RenderFillRect(sdlScreen.renderer, &box);
}

void* makeText(SDL_Surface* glyphs)
{
    SDL_Texture* texture = SDL_CreateTextureFromSurface(sdlScreen.renderer, glyphs);
    // Blending uses the glyphs' alpha, so the background shows around and through their smoothed
    // edges.
    if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

void drawText(const void* text, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    const SDL_Rect destination{x, y, width, height};
    // SDL takes a non-const texture even to copy from it, hence the cast.
    SDL_RenderCopy(sdlScreen.renderer, static_cast<SDL_Texture*>(const_cast<void*>(text)), nullptr, &destination);
}

void freeText(void* text) { SDL_DestroyTexture(static_cast<SDL_Texture*>(text)); }

// The sprite's texture holding its current image, created or re-uploaded as needed.
SDL_Texture* currentTexture(Sprite& sprite)
{
    // An empty image gets no texture, and the null makes both display functions draw nothing.
    if (sprite.image.width <= 0 || sprite.image.height <= 0) return nullptr;
    if (sprite.texture == nullptr) {
        SDL_Texture* texture = SDL_CreateTexture(sdlScreen.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                                                 sprite.image.width, sprite.image.height);
        if (texture == nullptr) return nullptr;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        sprite.texture = texture;
        // Revisions start at 1, so 0 forces the upload below for a new texture. A sprite at
        // revision 1 uploads once, then 1 equals 1 and later displays skip it until the image
        // changes.
        sprite.uploadedRevision = 0;
    }
    auto* texture = static_cast<SDL_Texture*>(sprite.texture);
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    // The scale mode belongs to each texture, so a filtering change is noticed here, at display,
    // rather than by visiting every sprite.
    if (SDL_GetTextureScaleMode(texture, &mode) == 0 && mode != spriteScaleMode())
        SDL_SetTextureScaleMode(texture, spriteScaleMode());
    if (sprite.uploadedRevision != sprite.revision) {
        // The pitch is the length of a row in bytes: an image 100 pixels wide has rows of 400.
        SDL_UpdateTexture(texture, nullptr, sprite.image.pixels.data(), sprite.image.width * BytesPerPixel);
        sprite.uploadedRevision = sprite.revision;
        ++sdlScreen.textureUploads;
    }
    return texture;
}

void displaySprite(Sprite& sprite, std::int32_t x, std::int32_t y)
{
    SDL_Texture* texture = currentTexture(sprite);
    if (texture == nullptr) return;
    const SDL_Rect destination{x, y, sprite.displayed.width, sprite.displayed.height};
    // Whole turns drop out, so 720 degrees becomes 0 and takes the plain copy, while 450 becomes
    // 90. The turn is about the destination's centre, which the null point below asks for.
    const double turnDegrees = std::fmod(sprite.rotationDegrees, FullTurnDegrees);
    if (turnDegrees == 0.0)
        SDL_RenderCopy(sdlScreen.renderer, texture, nullptr, &destination);
    else
        SDL_RenderCopyEx(sdlScreen.renderer, texture, nullptr, &destination, turnDegrees, nullptr, SDL_FLIP_NONE);
}

void displaySpriteOnCorners(Sprite& sprite, const Corner corners[4])
{
    SDL_Texture* texture = currentTexture(sprite);
    if (texture == nullptr) return;
    if (uprightRectangle(corners)) {  // SDL_RenderCopyF draws it with filtering
        // Corners run clockwise from the top left, so corner 1 gives the width and corner 3 the
        // height: (10, 20), (110, 20), (110, 70), (10, 70) make a box of 100 x 50 at (10, 20).
        const SDL_FRect destination{corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[3].y - corners[0].y};
        SDL_RenderCopyF(sdlScreen.renderer, texture, nullptr, &destination);
        return;
    }
    // Vertex colours multiply the texture's; white leaves them unchanged.
    constexpr SDL_Color White{255, 255, 255, 255};
    const SDL_Vertex vertices[4] = {
        {{corners[0].x, corners[0].y}, White, {0.0f, 0.0f}},
        {{corners[1].x, corners[1].y}, White, {1.0f, 0.0f}},
        {{corners[2].x, corners[2].y}, White, {1.0f, 1.0f}},
        {{corners[3].x, corners[3].y}, White, {0.0f, 1.0f}},
    };
    // Both triangles share the diagonal from corner 0 to corner 2, so together they cover the
    // quadrilateral.
    constexpr int TwoTriangles[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(sdlScreen.renderer, texture, vertices, 4, TwoTriangles, 6);
}

void forgetSprite(Sprite& sprite)
{
    // The pointer is left as it was; releaseSpriteTexture clears it right after this call, so the
    // texture is not destroyed twice.
    if (sprite.texture != nullptr) SDL_DestroyTexture(static_cast<SDL_Texture*>(sprite.texture));
}

// Textures take the mode at their next display (bilinearSpriteFiltering).
void setFiltering(bool) {}

std::int64_t imageUploads() { return sdlScreen.textureUploads; }

// Nothing can usefully be done before the pacing wait: the queued drawing is carried out by the
// present itself.
void finishFrame() {}

// Presenting also flushes the renderer's queued drawing into the surface.
void showFrame() { SDL_RenderPresent(sdlScreen.renderer); }

// Nothing is shown; queued drawing is carried out so that it does not pile up.
void skipFrame() { SDL_RenderFlush(sdlScreen.renderer); }

// The screen as drawn so far. Drawing is queued until a flush; flushing early
// draws the same pixels.
bool readDrawn(FrameImage& frame)
{
    if (SDL_RenderFlush(sdlScreen.renderer) != 0) return false;
    frame.width = currentScreen.width;
    frame.height = currentScreen.height;
    // Widened before multiplying, so the product is not limited to 32 bits. A 1920 x 1080 screen
    // needs 2,073,600 pixels.
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
    if (SDL_RenderReadPixels(sdlScreen.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, frame.pixels.data(),
                             frame.width * BytesPerPixel) != 0)
        return false;
    // The screen's own alpha means nothing once a frame is shown.
    for (Color& pixel : frame.pixels) pixel |= AlphaMask;
    return true;
}

void close()
{
    // With the state reset below, a second close finds null and does nothing.
    if (sdlScreen.renderer != nullptr) SDL_DestroyRenderer(sdlScreen.renderer);
    sdlScreen = RendererScreen{};
}

// Designated initialisers must follow the order in which ScreenRenderer declares its fields. Both
// read operations are the same function, as SDL offers one target to read; showLosesFrame tells
// readShownFrame to prefer the copy kept before the present.
constexpr ScreenRenderer SdlRendererScreen = {
    .composedOnCpu = false,
    .drawing = stillDrawing,
    .clear = clear,
    .drawPoints = drawPoints,
    .fillRect = fillRect,
    .makeText = makeText,
    .drawText = drawText,
    .freeText = freeText,
    .displaySprite = displaySprite,
    .displaySpriteOnCorners = displaySpriteOnCorners,
    .forgetSprite = forgetSprite,
    .setFiltering = setFiltering,
    .imageUploads = imageUploads,
    .finishFrame = finishFrame,
    .showFrame = showFrame,
    .skipFrame = skipFrame,
    .readDrawn = readDrawn,
    .showLosesFrame = true,
    .readShown = readDrawn,
    .close = close,
};

// Takes ownership of the renderer. On null it returns before touching either the state or
// `screen`, so a caller may try another way of opening. An earlier renderer must be closed first,
// because the state is overwritten here without destroying it.
bool takeRenderer(SDL_Renderer* renderer, OpenScreen& screen)
{
    if (renderer == nullptr) return false;
    sdlScreen = RendererScreen{};
    sdlScreen.renderer = renderer;
    SDL_RendererInfo info{};
    screen.renderer = &SdlRendererScreen;
    if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr) screen.name = info.name;
    return true;
}

}  // namespace

bool openRendererOnWindow(SDL_Window* window, bool accelerated, OpenScreen& screen)
{
    // Index -1 lets SDL pick the first driver that supports the flags.
    return takeRenderer(SDL_CreateRenderer(window, -1, accelerated ? AcceleratedFlags : SoftwareFlags), screen);
}

bool openRendererOnSurface(SDL_Surface* surface, OpenScreen& screen)
{
    // The renderer draws straight into the surface's pixels, so the surface must outlive it.
    return takeRenderer(SDL_CreateSoftwareRenderer(surface), screen);
}
