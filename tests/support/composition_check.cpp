#include "tests/support/composition_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "tests/support/reference_compositor.h"

namespace {

constexpr std::int32_t ShiftReach = 1;  // pixels a body may be off by on a path that snaps them

void expectWithin(const DifferenceHistogram& histogram, const CompositionLimits& limits, const char* what)
{
    EXPECT_GE(histogram.fractionWithin1(), limits.minWithin1) << what << ": " << describeHistogram(histogram);
    EXPECT_GE(histogram.fractionWithin3(), limits.minWithin3) << what << ": " << describeHistogram(histogram);
    EXPECT_LE(histogram.maxDifference, limits.maxDifference) << what << ": " << describeHistogram(histogram);
}

void report(const char* path, const char* caseName, const char* what, const DifferenceHistogram& histogram)
{
    const std::string line = describeHistogram(histogram);
    std::printf("[ %s | %s ] %-7s %s\n", path, caseName, what, line.c_str());
    ::testing::Test::RecordProperty(what, line);
}

}  // namespace

void expectFrameMatchesReference(const char* caseName, const CompositionTolerance& tolerance)
{
    FrameImage screenPass;
    ASSERT_TRUE(readLastScreenPass(screenPass)) << "keepScreenPasses(true) before the frame";
    FrameImage frame;
    ASSERT_TRUE(readPresentedFrame(frame));
    const FrameImage reference = composeReferenceFrame(screenPass);
    ASSERT_EQ(frame.width, reference.width);
    ASSERT_EQ(frame.height, reference.height);

    const std::vector<bool> bodies = bodyPixelMask();
    const DifferenceHistogram whole = compareFrames(frame, reference);
    const DifferenceHistogram away = compareFramesMasked(frame, reference, bodies, false);
    const DifferenceHistogram shifted = compareFramesShifted(frame, reference, bodies, true, ShiftReach);
    report(tolerance.path, caseName, "whole", whole);
    report(tolerance.path, caseName, "away", away);
    report(tolerance.path, caseName, "shifted", shifted);

    expectWithin(whole, tolerance.wholeFrame, "whole frame");
    expectWithin(away, tolerance.awayFromBodies, "away from the bodies");
    if (tolerance.maxBodyPixelsFarOff >= 0) {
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
