#pragma once
// Inside the compositor only: the screen pass (opaque points and boxes,
// blended texts) in a buffer of its own, kept between frames. Each call is
// marked in the damage tiles as it is issued but only logged; applying the
// pass draws the log into the tiles whose hash or footprint differ from those
// of what the buffer holds, each filled with the clear colour first. A tile's
// hash follows the calls into it in order, so the others hold their pixels
// already: orbit rings that stay put are not drawn again. Once applied (at the
// end of the frame, when the buffer is read, when the log is full) the
// frame's later calls are drawn as issued.
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "platform/color.h"
#include "platform/compositor/damage.h"
#include "platform/internal/screen_buffer.h"
#include "platform/internal/screen_target.h"

struct ComposedGlyphs;

// Logged points of a call that follow each other in one tile: from
// `firstPoint` up to the next run's first point (or the call's end).
struct PointRun {
    std::uint32_t tile = 0;
    std::uint32_t firstPoint = 0;
};

// A drawing call in the pass's log.
enum class PassCallKind : std::uint8_t { Points, Box, Glyphs };

struct PassCall {
    PassCallKind kind = PassCallKind::Points;
    std::uint32_t value = 0;       // points and boxes: the pixel they write
    std::uint32_t firstPoint = 0;  // points: [firstPoint, endPoint) of the logged points
    std::uint32_t endPoint = 0;
    std::uint32_t firstRun = 0;    // and [firstRun, endRun) of the logged runs they make
    std::uint32_t endRun = 0;
    PixelBox box;  // boxes: the box, on screen; glyphs: where they land, x1 and y1 clipped to it
    const ComposedGlyphs* glyphs = nullptr;
};

struct ScreenPass {
    std::int32_t width = 0;
    std::int32_t height = 0;
    ScreenBuffer<std::uint32_t> pixels;  // XRGB8888, one row per screen width
    pixman_image_t* image = nullptr;
    Color clearedTo = 0;  // what the pixels no call wrote hold
    // What the buffer holds, per tile: the hash and the footprint of the calls
    // drawn into it; nothing known of any tile after a new clear colour.
    std::vector<std::uint64_t> heldHashes;
    std::vector<std::uint8_t> heldFootprint;
    bool heldUnknown = false;
    // The rows of each tile (a bit each, the top one lowest) that the calls
    // the buffer holds may have written, and those of the frame's calls: a
    // changed tile is filled only in those rows. Boxes and texts take all.
    std::vector<std::uint16_t> heldRows;
    std::vector<std::uint16_t> drawnRows;
    // One row of the clear colour's pixel, read instead of the rows that hold
    // nothing else.
    std::vector<std::uint32_t> plainRow;
    // Whether the buffer holds every call of the frame so far, so that the
    // next ones are drawn as issued; else the calls not drawn yet and their
    // points on screen (bounded: see drawPassPoints), the first
    // loggedPointCount of loggedPoints, which is grown, never shrunk, and
    // their runs tile by tile, so that applying looks a run up at a time.
    bool drawingAsIssued = false;
    std::vector<PassCall> calls;
    std::vector<ScreenPoint> loggedPoints;
    std::size_t loggedPointCount = 0;
    std::vector<PointRun> loggedRuns;
    std::size_t loggedRunCount = 0;
    std::vector<std::uint8_t> changedTiles;  // where applying draws
};

// False when the buffer cannot be allocated.
bool startScreenPass(ScreenPass& pass, std::int32_t width, std::int32_t height);
void stopScreenPass(ScreenPass& pass);

// A new pass that will leave only `color` where it draws nothing (a new
// colour damages everything). A clear that restarts a frame drops the calls
// not drawn yet; the tiles the frame wrote are damaged as well.
void clearPass(ScreenPass& pass, DamageTiles& tiles, Color color, bool restartingFrame);

// A pass whose log would grow past a sixteenth of the screen's pixels (points
// and calls) is applied, and draws the rest as issued.
void drawPassPoints(ScreenPass& pass, DamageTiles& tiles, const ScreenPoint* points, std::int32_t count, Color color);
void drawPassBox(ScreenPass& pass, DamageTiles& tiles, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, Color color);
void drawPassGlyphs(ScreenPass& pass, DamageTiles& tiles, std::int32_t x, std::int32_t y, const ComposedGlyphs& glyphs);

// Makes the buffer hold every call of the frame so far: before it is read.
void applyPass(ScreenPass& pass, const DamageTiles& tiles);

// Glyphs about to be freed: a call of them still in the log is drawn first.
void releasePassGlyphs(ScreenPass& pass, const DamageTiles& tiles, const ComposedGlyphs* glyphs);
