/*
 * Compares the progress bar pixel by pixel with frames built here from plain coordinates, on a
 * screen that exists only in memory. Single calls cover chosen sizes and steps, and a recorded
 * start-up checks the whole sequence of frames. The screen is global state, so each test closes it
 * again through endScenario.
 */
#include <gtest/gtest.h>

#include "app/progress_bar.h"
#include "app/startup.h"
#include "platform/display.h"
#include "tests/support/scenario.h"

namespace {

constexpr Color FrameWhite = 0xFFFFFFFFu;
constexpr Color FrameBlack = 0xFF000000u;

// The frame the bar must be, pixel for pixel: an 800 x 40 outline centred on
// the screen and `fillWidth` columns of the 792 x 32 area 4 pixels inside it.
FrameImage expectedBarFrame(std::int32_t width, std::int32_t height, std::int32_t fillWidth)
{
    FrameImage frame;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<std::size_t>(width) * height, FrameBlack);
    const std::int32_t cx = width / 2;
    const std::int32_t cy = height / 2;
    // Writes without a bounds check, so the screen must be at least 800 x 40 for the outline to
    // fit.
    auto set = [&](std::int32_t x, std::int32_t y) { frame.pixels[static_cast<std::size_t>(y) * width + x] = FrameWhite; };
    // Both ends are included, giving 800 columns; on a screen 1024 wide they run from 112 to 911.
    for (std::int32_t x = cx - 400; x <= cx + 399; ++x) {
        set(x, cy - 20);
        set(x, cy + 19);
    }
    for (std::int32_t y = cy - 20; y <= cy + 19; ++y) {
        set(cx - 400, y);
        set(cx + 399, y);
    }
    for (std::int32_t y = cy - 16; y < cy + 16; ++y)
        for (std::int32_t x = cx - 396; x < cx - 396 + fillWidth; ++x) set(x, y);
    return frame;
}

// Reports the first differing pixel rather than a million failures.
::testing::AssertionResult sameFrame(const FrameImage& actual, const FrameImage& expected)
{
    // The sizes must be compared first, because the loop below reads both frames using the
    // dimensions of the actual one.
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "frame is " << actual.width << " x " << actual.height;
    std::int64_t differing = 0;
    std::int32_t firstX = -1;
    std::int32_t firstY = -1;
    for (std::int32_t y = 0; y < actual.height; ++y) {
        for (std::int32_t x = 0; x < actual.width; ++x) {
            if (actual.at(x, y) == expected.at(x, y)) continue;
            // The old count is tested before it is raised, so only the first difference stores its
            // position while all are counted.
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, first at (" << firstX << ", " << firstY
                                         << "): " << std::hex << actual.at(firstX, firstY) << " instead of "
                                         << expected.at(firstX, firstY);
}

// Fill length measured on the bar's middle row: white columns from the fill's left edge.
std::int32_t measuredFill(const FrameImage& frame)
{
    const std::int32_t cy = frame.height / 2;
    // Counting starts at the fill's left edge. Even a full bar ends at 792, because three black
    // columns separate it from the outline.
    std::int32_t x = frame.width / 2 - 396;
    std::int32_t length = 0;
    while (frame.at(x + length, cy) == FrameWhite && length < 800) ++length;
    return length;
}

struct BarCase {
    std::int32_t width;
    std::int32_t height;
    std::int32_t step;
    std::int32_t total;
    // Written out by hand rather than computed, so the cases do not repeat the formula they check.
    std::int32_t fillWidth;
};

void PrintTo(const BarCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height << " step " << c.step << " of " << c.total;
}

class ProgressBar : public ::testing::TestWithParam<BarCase> {
protected:
    void TearDown() override { endScenario(); }
};

TEST_P(ProgressBar, DrawsExactlyTheOutlineAndTheFill)
{
    const BarCase& c = GetParam();
    ASSERT_TRUE(openHeadlessScreen(c.width, c.height));
    // Opening the screen may already have presented frames, so only the increase is checked: one
    // call must present exactly one frame.
    const std::int64_t before = presentedFrameCount();
    drawProgressBar(c.step, c.total);
    EXPECT_EQ(presentedFrameCount() - before, 1);
    EXPECT_TRUE(sameFrame(lastFrame(), expectedBarFrame(c.width, c.height, c.fillWidth)));
}

// Each step adds the whole part of 792 / total: for 17 steps that is 46, so step 5 gives 230 and
// step 16 gives 736. The last step fills all 792 to hide the lost remainder.
INSTANTIATE_TEST_SUITE_P(Steps, ProgressBar,
                         ::testing::Values(BarCase{1024, 768, 0, 17, 0}, BarCase{1024, 768, 1, 17, 46},
                                           BarCase{1024, 768, 16, 17, 736},
                                           BarCase{1024, 768, 17, 17, 792},  // not 17 x 46 = 782
                                           BarCase{1024, 768, 0, 3, 0}, BarCase{1024, 768, 1, 3, 264},
                                           BarCase{1024, 768, 2, 3, 528}, BarCase{1024, 768, 3, 3, 792},
                                           BarCase{1025, 769, 11, 22, 396},  // odd sizes: halves truncate
                                           BarCase{1920, 1080, 5, 17, 230}));

TEST(ProgressBarGeometry, OnFullHdTheOutlineStartsAt560By520AndTheFillAt564By524)
{
    ASSERT_TRUE(openHeadlessScreen(1920, 1080));
    drawProgressBar(1, 3);
    const FrameImage frame = lastFrame();
    ASSERT_EQ(frame.width, 1920);
    // From the centre (960, 540), going 400 left and 20 up gives 560, 520.
    EXPECT_EQ(frame.at(560, 520), FrameWhite);
    EXPECT_EQ(frame.at(559, 520), FrameBlack);
    EXPECT_EQ(frame.at(560, 519), FrameBlack);
    EXPECT_EQ(frame.at(1359, 559), FrameWhite);  // bottom-right corner of the outline
    EXPECT_EQ(frame.at(1360, 559), FrameBlack);
    EXPECT_EQ(frame.at(564, 524), FrameWhite);
    EXPECT_EQ(frame.at(563, 524), FrameBlack);  // 3-pixel black margin inside the outline
    EXPECT_EQ(frame.at(564, 523), FrameBlack);
    // One step of three fills 264 columns, so the last white one is 564 + 263; row 555 is the last
    // of the 32 fill rows.
    EXPECT_EQ(frame.at(564 + 263, 555), FrameWhite);
    EXPECT_EQ(frame.at(564 + 264, 555), FrameBlack);
    EXPECT_EQ(frame.at(564, 556), FrameBlack);
    endScenario();
}

// Start-up with 15 planets shows 19 bar frames, each the bar alone.
TEST(ProgressBarDuringStartUp, ShowsEveryStepInOrderAsCompleteFrames)
{
    constexpr std::int32_t Width = 1024;
    constexpr std::int32_t Height = 768;
    FrameRecorder recorder;
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(Width, Height), 99, {}, &recorder));
    // Stops recording once start-up is over, so later frames are not added and nothing keeps
    // pointing at the local recorder.
    recordFrames(nullptr);

    const std::int32_t total = 17;
    // The full bar is shown twice, so 18 different steps make 19 frames.
    const std::int32_t steps[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 17};
    // Has to stop the test on a mismatch, because the loop indexes the recorded frames by this
    // count.
    ASSERT_EQ(recorder.frames.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const std::int32_t fill = steps[i] == total ? 792 : steps[i] * (792 / total);
        // Checked separately from the whole frame because a wrong fill length is easier to read
        // than a count of differing pixels.
        EXPECT_EQ(measuredFill(recorder.frames[i]), fill) << "frame " << i;
        EXPECT_TRUE(sameFrame(recorder.frames[i], expectedBarFrame(Width, Height, fill))) << "frame " << i;
    }
    endScenario();
}

}  // namespace
