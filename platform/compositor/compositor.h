#pragma once
// Inside the platform only: the screen composed on the CPU with pixman, for
// machines whose GL is a software rasteriser (or that have none) and for the
// headless backend. A frame is what the program issued between two presents: a
// clear, the screen pass (opaque points and boxes, blended texts) and sprites
// over it. Only what differs from the previous frame is composed again.
//
// Layers, back to front: the screen pass, kept in its own buffer; a backdrop,
// the leading mostly grey sprites of the frame that stayed as they were (the
// haze), composed once, finer than 8 bits, into per-pixel k and P so that
// over a pass pixel X they give X k + P, 4 bytes a pixel; the sprite after
// them (the glow, which follows the zoom) composed over that in the same
// precision where damaged, so a pixel is rounded once; then every other
// sprite, in the order displayed. While the glow stays as it was, what lies
// under the sprites is kept tile by tile where it is damaged and the pass is
// plain there (under the turning sun), and copied instead of composed again.
// Large damage is shared among helper threads by row bands. Sprites are filtered
// as straight colour and alpha, as GL filters an unpremultiplied texture, by
// our own blend where that differs from pixman's premultiplied filtering
// (sharp alpha edges, turns), and by pixman where it does not.
//
// Its parts, each with an internal header here: damage (tiles, tile hashes,
// rectangles), screen_pass, sprite_copies, sprite_ops (op recording),
// backdrop, kept_under, compose_damage and row_bands; compositor.cpp takes a frame's calls
// and finishes it; the blend itself is mapped_blend.
//
// The target holds 32-bit pixels with blue in the low byte (XRGB8888/ARGB8888);
// its contents must persist between frames, since only damage is redrawn.
#include <cstdint>

#include "platform/color.h"
#include "platform/internal/screen_target.h"
#include "platform/sprites.h"

struct Sprite;
struct ComposedGlyphs;

// A rectangle of target pixels that a frame changed.
struct DamageRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Starts composing into `pixels` (width x height, rows `pitchBytes` apart).
// False when the layers cannot be allocated.
bool startCompositor(void* pixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height);
void stopCompositor();
bool compositorActive();

// Whoever shows the target may still be reading it after a present (an X
// server copying shared memory to the window). `waitForFreeRows` blocks until
// more rows from the top are free to be written and returns how many are (the
// target's height: all); a frame's damage is composed into a row only once it
// is free. Null (the default): always free. Kept until the compositor stops.
void setTargetReader(std::int32_t (*waitForFreeRows)());

// Corners (top-left, top-right, bottom-right, bottom-left) of an upright
// rectangle of positive size.
bool uprightRectangle(const Corner corners[4]);

// Frame content, in the order issued.
void composeClear(Color color);
void composePoints(const ScreenPoint* points, std::int32_t count, Color color);
void composeFilledBox(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color);
void composeGlyphs(std::int32_t x, std::int32_t y, const ComposedGlyphs* glyphs);
void composeSprite(Sprite& sprite, std::int32_t x, std::int32_t y);
void composeSpriteOnCorners(Sprite& sprite, const Corner corners[4]);
void setComposedFiltering(bool bilinear);

// Glyphs rendered by SDL_ttf (ARGB8888, straight alpha) kept premultiplied.
// They may be freed while the frame that draws them is open: what the frame
// still needs of them is drawn first.
ComposedGlyphs* makeComposedGlyphs(const void* argbPixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height);
void freeComposedGlyphs(ComposedGlyphs* glyphs);

// Drops the compositor's copy of a sprite's image (the sprite is replaced or released).
void forgetComposedSprite(Sprite& sprite);

// Composes the damage of the frame into the target and starts the next frame.
// `rects` then holds the changed rectangles, `count` of them.
void finishComposedFrame(const DamageRect*& rects, std::int32_t& count);

// Tests and tools: the screen pass of the frame being issued (or of the last
// finished frame until the next clear), XRGB8888, one row per screen width;
// the frame's later calls are drawn into it as issued.
const std::uint32_t* composedScreenPass();
// Tests: row `y` of the target as composed so far (null when not composing).
const std::uint32_t* composedTargetRow(std::int32_t y);
// Which damage is composed by row bands shared with helper threads; the rest
// goes on the calling thread in one go.
enum class BandSharing : std::uint8_t {
    WhenSlow,   // large damage that would take the calling thread long alone, or lies in many rectangles
    WhenLarge,  // all large damage
    Never,
};

// Tests: compose every pixel of every frame instead of the damage only, show
// the leading sprites one by one instead of through the backdrop, choose
// which damage goes by row bands, and time the bands by another clock. Kept
// until set again. Whole frames keep no tiles of what lies under the
// sprites: every pixel is composed again.
struct CompositorChecks {
    bool wholeFrames = false;
    bool withoutBackdrop = false;
    BandSharing bands = BandSharing::WhenSlow;
    std::int64_t (*bandClock)() = nullptr;  // nanoseconds, read as a band starts and ends; null: the steady clock
};
void setCompositorChecks(const CompositorChecks& checks);

// Pixels composed in the last finished frame, frames composed by row bands
// and backdrop rebuilds so far, and what large damage costs a pixel as the
// compositor has it (0: not measured yet).
std::int64_t lastComposedPixelCount();
std::int64_t bandComposedFrameCount();
double composingNanosecondsPerPixel();
std::int64_t backdropBuildCount();
// Sprite images copied into the compositor since it started (an unchanged
// sprite is copied once however often it is shown).
std::int64_t composedSpriteRefreshCount();
