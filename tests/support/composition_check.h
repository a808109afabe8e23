#pragma once
// Checks the frame just presented against the reference compositor, under the
// tolerance of the drawing path that presented it, and reports the figures.
#include <cstdint>

// How close a path must come to the reference over a set of pixels.
struct CompositionLimits {
    double minWithin1 = 0.0;  // fraction of pixels within 1 in every channel
    double minWithin3 = 0.0;  // fraction within 3
    std::int32_t maxDifference = 255;
};

struct CompositionTolerance {
    const char* path = "";              // named in the printed figures
    CompositionLimits wholeFrame;       // every pixel, in place
    CompositionLimits awayFromBodies;   // off bodyPixelMask (planets' squares, sun's box), in place
    // On the bodies: at most this many pixels 16 or more off their best match
    // within one pixel of the reference (negative: no limit).
    std::int64_t maxBodyPixelsFarOff = -1;
};

// The CPU compositor (headless, and desktops whose GL runs on the CPU): within
// 1 on 99.9 % of the pixels and within 3 everywhere, bodies placed exactly.
CompositionTolerance compositorTolerance();

// Builds the reference from the screen pass kept by keepScreenPasses and the
// program's state, compares it with the last presented frame, prints one line
// per comparison ("[ path | case ] whole|away|shifted HISTOGRAM") and records
// them as test properties, and expects `tolerance`. With
// TIVORRA_COMPOSITION_DUMP=DIR it writes DIR/CASE_{frame,reference,difference}.ppm.
void expectFrameMatchesReference(const char* caseName, const CompositionTolerance& tolerance);

// Scenario pieces shared by the paths' tests.

// The biggest planet whose displayed square lies wholly on the screen, clear
// of the sun's box and of the info panel; -1 if none.
std::int32_t planetClearOfSunAndPanel();

// No generated orbit reaches the sun's disc: moves the biggest planet's orbit
// onto it, so that the next frames show a planet over the sun. False without planets.
bool moveBiggestPlanetOntoSun();
