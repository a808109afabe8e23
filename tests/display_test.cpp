// The screen on the headless backend: what is presented, how sprites and texts
// land in it, the window-event queue, and the release of everything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/internal/event_queue.h"
#include "platform/internal/screen_target.h"
#include "platform/internal/sprite_store.h"
#include "platform/sprites.h"

namespace {

// The expected coordinates below are worked out for this size: the last pixel is (159, 119), and a
// point at x 200 lies outside.
constexpr std::int32_t ScreenWidth = 160;
constexpr std::int32_t ScreenHeight = 120;
constexpr SpriteSlot TestSprite = 7;
// The three channels differ, so a blend that mixed up red, green and blue would not match by
// chance.
constexpr Color Background = composeColor(200, 100, 50, 255);

// Alpha sits in the top byte and red in the lowest, so the literals read blue, green, red:
// 0x0000FF is red and 0xFF0000 is blue.
Color opaque(Color c) { return c | 0xFF000000u; }

// Fills the sprite's pixels through `paint(x, y)` and marks it changed.
template <typename Paint>
void paintSprite(SpriteSlot slot, std::int32_t width, std::int32_t height, Paint paint)
{
    // A failing ASSERT leaves only this helper. The failure is recorded, but the calling test runs
    // on with whatever is in the slot.
    ASSERT_TRUE(createSprite(slot, width, height));
    Sprite* sprite = findSprite(slot);
    ASSERT_NE(sprite, nullptr);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) sprite->image.pixels[static_cast<std::size_t>(y) * width + x] = paint(x, y);
    // The pixels were written straight through the pointer, so this call is what announces the
    // change. The upload count in UnchangedSpriteIsUploadedOnce depends on it.
    markSpriteChanged(slot);
}

// Sprite pixels keep the alpha they are given, so a translucent colour makes a translucent sprite.
// Callers that want solid ink pass the colour through opaque().
void fillSprite(SpriteSlot slot, std::int32_t width, std::int32_t height, Color color)
{
    paintSprite(slot, width, height, [color](std::int32_t, std::int32_t) { return color; });
}

// Returns a copy of the last presented frame. The check is an EXPECT because ASSERT can't be used
// in a function that returns a value.
FrameImage presented()
{
    FrameImage frame;
    EXPECT_TRUE(readPresentedFrame(frame));
    return frame;
}

// Gives the largest of the red, green and blue differences and ignores alpha. Between (10, 250,
// 90) and (200, 100, 50) the differences are 190, 150 and 40, so the result is 190.
std::int32_t channelDistance(Color a, Color b)
{
    // The channels are unsigned, so the smaller is taken from the larger; the other way round
    // would wrap to a huge number.
    const auto distance = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::int32_t>(x > y ? x - y : y - x); };
    return std::max({distance(redOf(a), redOf(b)), distance(greenOf(a), greenOf(b)), distance(blueOf(a), blueOf(b))});
}

class HeadlessScreen : public ::testing::Test {
protected:
    // The backend is chosen before any service starts, and the window is opened before the screen.
    // If an ASSERT here fails, the test body is skipped but TearDown still runs.
    void SetUp() override
    {
        selectHeadlessBackend(HeadlessSetup{});
        ASSERT_TRUE(initScreenService());
        ASSERT_TRUE(openWindow("test", ScreenWidth, ScreenHeight));
        ASSERT_TRUE(openScreen(ScreenWidth, ScreenHeight));
    }
    // The platform's state is shared by the whole process, so it is released after each test.
    // Otherwise sprites, counters and queued events would reach the next one.
    void TearDown() override { releasePlatform(); }
};

TEST_F(HeadlessScreen, ClearedColourIsPresentedOpaqueAndCounted)
{
    // Alpha 0 goes in and 255 is expected back: clearing ignores the alpha it is given.
    clearScreen(composeColor(17, 34, 51, 0));
    presentScreen();
    const FrameImage frame = presented();
    ASSERT_EQ(frame.width, ScreenWidth);
    ASSERT_EQ(frame.height, ScreenHeight);
    for (const Color pixel : frame.pixels) ASSERT_EQ(pixel, composeColor(17, 34, 51, 255));
    EXPECT_EQ(presentedFrameCount(), 1);
    // The headless screen is the CPU compositor that software-GL desktops get.
    EXPECT_STREQ(rendererName(), "compositor");
}

// SetUp has already opened the screen, so an open screen alone must not count as a frame to read.
TEST_F(HeadlessScreen, NothingIsPresentedBeforeTheFirstPresent)
{
    FrameImage frame;
    EXPECT_FALSE(readPresentedFrame(frame));
}

// The tolerance is the largest channel difference allowed between a drawn pixel and the computed
// blend.
struct BlendCase {
    std::uint32_t alpha;
    std::int32_t tolerance;
};

class SpriteBlend : public HeadlessScreen, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(SpriteBlend, ColourTimesAlphaOverBackground)
{
    const BlendCase blend = GetParam();
    const Color ink = composeColor(10, 250, 90, static_cast<std::int32_t>(blend.alpha));
    fillSprite(TestSprite, 8, 8, ink);
    clearScreen(Background);
    displaySprite(TestSprite, 20, 30);
    presentScreen();
    const FrameImage frame = presented();

    // Adding 127 before dividing by 255 rounds to nearest. For red at alpha 128: (10 x 128 + 200 x
    // 127 + 127) / 255 = 26807 / 255, which gives 105. Alpha 0 gives the target back exactly,
    // alpha 255 the source.
    const auto mix = [&](std::uint32_t source, std::uint32_t target) {
        return static_cast<std::int32_t>((source * blend.alpha + target * (255 - blend.alpha) + 127) / 255);
    };
    const Color expected =
        composeColor(mix(10, redOf(Background)), mix(250, greenOf(Background)), mix(90, blueOf(Background)), 255);
    // The sprite is 8 x 8 at (20, 30), so it covers x 20 to 27 and y 30 to 37.
    for (std::int32_t y = 30; y < 38; ++y)
        for (std::int32_t x = 20; x < 28; ++x)
            ASSERT_LE(channelDistance(frame.at(x, y), expected), blend.tolerance) << x << "," << y;
    // Exactly the sprite's box is touched.
    for (const auto& [x, y] : {std::pair{19, 30}, {28, 30}, {20, 29}, {20, 38}, {27, 38}})
        EXPECT_EQ(frame.at(x, y), Background) << x << "," << y;
}

// At alpha 0 and 255 the result is one of the two colours unmixed, so it must match exactly. At
// 128 the compositor may round differently by one step.
INSTANTIATE_TEST_SUITE_P(Alphas, SpriteBlend, ::testing::Values(BlendCase{0, 0}, BlendCase{128, 1}, BlendCase{255, 0}));

TEST_F(HeadlessScreen, DisplayedSizeStretchesTheImage)
{
    // Left half red, right half blue, shown 3 times as wide and twice as high.
    paintSprite(TestSprite, 8, 8, [](std::int32_t x, std::int32_t) { return x < 4 ? opaque(0x0000FF) : opaque(0xFF0000); });
    setSpriteDisplaySize(TestSprite, 24, 16);
    // Without filtering the red/blue edge stays sharp, so the exact comparisons below hold right
    // up to it.
    setSpriteFiltering(false);
    clearScreen(0);
    displaySprite(TestSprite, 10, 10);
    presentScreen();
    const FrameImage frame = presented();
    // The 24 x 16 box at (10, 10) ends before x 34 and y 26. The colour edge at image column 4
    // moves to 10 + 4 x 3 = 22.
    for (std::int32_t y = 10; y < 26; ++y) {
        for (std::int32_t x = 10; x < 22; ++x) ASSERT_EQ(frame.at(x, y), opaque(0x0000FF)) << x << "," << y;
        for (std::int32_t x = 22; x < 34; ++x) ASSERT_EQ(frame.at(x, y), opaque(0xFF0000)) << x << "," << y;
        ASSERT_EQ(frame.at(34, y), opaque(0));
    }
    for (std::int32_t x = 10; x < 34; ++x) ASSERT_EQ(frame.at(x, 26), opaque(0));
}

TEST_F(HeadlessScreen, RotationTurnsClockwiseAboutTheCentre)
{
    // Red top-left quadrant; a quarter turn clockwise brings it to the top right.
    constexpr std::int32_t Side = 64;
    paintSprite(TestSprite, Side, Side, [](std::int32_t x, std::int32_t y) {
        return x < Side / 2 && y < Side / 2 ? opaque(0x0000FF) : opaque(0xFF0000);
    });
    // The two turns must add up to 90 degrees. If the second call replaced the first, the sprite
    // would stand at 45 degrees and the samples below would differ.
    rotateSprite(TestSprite, 45.0);
    rotateSprite(TestSprite, 45.0);
    setSpriteFiltering(false);
    clearScreen(0);
    displaySprite(TestSprite, 40, 30);
    presentScreen();
    const FrameImage frame = presented();
    // Quarter is 16, so the samples fall in the middle of each quadrant, well away from the edges
    // where rounding could matter. The top right one is at (88, 46). The sprite is square, so a
    // quarter turn leaves its box in place.
    constexpr std::int32_t Quarter = Side / 4;
    EXPECT_EQ(frame.at(40 + 3 * Quarter, 30 + Quarter), opaque(0x0000FF));
    EXPECT_EQ(frame.at(40 + Quarter, 30 + Quarter), opaque(0xFF0000));
    EXPECT_EQ(frame.at(40 + Quarter, 30 + 3 * Quarter), opaque(0xFF0000));
    EXPECT_EQ(frame.at(40 + 3 * Quarter, 30 + 3 * Quarter), opaque(0xFF0000));
}

// A sharp black/white edge in the image, shown twice its size on an upright
// quad with fractional corners: bilinear filtering grades it, nearest does not.
std::int32_t gradedPixelsOnCorners(bool bilinear)
{
    constexpr std::int32_t Side = 64;
    paintSprite(TestSprite, Side, Side,
                [](std::int32_t x, std::int32_t) { return x < Side / 2 ? opaque(0) : opaque(0xFFFFFF); });
    setSpriteFiltering(bilinear);
    // Blue can't be confused with the black, white or grey of the image, so the loop below can
    // tell background from quad by colour alone.
    clearScreen(composeColor(0, 0, 255, 255));
    // The corners run from top left clockwise. The width is 128, twice the image's 64. The height
    // of 96.5 is not an exact multiple, which does no harm because each image column has a single
    // colour.
    const Corner corners[4] = {{10.5f, 4.25f}, {138.5f, 4.25f}, {138.5f, 100.75f}, {10.5f, 100.75f}};
    displaySpriteOnCorners(TestSprite, corners);
    presentScreen();
    const FrameImage frame = presented();
    std::int32_t graded = 0;
    // One row is enough because the image varies only along x. Row 50 lies well inside the quad's
    // height of 4.25 to 100.75.
    for (std::int32_t x = 0; x < ScreenWidth; ++x) {
        const Color pixel = frame.at(x, 50);
        if (blueOf(pixel) == 255 && redOf(pixel) == 0) continue;  // background
        EXPECT_EQ(redOf(pixel), blueOf(pixel)) << "grey inside the quad at x " << x;
        // Pure black and pure white come straight from the image; anything between them was mixed
        // by the filter.
        if (redOf(pixel) != 0 && redOf(pixel) != 255) ++graded;
    }
    return graded;
}

TEST_F(HeadlessScreen, CornersOfAnUprightQuadFilterBilinearly)
{
    // Twice the size from x 10.5: pixel x samples the image at (x - 10) / 2, so
    // only pixel 74 falls between the texel centres either side of the edge
    // (exactly halfway). SDL's software renderer, which snapped the quad to whole
    // pixels, graded two.
    EXPECT_EQ(gradedPixelsOnCorners(true), 1);
    // Read this before the next call of gradedPixelsOnCorners, which presents a new frame over
    // this one.
    const Color halfway = presented().at(74, 50);
    // Halfway between 0 and 255 is 127.5, so the tolerance accepts both 127 and 128.
    EXPECT_NEAR(static_cast<double>(redOf(halfway)), 127.5, 1.0);
    EXPECT_EQ(gradedPixelsOnCorners(false), 0);
}

TEST_F(HeadlessScreen, CornersCoverTheQuad)
{
    fillSprite(TestSprite, 64, 64, opaque(0xFFFFFF));
    setSpriteFiltering(true);
    clearScreen(0);
    const Corner corners[4] = {{20.0f, 10.0f}, {84.0f, 10.0f}, {84.0f, 74.0f}, {20.0f, 74.0f}};
    displaySpriteOnCorners(TestSprite, corners);
    presentScreen();
    const FrameImage frame = presented();
    // The scan reaches two pixels or more beyond the quad on each side. The left and top edges
    // belong to the quad, the right and bottom ones do not: x 20 is white and x 84 is black.
    for (std::int32_t y = 8; y < 77; ++y)
        for (std::int32_t x = 18; x < 87; ++x) {
            const bool inside = x >= 20 && x < 84 && y >= 10 && y < 74;
            ASSERT_EQ(frame.at(x, y), inside ? opaque(0xFFFFFF) : opaque(0)) << x << "," << y;
        }
}

TEST_F(HeadlessScreen, TurnedCornersDrawTheImageAsTwoTriangles)
{
    // A diamond: its centre is covered, the screen corners around it are not.
    fillSprite(TestSprite, 64, 64, opaque(0x00FF00));
    clearScreen(0);
    const Corner corners[4] = {{80.0f, 20.0f}, {120.0f, 60.0f}, {80.0f, 100.0f}, {40.0f, 60.0f}};
    displaySpriteOnCorners(TestSprite, corners);
    presentScreen();
    const FrameImage frame = presented();
    // Both diagonals cross at the centre, so this pixel is next to the seam between the triangles
    // whichever way the quad is split.
    EXPECT_EQ(frame.at(80, 60), opaque(0x00FF00));
    // A point is inside when its x distance from 80 plus its y distance from 60 is below 40. Here
    // it is 20 + 25 = 45, just outside; at (80, 22) it is 38, just inside. The other two give 70
    // but lie within the bounding box, so a filled box would fail.
    EXPECT_EQ(frame.at(60, 40 - 5), opaque(0));
    EXPECT_EQ(frame.at(45, 25), opaque(0));
    EXPECT_EQ(frame.at(115, 95), opaque(0));
    EXPECT_EQ(frame.at(80, 22), opaque(0x00FF00));
}

TEST_F(HeadlessScreen, UnchangedSpriteIsUploadedOnce)
{
    fillSprite(TestSprite, 16, 16, opaque(0x123456));
    for (std::int32_t frame = 0; frame < 20; ++frame) {
        clearScreen(0);
        displaySprite(TestSprite, 0, 0);
        presentScreen();
    }
    // Twenty frames drew the sprite, yet its pixels went to a texture once: uploads follow
    // changes, not draws.
    EXPECT_EQ(textureUploadCount(), 1);

    // Writing the pixel and then marking the sprite must cause exactly one more upload, and the
    // new pixel must show on screen.
    findSprite(TestSprite)->image.pixels[0] = opaque(0xABCDEF);
    markSpriteChanged(TestSprite);
    clearScreen(0);
    displaySprite(TestSprite, 0, 0);
    presentScreen();
    EXPECT_EQ(textureUploadCount(), 2);
    EXPECT_EQ(presented().at(0, 0), opaque(0xABCDEF));
}

TEST_F(HeadlessScreen, FilteringChangeReachesExistingTextures)
{
    paintSprite(TestSprite, 64, 64, [](std::int32_t x, std::int32_t) { return x < 32 ? opaque(0) : opaque(0xFFFFFF); });
    setSpriteDisplaySize(TestSprite, 128, 64);
    // Draws the sprite as it stands and counts the mixed pixels in one row. It neither repaints
    // nor marks the sprite, so the existing texture is used again.
    const auto gradedPixels = [] {
        clearScreen(0);
        displaySprite(TestSprite, 0, 0);
        presentScreen();
        const FrameImage frame = presented();
        std::int32_t graded = 0;
        for (std::int32_t x = 0; x < 128; ++x)
            if (redOf(frame.at(x, 32)) != 0 && redOf(frame.at(x, 32)) != 255) ++graded;
        return graded;
    };
    setSpriteFiltering(false);
    EXPECT_EQ(gradedPixels(), 0);
    setSpriteFiltering(true);
    // At twice the size from x 0, pixel 63 samples the image at 31.75 and pixel 64 at 32.25. Both
    // fall between the texel centres 31.5 and 32.5, so two pixels are graded.
    EXPECT_GE(gradedPixels(), 2);
    // Still one upload after both settings: the filter changed on the existing texture, without
    // sending the pixels again.
    EXPECT_EQ(textureUploadCount(), 1);
}

TEST_F(HeadlessScreen, EmptySlotDisplaysNothing)
{
    clearScreen(Background);
    // Nothing was created in this slot, so both ways of drawing must leave the background
    // untouched.
    displaySprite(TestSprite, 0, 0);
    const Corner corners[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    displaySpriteOnCorners(TestSprite, corners);
    presentScreen();
    for (const Color pixel : presented().pixels) ASSERT_EQ(pixel, Background);
}

TEST_F(HeadlessScreen, ScreenPointsAndBoxesAreOpaque)
{
    clearScreen(0);
    // The third point is beyond the right edge of the 160-pixel screen; drawing it must not upset
    // the other two.
    const ScreenPoint points[] = {{3, 4}, {159, 119}, {200, 5}};
    screenDrawPoints(points, 3, composeColor(1, 2, 3, 0));
    // Alpha 10 is ignored here just as alpha 0 is for the points: the box is expected to cover the
    // background fully.
    screenFillRect(10, 20, 5, 3, composeColor(90, 80, 70, 10));
    presentScreen();
    const FrameImage frame = presented();
    EXPECT_EQ(frame.at(3, 4), opaque(composeColor(1, 2, 3, 0)));
    EXPECT_EQ(frame.at(159, 119), opaque(composeColor(1, 2, 3, 0)));
    EXPECT_EQ(frame.at(4, 4), opaque(0));
    // The box covers x 10 to 14 and y 20 to 22; the scan adds one pixel on each side to catch a
    // box that is too large.
    for (std::int32_t y = 19; y <= 23; ++y)
        for (std::int32_t x = 9; x <= 15; ++x) {
            const bool inside = x >= 10 && x < 15 && y >= 20 && y < 23;
            ASSERT_EQ(frame.at(x, y), inside ? opaque(composeColor(90, 80, 70, 0)) : opaque(0)) << x << "," << y;
        }
    EXPECT_TRUE(screenAvailable());
    EXPECT_EQ(screenPixelWidth(), ScreenWidth);
    EXPECT_EQ(screenPixelHeight(), ScreenHeight);
}

TEST_F(HeadlessScreen, TextLandsInsideItsWidthInItsColour)
{
    ASSERT_TRUE(loadFont(0, "Arial", 12, true));
    const std::string text = "scale: x1.0000";
    const std::int32_t width = measureTextWidth(0, text);
    ASSERT_GT(width, 0);
    clearScreen(0);
    screenDrawText(4, 20, text, 0, OpaqueWhite);
    presentScreen();
    const FrameImage frame = presented();
    std::int32_t white = 0;
    for (std::int32_t y = 0; y < ScreenHeight; ++y)
        for (std::int32_t x = 0; x < ScreenWidth; ++x) {
            const Color pixel = frame.at(x, y);
            if (pixel == opaque(0)) continue;
            // The drawing position is the text's top left corner. Ink must stay within the
            // measured width and within 18 rows, y 20 to 37.
            ASSERT_TRUE(x >= 4 && x < 4 + width && y >= 20 && y < 20 + 18) << x << "," << y;
            // Smoothed edges of white ink on black come out grey, so equal channels are required
            // here rather than pure white.
            ASSERT_TRUE(redOf(pixel) == greenOf(pixel) && greenOf(pixel) == blueOf(pixel)) << "white ink only";
            if (pixel == OpaqueWhite) ++white;
        }
    // Requiring a number of fully white pixels rules out a text that is blank or only faintly
    // drawn.
    EXPECT_GT(white, 20);
}

TEST_F(HeadlessScreen, UnchangedTextIsRenderedOnce)
{
    ASSERT_TRUE(loadFont(0, "Arial", 12, true));
    for (std::int32_t frame = 0; frame < 10; ++frame) {
        clearScreen(0);
        screenDrawText(0, 0, "orbits (o): off", 0, OpaqueWhite);
        presentScreen();
    }
    EXPECT_EQ(textRenderCount(), 1);
    // A new colour and a new string each need their own rendering, which brings the count from 1
    // to 3. The count rises at the draw call, with no present needed.
    screenDrawText(0, 0, "orbits (o): off", 0, composeColor(255, 0, 0, 255));
    screenDrawText(0, 0, "orbits (o): on", 0, OpaqueWhite);
    EXPECT_EQ(textRenderCount(), 3);
    // A font loaded into the slot again renders anew.
    ASSERT_TRUE(loadFont(0, "Arial", 14, true));
    // Text and colour are the same as in the last draw, so only the reloaded font can explain the
    // fourth rendering.
    screenDrawText(0, 0, "orbits (o): on", 0, OpaqueWhite);
    EXPECT_EQ(textRenderCount(), 4);
}

TEST_F(HeadlessScreen, TextCacheKeepsTheMostRecentlyUsed)
{
    ASSERT_TRUE(loadFont(0, "Arial", 12, true));
    screenDrawText(0, 0, "kept", 0, OpaqueWhite);
    // Enough other texts to push out anything not used in between.
    for (std::int32_t i = 0; i < 200; ++i) {
        screenDrawText(0, 0, "text " + std::to_string(i), 0, OpaqueWhite);
        // Drawing this text again after each new one keeps it the most recently used, so it should
        // not be the one pushed out.
        screenDrawText(0, 0, "kept", 0, OpaqueWhite);
    }
    // 200 numbered texts plus one rendering of "kept" make 201. A cache that dropped its oldest
    // entry regardless of use would render "kept" again.
    EXPECT_EQ(textRenderCount(), 201);
    // By now "text 0" is the least recently used of 201 texts. Rendering it again shows that the
    // cache is bounded, not just growing.
    screenDrawText(0, 0, "text 0", 0, OpaqueWhite);
    EXPECT_EQ(textRenderCount(), 202);
}

TEST_F(HeadlessScreen, ObserverSeesEveryPresentedFrame)
{
    struct Seen {
        std::int32_t frames = 0;
        Color firstPixel = 0;
    } seen;
    // The lambda captures nothing and reaches its counters through the context pointer, so `seen`
    // must outlive the registration.
    setPresentObserver(
        [](const FrameImage& frame, void* context) {
            auto* s = static_cast<Seen*>(context);
            ++s->frames;
            s->firstPixel = frame.at(0, 0);
        },
        &seen);
    clearScreen(composeColor(9, 8, 7, 255));
    presentScreen();
    clearScreen(composeColor(1, 1, 1, 255));
    presentScreen();
    EXPECT_EQ(seen.frames, 2);
    EXPECT_EQ(seen.firstPixel, composeColor(1, 1, 1, 255));
    // The observer is removed while `seen` still exists, and the next present must leave the count
    // at 2.
    setPresentObserver(nullptr, nullptr);
    presentScreen();
    EXPECT_EQ(seen.frames, 2);
}

TEST_F(HeadlessScreen, ScriptedClockAdvancesPerPresentedFrame)
{
    // The scripted clock starts at 100000 and gains 16 ms per present, so two frames bring it to
    // 100032. Reading it does not move it.
    EXPECT_EQ(readClockMs(), 100000);
    presentScreen();
    presentScreen();
    EXPECT_EQ(readClockMs(), 100032);
    setScriptedClock(2147483600, 100);
    presentScreen();
    // 2147483600 + 100 is 53 past the largest signed 32-bit value, so the clock must wrap to
    // -2147483596 instead of sticking or stopping.
    EXPECT_EQ(readClockMs(), static_cast<std::int32_t>(2147483700u));
    // A step of 0 freezes the clock: presenting a frame leaves it at 5.
    setScriptedClock(5, 0);
    presentScreen();
    EXPECT_EQ(readClockMs(), 5);
}

TEST_F(HeadlessScreen, CloseRequestIsNotHeldBackByMouseMotion)
{
    setMousePosition(0, 0);
    // Far more motions than the test needs to move the mouse: had they entered the window queue,
    // the close request would come out behind them.
    for (std::int32_t i = 0; i < 1000; ++i) ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::MouseMotion, 1, 0));
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::Quit, 0, 0));
    EXPECT_EQ(takeWindowEvent(), WindowEvent::CloseRequest);
    EXPECT_EQ(takeWindowEvent(), WindowEvent::None);
    // The motion went to the mouse, not into the window events.
    examineMouse();
    // A thousand steps of one pixel from x 0 would end at 1000; the position is held at the last
    // column, 159.
    EXPECT_EQ(mouseReading().x, ScreenWidth - 1);
}

TEST_F(HeadlessScreen, WindowEventsComeOneAtATimeInOrder)
{
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::WindowExposed, 0, 0));
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::WindowClose, 0, 0));
    EXPECT_EQ(takeWindowEvent(), WindowEvent::Other);
    EXPECT_EQ(takeWindowEvent(), WindowEvent::CloseRequest);
    EXPECT_EQ(takeWindowEvent(), WindowEvent::None);
    // A close request queued by the program comes out just like one from a window event.
    queueCloseRequest();
    EXPECT_EQ(takeWindowEvent(), WindowEvent::CloseRequest);
}

TEST_F(HeadlessScreen, FullQueueDropsOldEventsButNeverACloseRequest)
{
    queueCloseRequest();
    // Three times the capacity forces the queue to drop events while a close request sits at its
    // front, where the oldest would normally go first.
    for (std::int32_t i = 0; i < 3 * WindowEventQueueCapacity; ++i)
        ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::WindowExposed, 0, 0));
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::Quit, 0, 0));
    EXPECT_EQ(takeWindowEvent(), WindowEvent::CloseRequest);
    // The queue was full, so taking one event leaves one less than its capacity. The later Quit
    // must be among them, which the count of closes below confirms.
    EXPECT_EQ(queuedWindowEventCount(), WindowEventQueueCapacity - 1);
    std::int32_t closes = 0;
    std::int32_t taken = 0;
    for (WindowEvent event = takeWindowEvent(); event != WindowEvent::None; event = takeWindowEvent()) {
        ++taken;
        if (event == WindowEvent::CloseRequest) ++closes;
    }
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(taken, WindowEventQueueCapacity - 1);
}

TEST_F(HeadlessScreen, SecondScreenIsRefused)
{
    EXPECT_FALSE(openScreen(ScreenWidth, ScreenHeight));
    // The refused second call must leave the first screen usable.
    EXPECT_TRUE(screenAvailable());
}

TEST(HeadlessBackend, FailingServicesFailTheirInit)
{
    struct FailCase {
        bool keyboard, screen, mouse;
    };
    // Each case breaks one service, and the other two must still start, so a failure does not
    // spread. The release at the end of each round gives the next one a fresh start.
    for (const FailCase fail : {FailCase{true, false, false}, FailCase{false, true, false}, FailCase{false, false, true}}) {
        HeadlessSetup setup;
        setup.keyboardFails = fail.keyboard;
        setup.screenFails = fail.screen;
        setup.mouseFails = fail.mouse;
        selectHeadlessBackend(setup);
        EXPECT_EQ(initKeyboard(), !fail.keyboard);
        EXPECT_EQ(initScreenService(), !fail.screen);
        EXPECT_EQ(initMouse(), !fail.mouse);
        releasePlatform();
    }
}

TEST(HeadlessBackend, DesktopComesFromTheSetup)
{
    HeadlessSetup setup;
    setup.desktop = DesktopMode{1024, 768, 24, 75};
    selectHeadlessBackend(setup);
    EXPECT_TRUE(headlessBackendSelected());
    DesktopMode mode;
    ASSERT_TRUE(queryDesktop(mode));
    EXPECT_EQ(mode.width, 1024);
    EXPECT_EQ(mode.height, 768);
    EXPECT_EQ(mode.depth, 24);
    EXPECT_EQ(mode.refreshRate, 75);
    releasePlatform();
}

TEST(HeadlessBackend, ReleaseLeavesNothingForTheNextScenario)
{
    selectHeadlessBackend(HeadlessSetup{});
    ASSERT_TRUE(openScreen(ScreenWidth, ScreenHeight));
    ASSERT_TRUE(loadFont(1, "Arial", 14, true));
    fillSprite(TestSprite, 8, 8, opaque(0xFFFFFF));
    displaySprite(TestSprite, 0, 0);
    screenDrawText(0, 0, "x", 1, OpaqueWhite);
    // Static, so the captureless lambda below can count in it without a context pointer.
    static std::int32_t observed = 0;
    setPresentObserver([](const FrameImage&, void*) { ++observed; }, nullptr);
    presentScreen();
    setScriptedClock(42, 0);
    ScriptedInput input;
    input.keys[ScanEscape] = true;
    input.moveX = 30;
    input.leftButton = true;
    scriptInput(input);
    readKeyboard();
    examineMouse();
    ASSERT_TRUE(keyHeld(ScanEscape));
    // Called while the key is down so that the key memory holds something. If that survived the
    // release, the check at the end could report a key let go.
    keyReleased(ScanEscape);
    // This second script is not read before the release, so motion of 7 is left pending, as is the
    // close request. Neither may turn up in the next scenario.
    input.moveX = 7;
    scriptInput(input);
    queueCloseRequest();

    releasePlatform();
    releasePlatform();  // twice is harmless
    EXPECT_FALSE(headlessBackendSelected());
    EXPECT_FALSE(screenAvailable());
    EXPECT_STREQ(rendererName(), "");
    EXPECT_EQ(presentedFrameCount(), 0);
    EXPECT_EQ(textureUploadCount(), 0);
    EXPECT_EQ(textRenderCount(), 0);
    EXPECT_FALSE(fontLoaded(1));
    EXPECT_FALSE(spriteExists(TestSprite));
    EXPECT_EQ(mouseReading().x, 0);
    EXPECT_FALSE(mouseReading().leftButton);

    selectHeadlessBackend(HeadlessSetup{});
    ASSERT_TRUE(openScreen(ScreenWidth, ScreenHeight));
    // The same backend is selected again, and each leftover is looked for: the queued close, the
    // clock set to 42, the old frame, the observer and the scripted input.
    EXPECT_EQ(takeWindowEvent(), WindowEvent::None);
    EXPECT_EQ(readClockMs(), 100000);
    FrameImage frame;
    EXPECT_FALSE(readPresentedFrame(frame));
    presentScreen();
    // The one call was made before the release; the present just above must not reach the old
    // observer.
    EXPECT_EQ(observed, 1);
    // Nothing scripted yet: no key, no motion, no button; the old key memory is gone.
    readKeyboard();
    examineMouse();
    EXPECT_FALSE(keyHeld(ScanEscape));
    EXPECT_FALSE(keyReleased(ScanEscape));
    EXPECT_EQ(mouseReading().x, 0);
    EXPECT_FALSE(mouseReading().leftButton);
    releasePlatform();
}

// The desktop backend without any display: the program's exit-1 path.
TEST(DesktopBackend, NoDisplayFailsTheDesktopQueryAndTheServices)
{
    // With these variables removed the result does not depend on the machine running the test.
    // They stay removed for the rest of the process.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    // Releasing drops any headless selection, so the calls below go to the desktop backend.
    releasePlatform();
    ASSERT_FALSE(headlessBackendSelected());
    // Starting from ones shows that the failing query itself sets width and height to 0; a mode
    // that was left alone would still hold 1.
    DesktopMode mode{1, 1, 1, 1};
    EXPECT_FALSE(queryDesktop(mode));
    EXPECT_EQ(mode.width, 0);
    EXPECT_EQ(mode.height, 0);
    EXPECT_FALSE(initKeyboard());
    EXPECT_FALSE(initScreenService());
    EXPECT_FALSE(initMouse());
    EXPECT_FALSE(openWindow("test", 100, 100));
    releasePlatform();
}

}  // namespace
