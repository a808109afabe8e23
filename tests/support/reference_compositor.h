#pragma once
// A plain reference for whole frames: composes the sprite layers of a frame in
// double precision from the program's state (sprite table, viewState, the
// planet records, the sun, the selection) over a copy of the frame's screen
// pass (black, stars, rings, texts; see keepScreenPasses in display.h).
//
// It reads no record of what the frame loop displayed, so a frame loop that
// draws a layer in the wrong place or order differs from it.
//
// Conventions, the ones SDL and GL use for textured quads:
// - A destination pixel (px, py) is sampled at its centre (px + 0.5, py + 0.5)
//   and belongs to a displayed box [left, right) x [top, bottom) when its centre
//   does (half-open, so boxes that meet share no pixel).
// - Bilinear filtering: texel (i, j) has its centre at (i + 0.5, j + 0.5) in
//   image coordinates; the four nearest texel centres are weighted by distance,
//   indices outside the image are clamped to its edge. Red, green, blue and
//   alpha are interpolated as stored (straight, not premultiplied alpha).
// - Blending: colour x a + background x (1 - a), a = alpha / 255, kept in
//   double for the whole frame and rounded to the nearest integer (halves up)
//   once at the end.
// - Rotation turns clockwise on the screen about the centre of the displayed box.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/sprites.h"

// A frame being composed: red, green, blue per pixel in 0..255, unrounded.
struct ReferenceCanvas {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<double> channels;  // 3 per pixel, row-major
};

// Straight red, green, blue, alpha in 0..255, unrounded.
struct ReferenceSample {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
};

ReferenceCanvas canvasFromFrame(const FrameImage& frame);
// Rounds every channel once (alpha 255).
FrameImage frameFromCanvas(const ReferenceCanvas& canvas);

// Bilinear sample of `image` at (u, v) in image coordinates (texel centres at +0.5).
ReferenceSample sampleBilinear(const SpriteImage& image, double u, double v);

// The whole image shown on the box (left, top, width x height), turned by
// `rotationDegrees` clockwise about the box's centre, blended over the canvas.
void composeSprite(ReferenceCanvas& canvas, const SpriteImage& image, double left, double top, double width,
                   double height, double rotationDegrees);

// The whole image mapped onto four corners (top-left, top-right, bottom-right,
// bottom-left). A parallelogram (every rectangle among them) is one affine map;
// any other quadrilateral is split into the triangles 0-1-2 and 0-2-3.
void composeSpriteOnCorners(ReferenceCanvas& canvas, const SpriteImage& image, const Corner corners[4]);

// The frame that the program's current state defines, over `screenPass`: haze,
// sun glow, sun, the planets each with a selected planet's highlight, the sun's
// highlight, the information picture, the cursor. Call it after the frame was
// run, with that frame's screen pass.
FrameImage composeReferenceFrame(const FrameImage& screenPass);

// One flag per pixel: on the squares of the planets the frame displays and on
// the sun's box, one pixel wider all round (where a path that places layers
// to the whole pixel may differ by an edge), except where the cursor, which
// is shown last and unscaled, is opaque.
std::vector<bool> bodyPixelMask();

// ---- Comparing frames --------------------------------------------------------

// Pixels counted by their largest absolute red, green or blue difference.
struct DifferenceHistogram {
    static constexpr int BinCount = 7;  // 0, 1, 2, 3, 4-7, 8-15, >= 16
    std::int64_t pixels[BinCount] = {};
    std::int64_t pixelCount = 0;
    std::int32_t maxDifference = 0;
    double fractionWithin1() const;
    double fractionWithin3() const;
};

// A box of pixels, clipped to the frames when compared.
struct PixelBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Frames of equal size compared over the whole frame or over `box`; an empty
// histogram when the sizes differ.
DifferenceHistogram compareFrames(const FrameImage& a, const FrameImage& b);
DifferenceHistogram compareFrames(const FrameImage& a, const FrameImage& b, const PixelBox& box);

// Frames compared only where `mask` (one flag per pixel, row-major) equals `where`.
DifferenceHistogram compareFramesMasked(const FrameImage& a, const FrameImage& b, const std::vector<bool>& mask,
                                        bool where);

// As compareFramesMasked, but each pixel of `a` is counted by its best match
// among the pixels of `b` within `reach` pixels in x and y (for paths that
// place layers to the whole pixel: what remains is more than a shifted edge).
DifferenceHistogram compareFramesShifted(const FrameImage& a, const FrameImage& b, const std::vector<bool>& mask,
                                         bool where, std::int32_t reach);

// One line: "0:N 1:N 2:N 3:N 4-7:N 8-15:N >=16:N max:M within1:F within3:F".
std::string describeHistogram(const DifferenceHistogram& histogram);

// Writes `frame` as a binary PPM (for looking at a failing comparison); false on error.
bool writeFramePpm(const FrameImage& frame, const std::string& path);
// A picture of where two frames differ: black where equal, brighter with the
// largest channel difference (x 16, saturating).
FrameImage differencePicture(const FrameImage& a, const FrameImage& b);
