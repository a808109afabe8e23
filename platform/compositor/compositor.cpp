// The CPU screen: a frame's calls taken in order into its parts (the screen
// pass, the sprite ops), and at its end the damage found and composed.
#include "platform/compositor/compositor.h"

#include <algorithm>

#include "platform/compositor/backdrop.h"
#include "platform/compositor/compose_damage.h"
#include "platform/compositor/damage.h"
#include "platform/compositor/kept_under.h"
#include "platform/compositor/screen_pass.h"
#include "platform/compositor/sprite_copies.h"
#include "platform/compositor/sprite_ops.h"
#include "platform/compositor/target.h"

namespace {

// All the state of one running screen, kept in one value so that stopCompositor can drop it by
// assigning a fresh one. The filtering flag, the target reader and the counters live here too, so
// each start and stop resets them.
struct Compositor {
    bool active = false;
    Target target;
    ScreenPass pass;
    DamageTiles tiles;
    FrameOps frame;
    Backdrop backdrop;
    KeptUnderTiles keptUnder;
    // Whether a frame is being issued (its pass begun), and the colour the
    // last clear asked for, which a frame without one starts from.
    bool frameOpen = false;
    Color clearColor = 0;
    std::size_t previousHeldByBackdrop = 0;  // leading ops of the last frame the backdrop stood for
    std::int32_t (*waitForFreeRows)() = nullptr;
    ComposingCost composingCost;

    std::int64_t composedPixels = 0;
    std::int64_t bandComposedFrames = 0;
    std::int64_t spriteRefreshes = 0;
};

Compositor compositor;
// Kept outside Compositor, so the checks asked for outlive a restart of it.
CompositorChecks checks;

PixelBox screen() { return screenBox(compositor.target); }

// Starts the frame's content over. A clear in the middle of an open frame lands here as well: the
// sprites recorded so far are dropped, since the clear covers them. clearPass gets frameOpen
// before it is set, so it can tell such a restart from a new frame.
void beginFrame(Color color)
{
    clearPass(compositor.pass, compositor.tiles, color, compositor.frameOpen);
    compositor.clearColor = color;
    compositor.frame.ops.clear();
    compositor.frameOpen = true;
}

// Lets a frame begin with a drawing call instead of a clear, or have no call at all; does nothing
// once a frame is open.
void openFrame()
{
    if (!compositor.frameOpen) beginFrame(compositor.clearColor);
}

// Sprites after those the backdrop holds, this frame's against the last
// one's in order: where they differ, both outlines are damaged.
void markChangedSprites(std::size_t heldByBackdrop)
{
    const std::vector<SpriteOp>& ops = compositor.frame.ops;
    const std::vector<SpriteOp>& previous = compositor.frame.previousOps;
    const std::size_t previousStart = compositor.previousHeldByBackdrop;
    // The longer tail decides, so sprites left over on either side are seen too. With 2 of 5 ops
    // held now and 1 of 3 before, the tails are 3 and 2 long, and the last new sprite has no older
    // partner. The sizes are unsigned, so a held count must not exceed its list's size.
    const std::size_t count = std::max(ops.size() - heldByBackdrop, previous.size() - previousStart);
    for (std::size_t i = 0; i < count; ++i) {
        const SpriteOp* newer = heldByBackdrop + i < ops.size() ? &ops[heldByBackdrop + i] : nullptr;
        const SpriteOp* older = previousStart + i < previous.size() ? &previous[previousStart + i] : nullptr;
        // Partners are found by position alone: a sprite inserted early shifts those behind it,
        // and they are damaged as well unless they equal their new partner.
        if (newer != nullptr && older != nullptr && *newer == *older) continue;
        if (newer != nullptr) markOutlineTiles(compositor.tiles, newer->outline);
        if (older != nullptr) markOutlineTiles(compositor.tiles, older->outline);
    }
}

}  // namespace

// Ends a screen already running, even if the arguments then prove unusable. The reader and the
// filtering must be set after this call, because it resets both.
bool startCompositor(void* pixels, std::int32_t pitchBytes, std::int32_t width, std::int32_t height)
{
    stopCompositor();
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    Target& target = compositor.target;
    target.width = width;
    target.height = height;
    target.pixels = static_cast<std::uint32_t*>(pixels);
    // Rows are stepped through in pixels here, while pixman takes the pitch in bytes: 2560 bytes
    // are 640 pixels.
    target.pitchPixels = pitchBytes / BytesPerPixel;
    target.image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, target.pixels, pitchBytes);
    // Without an image the pass is not started; stopCompositor then clears away what did come
    // about.
    const bool allocated = target.image != nullptr && startScreenPass(compositor.pass, width, height);
    if (!allocated) {
        stopCompositor();
        return false;
    }
    startDamageTiles(compositor.tiles, width, height);
    // Both lists get room, because finishComposedFrame swaps them and each records every other
    // frame.
    compositor.frame.ops.reserve(ReservedSpriteOps);
    compositor.frame.previousOps.reserve(ReservedSpriteOps);
    startBackdrop(compositor.backdrop, width, height);
    compositor.active = true;
    return true;
}

// The image is released before the assignment, which forgets its pointer. This also runs after a
// start that failed halfway, hence the test for null. The pixels themselves stay with the caller.
void stopCompositor()
{
    if (compositor.target.image != nullptr) pixman_image_unref(compositor.target.image);
    stopScreenPass(compositor.pass);
    compositor = Compositor{};
}

bool compositorActive() { return compositor.active; }

void setTargetReader(std::int32_t (*waitForFreeRows)()) { compositor.waitForFreeRows = waitForFreeRows; }

void composeClear(Color color)
{
    // Drops the top byte, so colours that differ only there clear alike: 0xFF102030 and 0x00102030
    // both give 0x00102030.
    if (compositor.active) beginFrame(color & 0x00FFFFFFu);
}

void composePoints(const ScreenPoint* points, std::int32_t count, Color color)
{
    if (!compositor.active) return;
    openFrame();
    drawPassPoints(compositor.pass, compositor.tiles, points, count, color);
}

void composeFilledBox(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color)
{
    // An empty box returns before openFrame, so it does not start a frame by itself.
    if (!compositor.active || width <= 0 || height <= 0) return;
    openFrame();
    drawPassBox(compositor.pass, compositor.tiles, left, top, width, height, color);
}

void composeGlyphs(std::int32_t x, std::int32_t y, const ComposedGlyphs* glyphs)
{
    if (!compositor.active || glyphs == nullptr) return;
    openFrame();
    drawPassGlyphs(compositor.pass, compositor.tiles, x, y, *glyphs);
}

void freeComposedGlyphs(ComposedGlyphs* glyphs)
{
    if (glyphs == nullptr) return;
    // The pass has to let go of the glyphs before their memory goes. With no compositor active
    // there is no pass to ask.
    if (compositor.active) releasePassGlyphs(compositor.pass, compositor.tiles, glyphs);
    deleteComposedGlyphs(glyphs);
}

void composeSprite(Sprite& sprite, std::int32_t x, std::int32_t y)
{
    if (!compositor.active) return;
    openFrame();
    // A sprite without a usable copy is left out of the frame, which has been opened all the same.
    if (refreshedCopy(sprite, compositor.spriteRefreshes) == nullptr) return;
    recordSprite(compositor.frame, screen(), sprite, x, y);
}

void composeSpriteOnCorners(Sprite& sprite, const Corner corners[4])
{
    if (!compositor.active) return;
    openFrame();
    if (refreshedCopy(sprite, compositor.spriteRefreshes) == nullptr) return;
    recordSpriteOnCorners(compositor.frame, screen(), sprite, corners);
}

void setComposedFiltering(bool bilinear) { compositor.frame.bilinear = bilinear; }

// The steps depend on each other: each adds to the damage or reads what the one before settled,
// and the lists of ops change places only after composing. `rects` points into the compositor's
// own storage, so it holds until the next frame is finished or the compositor stops.
void finishComposedFrame(const DamageRect*& rects, std::int32_t& count)
{
    rects = nullptr;
    count = 0;
    if (!compositor.active) return;
    openFrame();
    DamageTiles& tiles = compositor.tiles;
    applyPass(compositor.pass, tiles);
    // Comes before settlePassTiles, which reads everythingDamaged: a new backdrop damages the
    // whole screen.
    const std::size_t held =
        settleBackdrop(compositor.backdrop, compositor.frame.ops, compositor.frame.previousOps, checks.withoutBackdrop, tiles);
    if (checks.wholeFrames) tiles.everythingDamaged = true;
    // Empties the damage table before filling it, so sprites may mark their tiles only afterwards.
    settlePassTiles(tiles);
    if (!tiles.everythingDamaged) markChangedSprites(held);
    if (held > 0 && held < compositor.frame.ops.size()) refreshColourShape(*compositor.frame.ops[held].sprite);
    collectRects(tiles);
    // The glow, the op over the backdrop, this frame and the last.
    const auto glowOf = [](const std::vector<SpriteOp>& ops, std::size_t heldByBackdrop) {
        // With 3 of 5 ops held this is ops[3]; with none held, or all 5, there is no such sprite
        // and the result is null.
        return heldByBackdrop > 0 && heldByBackdrop < ops.size() ? &ops[heldByBackdrop] : nullptr;
    };
    settleKeptUnderTiles(compositor.keptUnder, tiles, compositor.backdrop, compositor.pass, glowOf(compositor.frame.ops, held),
                         glowOf(compositor.frame.previousOps, compositor.previousHeldByBackdrop));
    const FrameLayers layers{compositor.target,        compositor.pass, compositor.backdrop, held, compositor.frame.ops,
                             compositor.waitForFreeRows, &compositor.keptUnder};
    // A frame that changes everything (the first, a new backdrop) is unlike
    // those before it: it goes by row bands if large, whatever they cost.
    const BandSharing sharing =
        tiles.everythingDamaged && checks.bands == BandSharing::WhenSlow ? BandSharing::WhenLarge : checks.bands;
    compositor.composingCost.clock = checks.bandClock;
    const DamageComposed composed = composeDamage(layers, tiles.rects, sharing, compositor.composingCost);
    compositor.composedPixels = composed.pixels;
    if (composed.byBands) ++compositor.bandComposedFrames;

    // Swapped after the last use of the old list; this frame's ops become what markChangedSprites
    // compares the next frame with.
    compositor.frame.previousOps.swap(compositor.frame.ops);
    compositor.frame.ops.clear();
    compositor.previousHeldByBackdrop = held;
    compositor.frameOpen = false;
    tiles.everythingDamaged = false;
    rects = tiles.rects.data();
    count = static_cast<std::int32_t>(tiles.rects.size());
}

const std::uint32_t* composedScreenPass()
{
    if (!compositor.active) return nullptr;
    // Opens no frame, so between two frames the finished pass is still the one returned.
    applyPass(compositor.pass, compositor.tiles);
    return compositor.pass.pixels.data();
}

const std::uint32_t* composedTargetRow(std::int32_t y)
{
    if (!compositor.active || y < 0 || y >= compositor.target.height) return nullptr;
    return compositor.target.pixels + static_cast<std::size_t>(y) * compositor.target.pitchPixels;
}

void setCompositorChecks(const CompositorChecks& wanted) { checks = wanted; }

std::int64_t lastComposedPixelCount() { return compositor.composedPixels; }
std::int64_t bandComposedFrameCount() { return compositor.bandComposedFrames; }
double composingNanosecondsPerPixel() { return compositor.composingCost.nanosecondsPerPixel; }
std::int64_t backdropBuildCount() { return compositor.backdrop.builds; }
std::int64_t composedSpriteRefreshCount() { return compositor.spriteRefreshes; }

// everythingDamaged is already reset by the time a frame is finished; a wholly damaged frame shows
// in the `damaged` table instead, which settlePassTiles filled.
const DamageTiles& lastFrameDamageTiles() { return compositor.tiles; }
