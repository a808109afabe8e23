/*
 * Measures how far the presented frame is from a reference composed on the CPU, and picks or
 * arranges planets for such scenes. One comparison covers the whole frame, one the pixels away
 * from the bodies, and one the bodies with a small shift allowed. The reference and the body mask
 * are built from the current global state, so the check must run before that state moves on from
 * the presented frame.
 */
#include "tests/support/composition_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/view_state.h"
#include "platform/display.h"
#include "tests/support/reference_compositor.h"
#include "world/world.h"

namespace {

constexpr std::int32_t ShiftReach = 1;  // pixels a body may be off by on a path that snaps them

constexpr double ScreenMargin = 20.0;     // a chosen planet keeps this far inside the screen,
constexpr double PanelClearance = 120.0;  // this far above its bottom (the info panel),
constexpr double SunClearance = 10.0;     // and this far outside the sun's box

void expectWithin(const DifferenceHistogram& histogram, const CompositionLimits& limits, const char* what)
{
    EXPECT_GE(histogram.fractionWithin1(), limits.minWithin1) << what << ": " << describeHistogram(histogram);
    EXPECT_GE(histogram.fractionWithin3(), limits.minWithin3) << what << ": " << describeHistogram(histogram);
    EXPECT_LE(histogram.maxDifference, limits.maxDifference) << what << ": " << describeHistogram(histogram);
}

// The property's key is only `what`, so a second check within the same test replaces the recorded
// figures of the first; the printed lines keep both.
void report(const char* path, const char* caseName, const char* what, const DifferenceHistogram& histogram)
{
    const std::string line = describeHistogram(histogram);
    std::printf("[ %s | %s ] %-7s %s\n", path, caseName, what, line.c_str());
    ::testing::Test::RecordProperty(what, line);
}

}  // namespace

// Worst figures over the headless cases and the desktop ones under Xvfb: whole
// frame within 1 0.99975, max 3 (one pixel); away from the bodies within 1
// 0.999998, max 2; no body pixel 16 or more off.
CompositionTolerance compositorTolerance()
{
    CompositionTolerance tolerance;
    tolerance.path = "compositor";
    // The values are the share within 1, the share within 3 and the largest difference.
    tolerance.wholeFrame = {0.999, 1.0, 3};
    tolerance.awayFromBodies = {0.999, 1.0, 3};
    // Zero is a real limit here; only a negative number turns the check off.
    tolerance.maxBodyPixelsFarOff = 0;
    return tolerance;
}

void expectFrameMatchesReference(const char* caseName, const CompositionTolerance& tolerance)
{
    // A failed ASSERT leaves only this function, so the calling test carries on.
    FrameImage screenPass;
    ASSERT_TRUE(readLastScreenPass(screenPass)) << "keepScreenPasses(true) before the frame";
    FrameImage frame;
    ASSERT_TRUE(readPresentedFrame(frame));
    const FrameImage reference = composeReferenceFrame(screenPass);
    // The comparisons go pixel by pixel, so the sizes must agree first.
    ASSERT_EQ(frame.width, reference.width);
    ASSERT_EQ(frame.height, reference.height);

    const std::vector<bool> bodies = bodyPixelMask();
    const DifferenceHistogram whole = compareFrames(frame, reference);
    const DifferenceHistogram away = compareFramesMasked(frame, reference, bodies, false);
    // The flag picks the side of the mask: false above takes the pixels off the bodies, true takes
    // those on them.
    const DifferenceHistogram shifted = compareFramesShifted(frame, reference, bodies, true, ShiftReach);
    report(tolerance.path, caseName, "whole", whole);
    report(tolerance.path, caseName, "away", away);
    report(tolerance.path, caseName, "shifted", shifted);

    expectWithin(whole, tolerance.wholeFrame, "whole frame");
    expectWithin(away, tolerance.awayFromBodies, "away from the bodies");
    if (tolerance.maxBodyPixelsFarOff >= 0) {
        // The last bin collects every difference of 16 or more.
        EXPECT_LE(shifted.pixels[DifferenceHistogram::BinCount - 1], tolerance.maxBodyPixelsFarOff)
            << "bodies' pixels 16 or more off within one pixel: " << describeHistogram(shifted);
    }

    if (const char* folder = std::getenv("TIVORRA_COMPOSITION_DUMP")) {
        const std::string stem = std::string(folder) + "/" + caseName;
        writeFramePpm(frame, stem + "_frame.ppm");
        writeFramePpm(reference, stem + "_reference.ppm");
        writeFramePpm(differencePicture(frame, reference), stem + "_difference.ppm");
    }
}

std::int32_t planetClearOfSunAndPanel()
{
    std::int32_t best = -1;
    // Half the sun's displayed box plus the clearance: size 238 at zoom 1 gives 119 + 10 = 129.
    const double sunHalf = sun.size / 2 * viewState.zoomScale + SunClearance;
    for (std::int32_t i = 0; i <= lastPlanetIndex && static_cast<std::size_t>(i) < planets.size(); ++i) {
        const Planet& planet = planets[static_cast<std::size_t>(i)];
        if (planet.kind == EmptyOrbit) continue;
        // screenX and screenY are the square's top left corner, so its centre lies side / 2
        // further on.
        const double side = planet.radius * viewState.zoomScale * 2.0;
        if (planet.screenX < ScreenMargin || planet.screenY < ScreenMargin ||
            planet.screenX + side > viewState.screenWidth - ScreenMargin ||
            planet.screenY + side > viewState.screenHeight - PanelClearance)
            continue;
        const double fromCentreX = planet.screenX + side / 2 - viewState.screenWidth / 2.0;
        const double fromCentreY = planet.screenY + side / 2 - viewState.screenHeight / 2.0;
        // The square is rejected only if it is close on both axes. Using the whole side leaves
        // room to spare: with sunHalf 129 and side 34 it needs 163 pixels on one axis, though 146
        // would already clear the box.
        if (std::abs(fromCentreX) < sunHalf + side && std::abs(fromCentreY) < sunHalf + side) continue;
        // Of equally big planets the first one stays chosen.
        if (best < 0 || planet.radius > planets[static_cast<std::size_t>(best)].radius) best = i;
    }
    return best;
}

bool moveBiggestPlanetOntoSun()
{
    Planet* biggest = nullptr;
    for (Planet& planet : planets)
        if (planet.kind != EmptyOrbit && (biggest == nullptr || planet.radius > biggest->radius)) biggest = &planet;
    if (biggest == nullptr) return false;
    // A quarter of the size is half the sun's radius, so the planet's centre is well inside the
    // disc: size 238 gives an orbit of 59 against a radius of 119.
    biggest->orbitRadius = sun.size / 4;
    return true;
}
