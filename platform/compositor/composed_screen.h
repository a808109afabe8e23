#pragma once
// Inside the platform only: the screen composed on the CPU (compositor.h) as
// one of the two screen renderers. Composed frames go into pixels of the
// caller's (the headless backend's memory) or into the window's own surface
// (window_surface.h); what the two share is declared here.
#include <cstdint>

#include "platform/compositor/compositor.h"
#include "platform/internal/screen_renderer.h"

// rendererName() of a composed screen.
constexpr const char* ComposedScreenName = "compositor";

// Composes into `pixels` (XRGB8888, width x height, rows `pitchBytes` apart),
// which stay the caller's; frames are shown by being there.
bool openComposedScreenOnPixels(void* pixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height,
                                OpenScreen& screen);

// Copies composed pixels (XRGB8888: blue in the low byte) row by row, the
// pitch may pad rows, into a frame in Color layout, opaque.
void copyBlueLowRows(const void* pixels, int pitchBytes, std::int32_t width, std::int32_t height, FrameImage& frame);

// The damage of the frame finished last (finishComposedFrame's), for showing.
struct ComposedDamage {
    const DamageRect* rects = nullptr;
    std::int32_t count = 0;
};
extern ComposedDamage composedDamage;

// The operations every composed screen shares, whatever its pixels.
namespace composed {
void drawPoints(const ScreenPoint* points, std::int32_t count, Color color);
void fillRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color);
void* makeText(SDL_Surface* glyphs);
void drawText(const void* text, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
void freeText(void* text);
void displaySprite(Sprite& sprite, std::int32_t x, std::int32_t y);
void displaySpriteOnCorners(Sprite& sprite, const Corner corners[4]);
void forgetSprite(Sprite& sprite);
void setFiltering(bool bilinear);
std::int64_t imageUploads();
void finishFrame();
void skipFrame();
bool readDrawn(FrameImage& frame);
}  // namespace composed

// A composed screen's record: the shared operations, and those of its pixels' home.
constexpr ScreenRenderer composedScreenRenderer(bool (*drawing)(), void (*clear)(Color), void (*showFrame)(),
                                                bool (*readShown)(FrameImage&), void (*close)())
{
    return {
        .composedOnCpu = true,
        .drawing = drawing,
        .clear = clear,
        .drawPoints = composed::drawPoints,
        .fillRect = composed::fillRect,
        .makeText = composed::makeText,
        .drawText = composed::drawText,
        .freeText = composed::freeText,
        .displaySprite = composed::displaySprite,
        .displaySpriteOnCorners = composed::displaySpriteOnCorners,
        .forgetSprite = composed::forgetSprite,
        .setFiltering = composed::setFiltering,
        .imageUploads = composed::imageUploads,
        .finishFrame = composed::finishFrame,
        .showFrame = showFrame,
        .skipFrame = composed::skipFrame,
        .readDrawn = composed::readDrawn,
        .showLosesFrame = false,
        .readShown = readShown,
        .close = close,
    };
}
