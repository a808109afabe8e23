// The reference compositor on small hand-made pictures whose results can be
// worked out by hand, and the difference histogram on known differences.
#include <gtest/gtest.h>

#include "app/view_state.h"
#include "platform/sprites.h"
#include "tests/support/reference_compositor.h"
#include "tests/support/scene_fixture.h"
#include "world/world.h"

namespace {

constexpr Color OpaqueBlack = 0xFF000000u;

Color rgba(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha)
{
    return red | green << 8 | blue << 16 | alpha << 24;
}

SpriteImage filledImage(std::int32_t width, std::int32_t height, Color color)
{
    SpriteImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, color);
    return image;
}

FrameImage filledFrame(std::int32_t width, std::int32_t height, Color color)
{
    FrameImage frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<std::size_t>(width) * height, color | OpaqueBlack);
    return frame;
}

// 64 x 64, opaque, red = 4 x column (0..252), green = 4 x row.
SpriteImage rampImage()
{
    SpriteImage image = filledImage(64, 64, 0);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
            image.pixels[static_cast<std::size_t>(y) * 64 + x] = rgba(4 * x, 4 * y, 0, 255);
    return image;
}

FrameImage composed(const SpriteImage& image, double left, double top, double width, double height, double degrees,
                    std::int32_t frameSide = 128, Color background = 0)
{
    ReferenceCanvas canvas = canvasFromFrame(filledFrame(frameSide, frameSide, background));
    composeSprite(canvas, image, left, top, width, height, degrees);
    return frameFromCanvas(canvas);
}

TEST(ReferenceSampling, TexelCentresSitAtHalvesAndEdgesClamp)
{
    const SpriteImage ramp = rampImage();
    // At a texel centre the texel itself.
    EXPECT_DOUBLE_EQ(sampleBilinear(ramp, 10.5, 20.5).red, 40.0);
    EXPECT_DOUBLE_EQ(sampleBilinear(ramp, 10.5, 20.5).green, 80.0);
    // Halfway between two centres: their mean.
    EXPECT_DOUBLE_EQ(sampleBilinear(ramp, 11.0, 20.5).red, 42.0);
    // Before the first centre and past the last: the edge texel.
    EXPECT_DOUBLE_EQ(sampleBilinear(ramp, 0.1, 0.1).red, 0.0);
    EXPECT_DOUBLE_EQ(sampleBilinear(ramp, 63.9, 63.9).red, 252.0);
    EXPECT_DOUBLE_EQ(sampleBilinear(ramp, 63.9, 63.9).alpha, 255.0);
}

TEST(ReferenceSampling, TwiceMagnifiedRampAndCheckerboard)
{
    // Shown at 2x, pixel x samples u = (x + 0.5) / 2, a quarter texel off a centre.
    const FrameImage ramp = composed(rampImage(), 0, 0, 128, 128, 0.0);
    EXPECT_EQ(redOf(ramp.at(10, 0)), 19u);   // texels 4, 5 weighted 1/4, 3/4: 4 x 4.75
    EXPECT_EQ(redOf(ramp.at(11, 0)), 21u);   // 4 x 5.25
    EXPECT_EQ(redOf(ramp.at(0, 0)), 0u);     // clamped at the left edge
    EXPECT_EQ(redOf(ramp.at(127, 0)), 252u); // and at the right
    EXPECT_EQ(greenOf(ramp.at(0, 11)), 21u);

    // A checkerboard of white and black: every 2x pixel mixes four texels with
    // weights 9/16, 3/16, 3/16, 1/16, so it is 9+1 or 3+3 sixteenths white.
    SpriteImage board = filledImage(64, 64, 0);
    for (std::int32_t y = 0; y < 64; ++y)
        for (std::int32_t x = 0; x < 64; ++x)
            board.pixels[static_cast<std::size_t>(y) * 64 + x] = (x + y) % 2 == 0 ? rgba(255, 255, 255, 255) : OpaqueBlack;
    const FrameImage checker = composed(board, 0, 0, 128, 128, 0.0);
    EXPECT_EQ(redOf(checker.at(21, 21)), 159u);  // 255 x 10/16 = 159.375
    EXPECT_EQ(redOf(checker.at(22, 21)), 96u);   // 255 x 6/16 = 95.625
}

TEST(ReferenceBlending, HalfTransparentOverKnownBackground)
{
    // (200, 100, 0) at alpha 128 over (0, 0, 200): c x 128/255 + b x 127/255.
    const FrameImage frame = composed(filledImage(64, 64, rgba(200, 100, 0, 128)), 32, 32, 64, 64, 0.0, 128,
                                      rgba(0, 0, 200, 0));
    EXPECT_EQ(frame.at(64, 64), rgba(100, 50, 100, 255));  // 100.39, 50.20, 99.61
    EXPECT_EQ(frame.at(10, 10), rgba(0, 0, 200, 255));     // outside: background
    // Transparent pixels leave the background as it is.
    const FrameImage clear = composed(filledImage(64, 64, rgba(255, 255, 255, 0)), 0, 0, 128, 128, 0.0, 128,
                                      rgba(7, 8, 9, 0));
    EXPECT_EQ(clear.at(50, 50), rgba(7, 8, 9, 255));
}

TEST(ReferenceBlending, LayersStayUnroundedUntilTheEnd)
{
    // Two layers of grey 102 at alpha 1 over black: 0.4, then
    // 0.4 + 0.4 x 254/255 = 0.798, which rounds to 1; rounding every layer
    // would leave 0 after each.
    ReferenceCanvas canvas = canvasFromFrame(filledFrame(4, 4, 0));
    const SpriteImage faint = filledImage(64, 64, rgba(102, 102, 102, 1));
    composeSprite(canvas, faint, 0, 0, 4, 4, 0.0);
    composeSprite(canvas, faint, 0, 0, 4, 4, 0.0);
    EXPECT_NEAR(canvas.channels[0], 0.4 + 0.4 * 254.0 / 255.0, 1e-12);
    EXPECT_EQ(redOf(frameFromCanvas(canvas).at(0, 0)), 1u);
}

TEST(ReferenceGeometry, QuarterTurnClockwiseAboutTheCentre)
{
    // A 64 x 64 picture with its left column red: turned 90 degrees clockwise
    // on the screen, that column becomes the top row.
    SpriteImage image = filledImage(64, 64, rgba(0, 0, 255, 255));
    for (std::int32_t y = 0; y < 64; ++y) image.pixels[static_cast<std::size_t>(y) * 64] = rgba(255, 0, 0, 255);
    const FrameImage frame = composed(image, 32, 32, 64, 64, 90.0);
    EXPECT_EQ(frame.at(40, 32), rgba(255, 0, 0, 255));
    EXPECT_EQ(frame.at(95, 32), rgba(255, 0, 0, 255));
    EXPECT_EQ(frame.at(40, 33), rgba(0, 0, 255, 255));
    EXPECT_EQ(frame.at(32, 40), rgba(0, 0, 255, 255));  // the left column now shows the bottom row
    EXPECT_EQ(frame.at(31, 40), rgba(0, 0, 0, 255));    // the box itself has not moved
    // A whole turn is no turn.
    EXPECT_EQ(composed(image, 32, 32, 64, 64, 360.0).pixels, composed(image, 32, 32, 64, 64, 0.0).pixels);
}

TEST(ReferenceGeometry, CornersKeepTheirFractions)
{
    // Pixels belong to the box when their centres do: [10.5, 20.5) holds the
    // centres of pixels 10..19; [10.75, 20.75) those of 11..20.
    const SpriteImage white = filledImage(64, 64, rgba(255, 255, 255, 255));
    const auto rowCovered = [&](float left) {
        ReferenceCanvas canvas = canvasFromFrame(filledFrame(32, 32, 0));
        const Corner corners[4] = {{left, 10.5f}, {left + 10.0f, 10.5f}, {left + 10.0f, 20.5f}, {left, 20.5f}};
        composeSpriteOnCorners(canvas, white, corners);
        const FrameImage frame = frameFromCanvas(canvas);
        std::string row;
        for (std::int32_t x = 8; x < 23; ++x) row += redOf(frame.at(x, 15)) == 255u ? '#' : '.';
        return row;
    };
    EXPECT_EQ(rowCovered(10.5f), "..##########...");
    EXPECT_EQ(rowCovered(10.75f), "...##########..");
}

TEST(ReferenceFrame, LayersInTheirPlacesAndOrderOverTheScreenPass)
{
    // Flat sprites on a 300 x 200 screen at zoom 1, all opaque but the haze.
    ASSERT_TRUE(openSceneScreen(300, 200));
    viewState.mouseX = 250;
    viewState.mouseY = 150;
    lastPlanetIndex = 0;
    planets.assign(1, Planet{});
    planets[0].radius = 10;
    planets[0].screenX = 140.0f;  // a 20 x 20 square over the sun's centre (150, 100)
    planets[0].screenY = 90.0f;
    sun.size = 80;
    fillSprite(HazeSprite, 64, 64, rgba(0, 0, 255, 51));  // a fifth of blue
    setSpriteDisplaySize(HazeSprite, 300, 200);
    fillSprite(SunGlowSprite, 64, 64, rgba(0, 255, 0, 255));
    setSpriteDisplaySize(SunGlowSprite, 200, 200);  // at (150 - 100, 100 - 100)
    fillSprite(SunSprite, 64, 64, rgba(255, 255, 0, 255));
    setSpriteDisplaySize(SunSprite, 80, 80);  // at (150 - 40, 100 - 40)
    fillSprite(0, 64, 64, rgba(255, 0, 0, 255));
    fillSprite(CursorSprite, 11, 11, rgba(255, 255, 255, 255));

    const FrameImage frame = composeReferenceFrame(filledFrame(300, 200, rgba(100, 100, 100, 0)));
    const Color hazed = rgba(80, 80, 131, 255);  // 100 x 0.8, blue + 255 x 0.2
    EXPECT_EQ(frame.at(10, 10), hazed);
    EXPECT_EQ(frame.at(49, 10), hazed);
    EXPECT_EQ(frame.at(50, 10), rgba(0, 255, 0, 255));   // glow from half the screen height
    EXPECT_EQ(frame.at(109, 60), rgba(0, 255, 0, 255));
    EXPECT_EQ(frame.at(110, 60), rgba(255, 255, 0, 255));  // sun over the glow
    EXPECT_EQ(frame.at(139, 90), rgba(255, 255, 0, 255));
    EXPECT_EQ(frame.at(140, 90), rgba(255, 0, 0, 255));    // planet over the sun
    EXPECT_EQ(frame.at(159, 109), rgba(255, 0, 0, 255));
    EXPECT_EQ(frame.at(160, 110), rgba(255, 255, 0, 255));
    EXPECT_EQ(frame.at(244, 144), rgba(0, 255, 0, 255));
    EXPECT_EQ(frame.at(245, 145), rgba(255, 255, 255, 255));  // cursor from mouse - 5, over everything
    EXPECT_EQ(frame.at(255, 155), rgba(255, 255, 255, 255));
    EXPECT_EQ(frame.at(256, 156), hazed);

    // With the sun selected: its highlight over the planet, the picture at the bottom left.
    fillSprite(HighlightSprite, 64, 64, rgba(0, 255, 255, 255));
    setSpriteDisplaySize(HighlightSprite, 80, 80);
    fillSprite(InfoPictureSprite, 64, 64, rgba(255, 0, 255, 255));
    setSpriteDisplaySize(InfoPictureSprite, 100, 100);
    viewState.selection = SunSelected;
    const FrameImage selected = composeReferenceFrame(filledFrame(300, 200, rgba(100, 100, 100, 0)));
    EXPECT_EQ(selected.at(150, 100), rgba(0, 255, 255, 255));
    EXPECT_EQ(selected.at(10, 99), hazed);
    EXPECT_EQ(selected.at(10, 100), rgba(255, 0, 255, 255));
    EXPECT_EQ(selected.at(99, 199), rgba(255, 0, 255, 255));
    // Nothing selected: neither is shown, whatever the slots hold.
    viewState.selection = NoSelection;
    EXPECT_EQ(composeReferenceFrame(filledFrame(300, 200, rgba(100, 100, 100, 0))).pixels, frame.pixels);
    resetScene();
}

TEST(DifferenceHistogram, CountsPixelsByTheirLargestChannelDifference)
{
    FrameImage a = filledFrame(8, 1, 0);
    FrameImage b = a;
    const std::uint32_t redDifferences[8] = {0, 1, 2, 3, 5, 9, 16, 200};
    for (std::int32_t x = 0; x < 8; ++x) b.pixels[x] = rgba(redDifferences[x], 0, 0, 255);
    b.pixels[1] = rgba(0, 1, 1, 255);  // the largest of the three counts, not the sum
    const DifferenceHistogram histogram = compareFrames(a, b);
    const std::int64_t expected[DifferenceHistogram::BinCount] = {1, 1, 1, 1, 1, 1, 2};
    for (int bin = 0; bin < DifferenceHistogram::BinCount; ++bin) EXPECT_EQ(histogram.pixels[bin], expected[bin]) << bin;
    EXPECT_EQ(histogram.maxDifference, 200);
    EXPECT_DOUBLE_EQ(histogram.fractionWithin1(), 2.0 / 8.0);
    EXPECT_DOUBLE_EQ(histogram.fractionWithin3(), 4.0 / 8.0);
    EXPECT_EQ(describeHistogram(histogram),
              "0:1 1:1 2:1 3:1 4-7:1 8-15:1 >=16:2 max:200 within1:0.250000 within3:0.500000");
    EXPECT_EQ(compareFrames(a, b, PixelBox{6, 0, 5, 1}).pixelCount, 2);  // clipped to the frame
}

TEST(DifferenceHistogram, ShiftedComparisonForgivesOnePixelOfPlacement)
{
    // A bright column one pixel off: far off in place, exact within one pixel.
    FrameImage a = filledFrame(8, 8, 0);
    FrameImage b = a;
    for (std::int32_t y = 0; y < 8; ++y) {
        a.pixels[static_cast<std::size_t>(y) * 8 + 3] = rgba(255, 255, 255, 255);
        b.pixels[static_cast<std::size_t>(y) * 8 + 4] = rgba(255, 255, 255, 255);
    }
    const std::vector<bool> everywhere(64, true);
    EXPECT_EQ(compareFramesMasked(a, b, everywhere, true).pixels[6], 16);
    EXPECT_EQ(compareFramesShifted(a, b, everywhere, true, 1).maxDifference, 0);
    EXPECT_EQ(compareFramesShifted(a, b, everywhere, true, 0).pixels[6], 16);
    EXPECT_EQ(compareFramesMasked(a, b, everywhere, false).pixelCount, 0);
}

}  // namespace
