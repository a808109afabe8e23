#pragma once
// One 2-D drawing service. A drawing pass targets either a sprite (exact, on the
// CPU image) or the screen (through the renderer). Shapes take their colour
// from the front colour, a circular gradient or a per-pixel filter, and write
// it according to the drawing mode.
//
// Every pass starts in DrawDefault mode with no filter and no gradient; the
// front colour and the drawing font carry over from earlier passes. Ending a
// pass that changed a sprite's pixels marks the sprite changed once. On the
// screen only plain colours are drawn (red, green, blue, made opaque): gradient
// and filter modes, alpha-only writes, flood fill and readPoint do nothing
// there, and text is drawn only there.
#include <cstdint>
#include <string_view>

#include "platform/color.h"
#include "platform/sprites.h"

// Drawing-mode flags, combined with |. DrawDefault writes red, green and blue
// and keeps the target's alpha.
enum DrawMode : std::uint32_t {
    DrawDefault = 0,
    DrawAllChannels = 1u << 0,      // write all four channels as given, no blending
    DrawAlphaOnly = 1u << 1,        // write only the alpha channel
    DrawOutline = 1u << 2,          // boxes and circles draw only their outline
    DrawTransparentText = 1u << 3,  // text without a background box
    DrawGradient = 1u << 4,         // shapes take the circular gradient's colour per pixel
    DrawFilter = 1u << 5,           // shape pixels are replaced by the filter's result (all channels)
};

// Per-pixel filter: (x, y) in the target, the primitive's colour, the pixel's
// current colour; returns the pixel's new colour (all four channels).
using PixelFilter = Color (*)(std::int32_t x, std::int32_t y, Color source, Color target);

// Starts a pass on a sprite; false (and no pass) when the slot is empty.
bool beginDrawingOnSprite(SpriteSlot slot);
// Starts a pass on the screen's current frame.
bool beginDrawingOnScreen();
void endDrawing();

// Size of the current target (0 x 0 outside a pass).
std::int32_t drawingTargetWidth();
std::int32_t drawingTargetHeight();

void setDrawMode(std::uint32_t modeFlags);
std::uint32_t drawMode();
void setFrontColor(Color color);
Color frontColor();
void setPixelFilter(PixelFilter filter);

// Circular gradient: position = distance / radius, or exactly 1 where the
// squared distance is at least the squared radius; each channel interpolated
// linearly between the surrounding stops, fraction dropped. Stops ascend.
struct GradientStop {
    double position = 0.0;
    Color color = 0;
};
constexpr std::int32_t MaxGradientStops = 8;
void setCircularGradient(std::int32_t centreX, std::int32_t centreY, std::int32_t radius,
                         const GradientStop* stops, std::int32_t stopCount);

// Primitives; pixels outside the target are skipped.
void plot(std::int32_t x, std::int32_t y);
void plotSpan(std::int32_t x, std::int32_t y, const Color* colors, std::int32_t count);  // row of colours, current write mode
Color readPoint(std::int32_t x, std::int32_t y);  // sprite targets: all four channels; 0 outside
void drawBox(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
void drawCircle(std::int32_t centreX, std::int32_t centreY, std::int32_t radius);
// 4-connected fill from (x, y) over pixels whose red, green, blue differ from
// the boundary's (alpha ignored), writing the front colour by the channel rule
// (gradient and filter do not apply); sprite targets only.
void floodFill(std::int32_t x, std::int32_t y, Color boundary);

// Text in the drawing font with its top-left at (x, y), front colour (screen only).
void setDrawingFont(std::int32_t fontSlot);
void drawText(std::int32_t x, std::int32_t y, std::string_view text);
std::int32_t textWidth(std::string_view text);
