// The composed screen: the compositor's calls as a screen renderer, and its
// simplest home, pixels in memory.
#include "platform/compositor/composed_screen.h"

#include "platform/internal/sprite_store.h"

// Lends the compositor to the renderer interface and provides a screen whose target is plain
// memory handed in by the caller. openComposedScreenOnPixels starts the compositor on that memory,
// records address and pitch in pixelsTarget, and installs ComposedOnPixels, whose read and close
// callbacks depend on that record. The drawing calls in composed keep no state here and pass
// straight to the compositor.
ComposedDamage composedDamage;

namespace {

constexpr Color AlphaMask = 0xFF000000u;

struct PixelsTarget {
    const void* pixels = nullptr;
    std::int32_t pitchBytes = 0;
};

PixelsTarget pixelsTarget;

bool composingIntoPixels() { return true; }

void clear(Color color) { composeClear(color); }

// Empty because frames are composed directly into the caller's memory, which leaves nothing to
// present.
void showFrame() {}

bool readPixels(FrameImage& frame)
{
    copyBlueLowRows(pixelsTarget.pixels, pixelsTarget.pitchBytes, currentScreen.width, currentScreen.height, frame);
    return true;
}

// Forgets the caller's pixels without freeing them, and clears the damage so that none carries
// over to a screen opened later.
void closePixels()
{
    stopCompositor();
    pixelsTarget = PixelsTarget{};
    composedDamage = ComposedDamage{};
}

constexpr ScreenRenderer ComposedOnPixels = composedScreenRenderer(composingIntoPixels, clear, showFrame, readPixels, closePixels);

}  // namespace

namespace composed {

void drawPoints(const ScreenPoint* points, std::int32_t count, Color color) { composePoints(points, count, color); }

void fillRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color)
{
    composeFilledBox(left, top, width, height, color);
}

void* makeText(SDL_Surface* glyphs)
{
    // SDL may not give valid pixels until a surface is locked, so the lock comes before the
    // pointer is read; if it fails, the result is null.
    if (SDL_LockSurface(glyphs) != 0) return nullptr;
    return makeComposedGlyphs(glyphs->pixels, glyphs->pitch, glyphs->w, glyphs->h);
}

void drawText(const void* text, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t)
{
    composeGlyphs(x, y, static_cast<const ComposedGlyphs*>(text));
}

void freeText(void* text) { freeComposedGlyphs(static_cast<ComposedGlyphs*>(text)); }

void displaySprite(Sprite& sprite, std::int32_t x, std::int32_t y) { composeSprite(sprite, x, y); }

void displaySpriteOnCorners(Sprite& sprite, const Corner corners[4]) { composeSpriteOnCorners(sprite, corners); }

void forgetSprite(Sprite& sprite) { forgetComposedSprite(sprite); }

void setFiltering(bool bilinear) { setComposedFiltering(bilinear); }

std::int64_t imageUploads() { return composedSpriteRefreshCount(); }

void finishFrame() { finishComposedFrame(composedDamage.rects, composedDamage.count); }

// Nothing drawn while unseen is composed; the next clear starts the frame afresh.
void skipFrame() {}

// The screen pass, the layer under the sprites.
bool readDrawn(FrameImage& frame)
{
    // The pass has no padding between rows, so its pitch follows from the width, unlike the
    // caller-chosen pitch of pixelsTarget.
    copyBlueLowRows(composedScreenPass(), currentScreen.width * BytesPerPixel, currentScreen.width, currentScreen.height,
                    frame);
    return true;
}

}  // namespace composed

void copyBlueLowRows(const void* pixels, int pitchBytes, std::int32_t width, std::int32_t height, FrameImage& frame)
{
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    for (std::int32_t y = 0; y < height; ++y) {
        // The pitch counts bytes and may exceed the row's pixels, so the offset is taken before
        // the cast; the output rows are packed.
        const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::size_t>(y) * pitchBytes);
        Color* out = frame.pixels.data() + static_cast<std::size_t>(y) * width;
        // Blue low on the surface, red low in Color; the screen is opaque.
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            // Swaps the outer colour bytes, keeps green and replaces the top byte: 0x00112233
            // becomes 0xFF332211.
            out[x] = AlphaMask | (pixel & 0x0000FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu);
        }
    }
}

bool openComposedScreenOnPixels(void* pixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height,
                                OpenScreen& screen)
{
    // On failure neither pixelsTarget nor screen has been touched.
    if (!startCompositor(pixels, pitchBytes, width, height)) return false;
    pixelsTarget = {pixels, pitchBytes};
    screen.renderer = &ComposedOnPixels;
    screen.name = ComposedScreenName;
    return true;
}
