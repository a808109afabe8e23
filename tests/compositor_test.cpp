// The CPU compositor: frames redrawn only where they changed equal frames
// composed whole, the backdrop stands for the sprites it holds, filtering is
// of straight colour and alpha, and the choice of screen by what the display
// offers GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/view_state.h"
#include "platform/display.h"
#include "platform/fonts.h"
#include "platform/compositor/compose_damage.h"
#include "platform/compositor/composed_screen.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/mapped_blend.h"
#include "platform/compositor/mapped_blend_lanes.h"
#include "platform/internal/screen_buffer.h"
#include "platform/internal/screen_target.h"
#include "platform/internal/sprite_store.h"
#include "platform/x11/x11_connection.h"
#include "platform/sprites.h"
#include "tests/support/scenario.h"

namespace {

// Odd, and not a whole number of damage tiles, so edge tiles are partial.
constexpr std::int32_t ScreenWidth = 331;
constexpr std::int32_t ScreenHeight = 247;
// As large again as the sun, so the glow shows round it.
constexpr std::int32_t LargeScreenWidth = 1023;
constexpr std::int32_t LargeScreenHeight = 767;
constexpr std::uint64_t Seed = 9;
// A world whose haze has many coloured specks, which the backdrop keeps apart.
constexpr std::uint64_t SpeckledSeed = 5;

// Idle frames, the cursor wandering, zoom keys and the wheel both ways, the rings on and
// off, the sun selected and a click into empty space: every kind of change.
void runScript()
{
    stepFrames(6, ScriptedInput{});
    for (std::int32_t i = 0; i < 5; ++i) stepFrame(mouseMotion(7, -3));
    stepFrames(4, keysHeld({ScanMinus}));
    stepFrames(3, ScriptedInput{});
    stepFrame(wheelMotion(20.0));
    stepFrames(2, ScriptedInput{});
    stepFrame(wheelMotion(-30.0));  // the glow shrinks well inside its old square
    stepFrames(2, ScriptedInput{});
    stepFrame(keysHeld({ScanO}));
    stepFrames(3, ScriptedInput{});
    stepFrame(mouseMotion(-35, 15));  // back near the centre, over the sun
    stepFrame(leftButtonDown());
    stepFrames(4, ScriptedInput{});
    stepFrames(3, keysHeld({ScanEquals}));
    stepFrames(2, ScriptedInput{});
    stepFrame(mouseMotion(-150, -110));  // the top-left corner, empty space
    stepFrame(leftButtonDown());
    stepFrames(3, ScriptedInput{});
    stepFrame(keysHeld({ScanO}));
    stepFrames(4, ScriptedInput{});
}

std::vector<FrameImage> scriptedFrames(const CompositorChecks& checks, std::int32_t width = ScreenWidth,
                                      std::int32_t height = ScreenHeight, std::uint64_t seed = Seed)
{
    setCompositorChecks(checks);
    FrameRecorder recorder;
    EXPECT_TRUE(startHeadlessScenario(headlessDesktop(width, height), seed, {"6"}, &recorder));
    runScript();
    endScenario();
    setCompositorChecks(CompositorChecks{});
    return recorder.frames;
}

std::int32_t largestChannelDifference(const FrameImage& a, const FrameImage& b)
{
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            const auto first = static_cast<std::int32_t>((a.pixels[i] >> shift) & 255u);
            const auto second = static_cast<std::int32_t>((b.pixels[i] >> shift) & 255u);
            largest = std::max(largest, std::abs(first - second));
        }
    return largest;
}

// Frames equal pixel for pixel; `what` names the pair in a failure.
void expectSameFrames(const std::vector<FrameImage>& a, const std::vector<FrameImage>& b, std::int32_t width,
                      const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    ASSERT_GT(a.size(), 50u) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::size_t differing = 0;
        std::size_t first = 0;
        for (std::size_t p = 0; p < a[i].pixels.size(); ++p)
            if (a[i].pixels[p] != b[i].pixels[p] && differing++ == 0) first = p;
        ASSERT_EQ(differing, 0u) << what << ": frame " << i << ", first at x " << first % width << " y " << first / width;
    }
}

void expectDamageGivesWholeFrames(std::int32_t width, std::int32_t height)
{
    const std::vector<FrameImage> damaged = scriptedFrames(CompositorChecks{}, width, height);
    const std::vector<FrameImage> whole = scriptedFrames(CompositorChecks{true, false}, width, height);
    expectSameFrames(damaged, whole, width, std::to_string(width) + " x " + std::to_string(height));
}

TEST(CompositorDamage, RedrawingOnlyTheDamageGivesTheWholeFrames)
{
    expectDamageGivesWholeFrames(ScreenWidth, ScreenHeight);
    expectDamageGivesWholeFrames(LargeScreenWidth, LargeScreenHeight);
}

// Large damage (the first frame, the zoom's) is composed by row bands on
// several threads, each band's rows under the sprites and then every sprite
// over them: the frames of one thread composing each rectangle in one go.
TEST(CompositorDamage, RowBandsGiveTheFramesOfOneThread)
{
    CompositorChecks alone;
    alone.bands = BandSharing::Never;
    for (const bool whole : {false, true}) {
        CompositorChecks banded;
        banded.bands = BandSharing::WhenLarge;
        banded.wholeFrames = alone.wholeFrames = whole;
        expectSameFrames(scriptedFrames(banded, LargeScreenWidth, LargeScreenHeight),
                         scriptedFrames(alone, LargeScreenWidth, LargeScreenHeight), LargeScreenWidth,
                         whole ? "whole frames" : "damage");
    }
}

// Large damage goes by row bands when the calling thread would be slow with
// it alone (5.5 ms): a 1920 x 1080 zoom frame (a few rectangles) at a fast
// core's cost stays on one thread, at 3840 x 2160 or on a slow core it is
// shared; a ring's hundreds of arcs always are; small damage never is, and
// until a frame is measured large damage always is.
TEST(CompositorDamage, LargeDamageIsSharedWhenOneThreadWouldBeSlow)
{
    struct Case {
        const char* name;
        std::int64_t pixels;
        std::size_t rectangles;
        BandSharing sharing;
        double nanosecondsPerPixel;
        bool byBands;
    };
    const Case cases[] = {
        {"1080 zoom on a fast core", 1920 * 1080, 1, BandSharing::WhenSlow, 1.7, false},
        {"1080 zoom just under the limit", 1920 * 1080, 40, BandSharing::WhenSlow, 2.6, false},
        {"1080 zoom on a slower core", 1920 * 1080, 40, BandSharing::WhenSlow, 2.7, true},
        {"4K zoom on a fast core", 3840 * 2160, 1, BandSharing::WhenSlow, 1.7, true},
        {"1080 zoom in 128 rectangles", 1920 * 1080, 128, BandSharing::WhenSlow, 1.7, false},
        {"rings shown at 1080", 600 * 1000, 129, BandSharing::WhenSlow, 1.7, true},
        {"cost not known yet", 1920 * 1080, 1, BandSharing::WhenSlow, 0.0, true},
        {"small damage on a slow core", 512 * 500, 1, BandSharing::WhenSlow, 40.0, false},
        {"small damage in many rectangles", 512 * 500, 2000, BandSharing::WhenSlow, 40.0, false},
        {"all large damage", 1920 * 1080, 1, BandSharing::WhenLarge, 1.7, true},
        {"all large damage, small", 512 * 500, 1, BandSharing::WhenLarge, 40.0, false},
        {"never", 3840 * 2160, 2000, BandSharing::Never, 40.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composedByBands(c.pixels, c.rectangles, c.sharing, ComposingCost{c.nanosecondsPerPixel}), c.byBands)
            << c.name;
}

// A slow frame raises the cost at once; cheaper ones lower it by a quarter a
// frame, no further than what they cost.
TEST(CompositorDamage, ACheapFrameLowersTheComposingCostByAQuarter)
{
    constexpr std::int64_t Pixels = 1920 * 1080;
    ComposingCost cost;
    const auto note = [&](double nanosecondsPerPixel) {
        noteComposingCost(cost, static_cast<std::int64_t>(nanosecondsPerPixel * Pixels), Pixels);
        return cost.nanosecondsPerPixel;
    };
    EXPECT_NEAR(note(1.5), 1.5, 1e-6);
    EXPECT_NEAR(note(4.0), 4.0, 1e-6);
    EXPECT_NEAR(note(1.5), 3.0, 1e-6);
    EXPECT_NEAR(note(1.5), 2.25, 1e-6);
    EXPECT_NEAR(note(1.5), 1.6875, 1e-6);
    EXPECT_NEAR(note(1.5), 1.5, 1e-6);
    EXPECT_NEAR(note(2.0), 2.0, 1e-6);
}

// The bands' clock in the tests below: every read on a thread is a band's
// time later than the one before, so each band takes exactly that long.
std::int64_t bandNanoseconds = 0;
std::int64_t bandTestClock()
{
    thread_local std::int64_t now = 0;
    return now += bandNanoseconds;
}

// 1023 x 767 goes by 24 bands of 32 rows.
constexpr std::int32_t LargeScreenBands = 24;

// Large damage costs what its bands took summed: a zoom frame shared by 24
// bands of 1 ms cost 24 ms, which one thread alone would be slow with, so
// the next is shared too; bands of 0.1 ms (2.4 ms) leave the next to one
// thread. The first frame changes everything and is not measured.
TEST(CompositorDamage, LargeDamageCostsWhatItsBandsTookSummed)
{
    struct Case {
        const char* name;
        std::int64_t bandNanoseconds;
        bool nextByBands;
    };
    const Case cases[] = {
        {"bands of 1 ms", 1'000'000, true},
        {"bands of 0.1 ms", 100'000, false},
    };
    for (const Case& c : cases) {
        bandNanoseconds = c.bandNanoseconds;
        CompositorChecks checks;
        checks.bandClock = bandTestClock;
        setCompositorChecks(checks);
        ASSERT_TRUE(startHeadlessScenario(headlessDesktop(LargeScreenWidth, LargeScreenHeight), Seed, {"6"}));
        stepFrames(5, ScriptedInput{});
        EXPECT_EQ(composingNanosecondsPerPixel(), 0.0) << c.name << ": measured before any zoom";
        std::int64_t byBands = bandComposedFrameCount();
        stepFrame(keysHeld({ScanMinus}));
        EXPECT_EQ(bandComposedFrameCount(), byBands + 1) << c.name << ": the first zoom frame, its cost not known";
        EXPECT_DOUBLE_EQ(composingNanosecondsPerPixel() * static_cast<double>(lastComposedPixelCount()),
                         static_cast<double>(LargeScreenBands * c.bandNanoseconds))
            << c.name;
        byBands = bandComposedFrameCount();
        stepFrame(keysHeld({ScanMinus}));
        EXPECT_EQ(bandComposedFrameCount(), byBands + (c.nextByBands ? 1 : 0)) << c.name << ": the next zoom frame";
        endScenario();
        setCompositorChecks(CompositorChecks{});
    }
}

// The rings' arcs at 1920 x 1080, large damage in hundreds of rectangles, go
// by bands however cheap a zoom frame was, and are not measured. (They are
// drawn the frame after O is pressed.)
TEST(CompositorDamage, TheRingsAreSharedAndNotMeasured)
{
    bandNanoseconds = 1'000;
    CompositorChecks checks;
    checks.bandClock = bandTestClock;
    setCompositorChecks(checks);
    constexpr std::uint64_t RingedSeed = 3;  // its rings, shown, are 390 K pixels in 590 rectangles
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(1920, 1080), RingedSeed, {"15"}));
    stepFrames(5, ScriptedInput{});
    stepFrames(2, keysHeld({ScanMinus}));
    const double zoomCost = composingNanosecondsPerPixel();
    EXPECT_GT(zoomCost, 0.0);
    const std::int64_t byBands = bandComposedFrameCount();
    stepFrame(keysHeld({ScanO}));
    stepFrame(ScriptedInput{});
    ASSERT_GT(lastComposedPixelCount(), 256 * 1024);
    EXPECT_EQ(bandComposedFrameCount(), byBands + 1);
    EXPECT_EQ(composingNanosecondsPerPixel(), zoomCost);
    endScenario();
    setCompositorChecks(CompositorChecks{});
}

// Frames that change everything go by bands however cheap the frames before
// them were, and what they cost is not taken for what the next will.
TEST(CompositorDamage, FramesThatChangeEverythingAreSharedAndNotMeasured)
{
    bandNanoseconds = 1'000;  // 24 us a frame: one thread would be quick with every one
    CompositorChecks checks;
    checks.wholeFrames = true;
    checks.bandClock = bandTestClock;
    setCompositorChecks(checks);
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(LargeScreenWidth, LargeScreenHeight), Seed, {"6"}));
    const std::int64_t byBands = bandComposedFrameCount();
    stepFrames(8, ScriptedInput{});
    stepFrames(2, keysHeld({ScanMinus}));
    EXPECT_EQ(bandComposedFrameCount(), byBands + 10);
    EXPECT_EQ(composingNanosecondsPerPixel(), 0.0);
    endScenario();
    setCompositorChecks(CompositorChecks{});
}

// A reader of the target that frees it a strip of rows at a time, as the X
// server does while it copies a present out of shared memory, and counts the
// pixels written into rows it has not freed yet.
struct StripReader {
    static constexpr std::int32_t StripRows = 48;  // not a whole number of row bands
    const FrameRecorder* recorder = nullptr;
    std::int64_t frame = -1;  // the frame being composed, by the presents before it
    std::int32_t freed = 0;
    std::set<std::int64_t> framesRead;  // the frames it was asked to free rows in
    std::int64_t writtenEarly = 0;
    FrameImage row;
};
StripReader stripReader;

std::int32_t freeNextStrip()
{
    StripReader& reader = stripReader;
    const FrameImage& shown = reader.recorder->frames.back();  // what the target held before this frame
    if (reader.frame != presentedFrameCount()) {
        reader.frame = presentedFrameCount();
        reader.freed = 0;
        reader.framesRead.insert(reader.frame);
    }
    // Time for a writer that does not wait to show itself.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    for (std::int32_t y = reader.freed; y < shown.height; ++y) {
        copyBlueLowRows(composedTargetRow(y), shown.width * BytesPerPixel, shown.width, 1, reader.row);
        for (std::int32_t x = 0; x < shown.width; ++x)
            if (reader.row.pixels[static_cast<std::size_t>(x)] != shown.at(x, y)) ++reader.writtenEarly;
    }
    reader.freed = std::min(shown.height, reader.freed + StripReader::StripRows);
    return reader.freed;
}

// Frames composed while the last one is still being read: nothing is written
// into a row before the reader frees it, whether the damage is small (one
// thread) or large (row bands), and the frames are those composed without one.
TEST(CompositorDamage, ComposingWaitsForTheReaderToFreeEachRow)
{
    for (const bool whole : {false, true}) {
        CompositorChecks checks;
        checks.wholeFrames = whole;
        checks.bands = BandSharing::WhenLarge;
        setCompositorChecks(checks);
        FrameRecorder recorder;
        ASSERT_TRUE(startHeadlessScenario(headlessDesktop(LargeScreenWidth, LargeScreenHeight), Seed, {"6"}, &recorder));
        stripReader = StripReader{};
        stripReader.recorder = &recorder;
        setTargetReader(freeNextStrip);
        const std::size_t first = recorder.frames.size();
        runScript();
        endScenario();
        setCompositorChecks(CompositorChecks{});
        const char* what = whole ? "whole frames" : "damage";
        EXPECT_EQ(stripReader.writtenEarly, 0) << what;
        for (std::size_t i = first; i < recorder.frames.size(); ++i) {
            if (recorder.frames[i].pixels == recorder.frames[i - 1].pixels) continue;
            EXPECT_EQ(stripReader.framesRead.count(static_cast<std::int64_t>(i)), 1u)
                << what << ": frame " << i << " changed without asking the reader";
        }
        expectSameFrames(recorder.frames, scriptedFrames(checks, LargeScreenWidth, LargeScreenHeight), LargeScreenWidth,
                         what);
    }
}

TEST(CompositorDamage, AnIdleFrameComposesOnlyWhatMoved)
{
    constexpr std::int32_t Width = 960;
    constexpr std::int32_t Height = 600;
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(Width, Height), Seed, {"6"}));
    stepFrames(10, ScriptedInput{});
    const std::int64_t screenPixels = std::int64_t{Width} * Height;
    // The sun turns, the planets move, stars blink: some of the screen, far from all of it.
    EXPECT_GT(lastComposedPixelCount(), 0);
    EXPECT_LT(lastComposedPixelCount(), screenPixels / 2);
    endScenario();
}

// The haze is composed once; the zoom moves only the glow, which is composed
// over it in its own square: no frame of a zoom, its first and the one after
// it stopped included, rebuilds the backdrop or composes the whole screen.
TEST(CompositorBackdrop, HazeIsComposedOnceAndTheZoomComposesOnlyWhatItMoved)
{
    constexpr std::int32_t Width = 960;
    constexpr std::int32_t Height = 600;
    const std::int64_t screenPixels = std::int64_t{Width} * Height;
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(Width, Height), Seed, {"6"}));
    stepFrames(5, ScriptedInput{});
    const std::int64_t settled = backdropBuildCount();
    EXPECT_GE(settled, 1);
    const auto expectOnlyWhatMoved = [&](const char* step) {
        EXPECT_EQ(backdropBuildCount(), settled) << step;
        EXPECT_LT(lastComposedPixelCount(), screenPixels * 3 / 4) << step;
    };
    stepFrames(20, ScriptedInput{});
    expectOnlyWhatMoved("idle");
    for (std::int32_t i = 0; i < 5; ++i) {
        stepFrame(keysHeld({ScanMinus}));
        expectOnlyWhatMoved("minus held");
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        stepFrame(ScriptedInput{});
        expectOnlyWhatMoved("after the zoom");
    }
    stepFrame(wheelMotion(-10.0));
    expectOnlyWhatMoved("wheel burst");
    stepFrame(ScriptedInput{});
    expectOnlyWhatMoved("after the burst");
    endScenario();
}

// An image row filtered along the row at a run of columns, as the glow step
// takes it: each pixel's four channels between the texels left and right of
// its sample (alpha as a fraction of one), the same floats however the texels
// are fetched, for samples that close in, move backwards (a mirrored image),
// spread out, or reach the row's end.
struct ExpandCase {
    const char* name;
    double start;  // the first pixel's sample, in texel columns
    double step;   // per pixel
};

TEST(CompositorBackdrop, ExpandedRowsHoldEachPixelsFilteredTexels)
{
    if (!eightLaneStepsAvailable()) GTEST_SKIP() << "no AVX2";
    constexpr std::int32_t Texels = 64;
    constexpr std::int32_t Count = 45;  // five groups of eight and a few left over
    std::vector<std::uint32_t> row(Texels);
    for (std::int32_t t = 0; t < Texels; ++t)
        row[static_cast<std::size_t>(t)] = (static_cast<std::uint32_t>(t * 53 + 7) & 255u) << 24 |
                                           (static_cast<std::uint32_t>(t * 29) & 255u) << 16 |
                                           (static_cast<std::uint32_t>(255 - t * 3) & 255u) << 8 |
                                           (static_cast<std::uint32_t>(t * 11 + 100) & 255u);
    const ExpandCase cases[] = {
        {"magnified", 0.3, 0.25}, {"to the row's end", 52.1, 0.3}, {"mirrored", 50.6, -0.25},
        {"a texel a pixel", 0.5, 1.0}, {"eight texels apart in a group", 0.05, 1.15}, {"shrunk", 1.2, 1.37}};
    for (const ExpandCase& c : cases) {
        std::vector<std::int32_t> left(Count);
        std::vector<std::int32_t> right(Count);
        std::vector<float> fraction(Count);
        for (std::int32_t i = 0; i < Count; ++i) {
            const double at = c.start + c.step * i;
            const auto texel = static_cast<std::int32_t>(std::floor(at));
            left[static_cast<std::size_t>(i)] = std::clamp(texel, 0, Texels - 1);
            right[static_cast<std::size_t>(i)] = std::clamp(texel + 1, 0, Texels - 1);
            fraction[static_cast<std::size_t>(i)] = static_cast<float>(at - std::floor(at));
        }
        std::vector<float> values(ExpandedChannels * Count);
        expandRow(row.data(), Texels, left.data(), right.data(), fraction.data(), Count, expandedRowOver(values.data(), Count));
        for (std::int32_t i = 0; i < Count; ++i)
            for (std::int32_t channel = 0; channel < ExpandedChannels; ++channel) {
                const auto texelChannel = [&](std::int32_t texel) {
                    const auto value = static_cast<float>((row[static_cast<std::size_t>(texel)] >> (8 * channel)) & 255u);
                    return channel == 3 ? value / 255.0f : value;
                };
                const float a = texelChannel(left[static_cast<std::size_t>(i)]);
                const float wanted = a + fraction[static_cast<std::size_t>(i)] * (texelChannel(right[static_cast<std::size_t>(i)]) - a);
                ASSERT_EQ(values[static_cast<std::size_t>(channel * Count + i)], wanted)
                    << c.name << ": pixel " << i << ", channel " << channel;
            }
    }
}

// The eight- and sixteen-lane steps (where the processor has them: the glow
// over the backdrop, the scaled sprites) give the pixels of the narrower
// ones, zoom frames and steady ones alike, in a world with coloured specks in
// its haze too.
// How an image's colour channels stand to each other, from every texel: the
// glows the program paints (yellow, blue), white, and images that differ from
// those in one channel of one texel (the last, the first), or only where a
// texel is clear (it still counts: filtering reads it).
TEST(ColourShapes, FollowEveryTexel)
{
    constexpr std::uint32_t Clear = 0x00000000u;
    struct ShapeCase {
        const char* name;
        std::vector<std::uint32_t> texels;  // Color layout: red low
        std::int8_t red, green, blue;        // sameAs, ZeroChannel (-1) for 0 throughout
    };
    const ShapeCase cases[] = {
        {"yellow glow", {0x8800FFFFu, 0x44007F7Fu, 0x02000101u, Clear}, 0, 0, ZeroChannel},
        {"blue glow", {0x88FF0000u, 0x447F0000u, Clear}, ZeroChannel, ZeroChannel, 2},
        {"white", {0xFF101010u, 0x80F0F0F0u}, 0, 0, 0},
        {"green alone", {0xFF001000u, 0x8000F000u}, ZeroChannel, 1, ZeroChannel},
        {"blue as red", {0xFF420042u, 0x80070007u}, 0, ZeroChannel, 0},
        {"yellow but a clear last texel's blue", {0x88007F7Fu, 0x44004040u, 0x00010000u}, 0, 0, 2},
        {"yellow but the first texel's green", {0x88007E7Fu, 0x44004040u}, 0, 1, ZeroChannel},
        {"three of their own", {0xFF8CDCFFu}, 0, 1, 2},
        {"no texels", {}, ZeroChannel, ZeroChannel, ZeroChannel},
    };
    for (const ShapeCase& c : cases) {
        const ColourShape shape = colourShapeOf(c.texels.data(), c.texels.size());
        EXPECT_EQ(int{shape.sameAs[0]}, int{c.red}) << c.name;
        EXPECT_EQ(int{shape.sameAs[1]}, int{c.green}) << c.name;
        EXPECT_EQ(int{shape.sameAs[2]}, int{c.blue}) << c.name;
    }
}

TEST(CompositorBackdrop, WideStepsGiveThePixelsOfTheNarrowerOnes)
{
    if (!eightLaneStepsAvailable()) GTEST_SKIP() << "no eight-lane step on this processor";
    struct Widths {
        const char* name;
        bool sixteens;
    };
    std::vector<Widths> widths = {{"eight lanes", false}};
    if (sixteenLaneStepsAvailable()) widths.push_back({"sixteen lanes", true});
    for (const std::uint64_t seed : {Seed, SpeckledSeed}) {
        allowEightLaneSteps(false);
        const std::vector<FrameImage> fours = scriptedFrames(CompositorChecks{}, LargeScreenWidth, LargeScreenHeight, seed);
        allowEightLaneSteps(true);
        for (const Widths& wide : widths) {
            allowSixteenLaneSteps(wide.sixteens);
            const std::vector<FrameImage> frames =
                scriptedFrames(CompositorChecks{}, LargeScreenWidth, LargeScreenHeight, seed);
            allowSixteenLaneSteps(true);
            expectSameFrames(frames, fours, LargeScreenWidth, std::string(wide.name) + ", seed " + std::to_string(seed));
        }
    }
}

// A turned image blended eight or sixteen pixels at a time gives the pixels
// of one at a time: an image opaque to its edges (so a texel read from the
// wrong row or past the last column shows), with translucent and clear
// texels, turned into every quadrant or not at all (the upright steps), shrunk
// and magnified, over a box the image leaves on every side; and an image
// opaque but for a few translucent texels, as the sun's disc is, whose
// groups of opaque samples are not blended with what lies under them.
struct TurnedBlendCase {
    const char* name;
    double turn;           // radians
    double magnification;  // screen pixels a texel
    bool mostlyOpaque = false;
};

void PrintTo(const TurnedBlendCase& turned, std::ostream* out) { *out << turned.name; }

class TurnedWideSteps : public ::testing::TestWithParam<TurnedBlendCase> {};

TEST_P(TurnedWideSteps, GiveThePixelsOfOneAtATime)
{
    if (!eightLaneStepsAvailable()) GTEST_SKIP() << "no eight-lane step on this processor";
    constexpr std::int32_t ImageWidth = 37;
    constexpr std::int32_t ImageHeight = 29;
    constexpr std::int32_t Width = 160;
    constexpr std::int32_t Height = 120;
    std::uint32_t state = 3;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(ImageWidth) * ImageHeight);
    for (std::uint32_t& texel : texels) {
        const std::uint32_t r = next();
        const std::uint32_t alpha = GetParam().mostlyOpaque ? (r % 97 == 0 ? 128 : 255)
                                    : r % 5 == 0                ? 0
                                    : r % 5 == 1                ? (r >> 3) % 256
                                                                : 255;
        texel = (r & 0xFFFFFFu) | alpha << 24;
    }
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(Width) * Height);
    for (std::uint32_t& pixel : screen) pixel = next() | 0xFF000000u;
    const TurnedBlendCase& turned = GetParam();
    const double c = std::cos(turned.turn) / turned.magnification;
    const double s = std::sin(turned.turn) / turned.magnification;
    // The image's centre on the screen's, a little off the pixel grid.
    const double cx = Width / 2.0 + 0.3;
    const double cy = Height / 2.0 - 0.2;
    const double toSource[6] = {c, s, ImageWidth / 2.0 - c * cx - s * cy, -s, c, ImageHeight / 2.0 + s * cx - c * cy};
    const StraightImage image{texels.data(), ImageWidth, ImageHeight, ColourShape{}};
    const auto blended = [&](bool eights, bool sixteens) {
        std::vector<std::uint32_t> pixels = screen;
        allowEightLaneSteps(eights);
        allowSixteenLaneSteps(sixteens);
        blendMappedImage(image, toSource, true, 3, 2, Width - 1, Height - 3, pixels.data(), Width);
        allowEightLaneSteps(true);
        allowSixteenLaneSteps(true);
        return pixels;
    };
    const std::vector<std::uint32_t> one = blended(false, false);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < one.size(); ++i) changed += one[i] != screen[i];
    EXPECT_GT(changed, 200u);  // the image did show
    for (const bool sixteens : {false, true}) {
        if (sixteens && !sixteenLaneStepsAvailable()) continue;
        const std::vector<std::uint32_t> wide = blended(true, sixteens);
        for (std::size_t i = 0; i < one.size(); ++i)
            ASSERT_EQ(wide[i], one[i]) << (sixteens ? "sixteen" : "eight") << " lanes, x " << i % Width << " y " << i / Width;
    }
}

const TurnedBlendCase TurnedBlends[] = {
    {"a_little", 0.3, 2.5},  {"second_quadrant", 2.0, 1.7}, {"backwards", -0.7, 1.0},
    {"half_turn", 3.3, 3.0}, {"shrunk", 1.1, 0.6},          {"nearly_upright", 1e-7, 2.0},
    {"upright", 0.0, 2.5},   {"upright_shrunk", 0.0, 0.6},
    {"opaque_magnified", 0.4, 2.0, true}, {"opaque", 2.4, 1.0, true},
};
INSTANTIATE_TEST_SUITE_P(Turns, TurnedWideSteps, ::testing::ValuesIn(TurnedBlends),
                         [](const ::testing::TestParamInfo<TurnedBlendCase>& info) { return std::string(info.param.name); });

// The glow over the backdrop reads a plain row of the clear pixel for the
// rows of the pass its row map calls empty, and over black works out less:
// the same pixels, alpha bytes too, as reading the pass's own rows, at every
// width; stars in the marked rows (at the ends of a tile's run too) still
// show. Upright, magnified and shrunk a little (the expanded rows picked
// from windows of texels) and to a third (gathered), over black and over a
// clear colour that is not. The glow of three colours of its own, or of
// one colour channel as the program's (yellow: red and green alike, blue 0;
// blue alone), where the steps work one channel out for the three, and
// yellow but for one texel, where they must not.
enum class GlowColours { Own, Yellow, Blue, YellowButOne };

struct PlainRowsCase {
    const char* name;
    double magnification;  // screen pixels a texel
    std::uint32_t clearPixel;
    GlowColours colours = GlowColours::Own;
};

void PrintTo(const PlainRowsCase& plain, std::ostream* out) { *out << plain.name; }

class GlowOverPlainRows : public ::testing::TestWithParam<PlainRowsCase> {};

TEST_P(GlowOverPlainRows, GiveThePixelsOfThePassItself)
{
    constexpr std::int32_t ImageSide = 120;
    constexpr std::int32_t Width = 700;
    constexpr std::int32_t Height = 90;
    constexpr std::int32_t TilesX = (Width + UnderRowsTile - 1) / UnderRowsTile;
    std::uint32_t state = 5;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // A soft disc of glow, clear at its corners, opaque nowhere.
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(ImageSide) * ImageSide);
    for (std::int32_t y = 0; y < ImageSide; ++y)
        for (std::int32_t x = 0; x < ImageSide; ++x) {
            const double distance = std::hypot(x + 0.5 - ImageSide / 2.0, y + 0.5 - ImageSide / 2.0) / (ImageSide / 2.0);
            const auto alpha = static_cast<std::uint32_t>(distance < 1.0 ? 200.0 * (1.0 - distance) : 0.0);
            const std::uint32_t level = next() & 255u;
            const std::uint32_t colour = GetParam().colours == GlowColours::Own    ? next() & 0xFFFFFFu
                                         : GetParam().colours == GlowColours::Blue ? level << 16
                                                                                   : level | level << 8;
            texels[static_cast<std::size_t>(y) * ImageSide + x] = colour | alpha << 24;
        }
    if (GetParam().colours == GlowColours::YellowButOne)
        texels[static_cast<std::size_t>(ImageSide / 2) * ImageSide + ImageSide / 3] |= 1u << 16;
    std::vector<BackdropPixel> backdrop(static_cast<std::size_t>(Width) * Height);
    std::vector<ColourBackdropPixel> colours;
    std::vector<std::uint32_t> colourRows;  // each row's first coloured pixel
    for (std::size_t i = 0; i < backdrop.size(); ++i) {
        BackdropPixel& pixel = backdrop[i];
        if (i % Width == 0) colourRows.push_back(static_cast<std::uint32_t>(colours.size()));
        const std::uint32_t r = next();
        if (r % 50 == 0) {
            pixel = colouredBackdropPixel(colours.size() - colourRows.back());
            colours.push_back({static_cast<std::uint16_t>(r % 9000), static_cast<std::uint16_t>(r % 7000),
                               static_cast<std::uint16_t>(r % 8000), static_cast<std::uint16_t>(10000 + r % 20000)});
        } else {
            pixel = {static_cast<std::uint16_t>(r % 4000), static_cast<std::uint16_t>(15000 + r % 17000)};
        }
    }
    std::vector<std::uint16_t> greys;
    std::vector<std::uint16_t> keeps;
    for (const BackdropPixel& pixel : backdrop) {
        greys.push_back(pixel.grey);
        keeps.push_back(pixel.keep);
    }
    const PlainRowsCase& plain = GetParam();
    // The pass: the clear pixel with a few stars, and the rows holding them
    // marked, some in one map and some in the other.
    std::vector<std::uint32_t> pass(backdrop.size(), plain.clearPixel);
    std::vector<std::uint16_t> held(static_cast<std::size_t>(TilesX) * ((Height + UnderRowsTile - 1) / UnderRowsTile), 0);
    std::vector<std::uint16_t> drawn = held;
    const std::int32_t starColumns[] = {5, 16 * 7, 16 * 7 - 1, 333, 512, 640, 699};
    for (std::size_t i = 0; i < std::size(starColumns); ++i) {
        const std::int32_t x = starColumns[i];
        const auto y = static_cast<std::int32_t>(7 + 11 * i);
        pass[static_cast<std::size_t>(y) * Width + x] = 0xFFF0E0D0u;
        std::vector<std::uint16_t>& rows = i % 2 == 0 ? held : drawn;
        rows[static_cast<std::size_t>(y / UnderRowsTile) * TilesX + x / UnderRowsTile] |=
            static_cast<std::uint16_t>(1u << (y % UnderRowsTile));
    }
    const std::vector<std::uint32_t> plainRow(Width, plain.clearPixel);
    const double scale = 1.0 / plain.magnification;
    const double left = Width / 2.0 - ImageSide * plain.magnification / 2.0 + 0.25;
    const double top = Height / 2.0 - ImageSide * plain.magnification / 2.0 - 0.4;
    const double toSource[6] = {scale, 0.0, -left * scale, 0.0, scale, -top * scale};
    const StraightImage image{texels.data(), ImageSide, ImageSide, colourShapeOf(texels.data(), texels.size())};
    const BackdropView view{{greys.data(), keeps.data()}, Width, colours.data(), colourRows.data()};
    const auto shown = [&](const UnderPixels& under, bool eights, bool sixteens) {
        std::vector<std::uint32_t> pixels(backdrop.size(), 0x12345678u);
        allowEightLaneSteps(eights);
        allowSixteenLaneSteps(sixteens);
        applyBackdropWithImage(view, image, toSource, true, under, 0, 0, Width, Height, pixels.data(), Width);
        allowEightLaneSteps(true);
        allowSixteenLaneSteps(true);
        return pixels;
    };
    const UnderPixels ownRows{pass.data(), Width};
    const UnderPixels mapped{pass.data(), Width, {held.data(), drawn.data()}, TilesX, plainRow.data()};
    const std::vector<std::uint32_t> expected = shown(ownRows, false, false);
    const std::vector<std::uint32_t> starless(pass.size(), plain.clearPixel);
    const std::vector<std::uint32_t> withoutStars = shown(UnderPixels{starless.data(), Width}, false, false);
    std::size_t starsShown = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) starsShown += expected[i] != withoutStars[i];
    EXPECT_EQ(starsShown, std::size(starColumns));
    struct Widths {
        const char* name;
        bool eights;
        bool sixteens;
    };
    for (const Widths& widths : {Widths{"one and four", false, false}, Widths{"eight", true, false}, Widths{"sixteen", true, true}}) {
        if (widths.eights && !eightLaneStepsAvailable()) continue;
        if (widths.sixteens && !sixteenLaneStepsAvailable()) continue;
        for (const bool map : {false, true}) {
            const std::vector<std::uint32_t> pixels = shown(map ? mapped : ownRows, widths.eights, widths.sixteens);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                ASSERT_EQ(pixels[i], expected[i]) << widths.name << " lanes" << (map ? ", row map" : "") << ", x " << i % Width
                                                  << " y " << i / Width;
        }
    }
}

const PlainRowsCase PlainRows[] = {
    {"magnified_over_black", 5.3, 0xFF000000u},
    {"magnified_over_grey", 5.3, 0xFF303030u},
    {"shrunk_over_black", 0.7, 0xFF000000u},
    {"to_a_third_over_black", 0.3, 0xFF000000u},
    {"twelve_times_over_black", 12.0, 0xFF000000u},
    {"yellow_over_black", 5.3, 0xFF000000u, GlowColours::Yellow},
    {"yellow_over_grey", 5.3, 0xFF303030u, GlowColours::Yellow},
    {"yellow_to_a_third", 0.3, 0xFF000000u, GlowColours::Yellow},
    {"yellow_shrunk_with_its_clear_corners", 0.7, 0xFF000000u, GlowColours::Yellow},
    {"blue_over_black", 12.0, 0xFF000000u, GlowColours::Blue},
    {"blue_over_grey", 0.7, 0xFF303030u, GlowColours::Blue},
    {"yellow_but_one_texel", 5.3, 0xFF000000u, GlowColours::YellowButOne},
};
INSTANTIATE_TEST_SUITE_P(Glows, GlowOverPlainRows, ::testing::ValuesIn(PlainRows),
                         [](const ::testing::TestParamInfo<PlainRowsCase>& info) { return std::string(info.param.name); });

// The flags of the mapping that holds `address`, as /proc/self/smaps lists
// them ("hg": asked for huge pages); empty where it is not found.
std::string mappingFlags(const void* address)
{
    std::ifstream maps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> start >> dash >> end && dash == '-') inside = start <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

// Whole-screen buffers are asked for in 2 MB pages: the large ones start on
// a 2 MB boundary, where the kernel can back them so, and are marked for
// them (whether the kernel then gives them is its affair). Every size keeps its
// pixels, and each block goes back the way it came (the sanitizer build
// checks the pairing), the small, the large, and those between 2 MB and 2 M
// pixels.
TEST(ScreenBuffers, KeepTheirPixelsOnEitherSideOfTheHugePageSize)
{
    constexpr std::size_t HugePagePixels = HugePageBytes / sizeof(std::uint32_t);
    const std::size_t counts[] = {1000, HugePagePixels - 1, HugePagePixels, 600 * 1000, 1920 * 1080};
    for (const std::size_t count : counts) {
        ScreenBuffer<std::uint32_t> buffer(count);
        const bool large = count * sizeof(std::uint32_t) >= HugePageBytes;
        if (large) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % HugePageBytes, 0u) << count << " pixels";
            EXPECT_NE(mappingFlags(buffer.data()).find(" hg"), std::string::npos)
                << count << " pixels: " << mappingFlags(buffer.data());
        }
        for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<std::uint32_t>(i * 2654435761u);
        // Grown past the next size up: a new block, the old one handed back.
        buffer.resize(count * 2 + 7, 0xFF000000u);
        for (std::size_t i = 0; i < count; i += 4093)
            ASSERT_EQ(buffer[i], static_cast<std::uint32_t>(i * 2654435761u)) << count << " pixels, pixel " << i;
        EXPECT_EQ(buffer.back(), 0xFF000000u);
    }
}

TEST(CompositorBackdrop, StandsForHazeThenGlowOverWhatIsUnderThem)
{
    // B + X (1 - alpha of B) in 8 bits against the two sprites one after the
    // other: they differ only by rounding.
    const std::vector<FrameImage> withBackdrop = scriptedFrames(CompositorChecks{true, false});
    const std::vector<FrameImage> oneByOne = scriptedFrames(CompositorChecks{true, true});
    ASSERT_EQ(withBackdrop.size(), oneByOne.size());
    std::int32_t largest = 0;
    for (std::size_t i = 0; i < withBackdrop.size(); ++i)
        largest = std::max(largest, largestChannelDifference(withBackdrop[i], oneByOne[i]));
    EXPECT_LE(largest, 1);
}

// A grey sprite over the whole screen is held in the backdrop once it stays
// as it was; when its pixels change, or it no longer covers the screen, the
// next frame shows it as it is now, not as the backdrop held it.
struct HeldHazeChange {
    const char* name;
    std::int32_t left;  // where the sprite is shown in the last frame
    bool repainted;     // its pixels changed before the last frame
};

void PrintTo(const HeldHazeChange& c, std::ostream* out) { *out << c.name; }

class HeldHazeChanges : public ::testing::TestWithParam<HeldHazeChange> {
protected:
    void TearDown() override { releasePlatform(); }
};

TEST_P(HeldHazeChanges, ShowInTheNextFrame)
{
    constexpr std::int32_t Width = 64;
    constexpr std::int32_t Height = 40;
    constexpr Color Background = composeColor(0, 0, 40, 255);
    constexpr Color FirstGrey = composeColor(90, 90, 90, 255);
    constexpr Color SecondGrey = composeColor(170, 170, 170, 255);
    constexpr SpriteSlot Haze = 0;
    ASSERT_TRUE(openHeadlessScreen(Width, Height));
    ASSERT_TRUE(createSprite(Haze, Width, Height));
    Sprite* haze = findSprite(Haze);
    const auto paint = [&](Color grey) {
        std::fill(haze->image.pixels.begin(), haze->image.pixels.end(), grey);
        markSpriteChanged(Haze);
    };
    const auto frame = [&](std::int32_t left) {
        clearScreen(Background);
        displaySprite(Haze, left, 0);
        presentScreen();
    };
    paint(FirstGrey);
    for (std::int32_t i = 0; i < 3; ++i) frame(0);
    const HeldHazeChange& change = GetParam();
    if (change.repainted) paint(SecondGrey);
    frame(change.left);
    FrameImage shot;
    ASSERT_TRUE(readPresentedFrame(shot));
    const Color grey = change.repainted ? SecondGrey : FirstGrey;
    for (std::int32_t x = 0; x < Width; x += 7) {
        const Color expected = x < change.left ? Background : grey;
        EXPECT_EQ(shot.at(x, Height / 2), expected) << "column " << x;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, HeldHazeChanges,
                         ::testing::Values(HeldHazeChange{"Repainted", 0, true}, HeldHazeChange{"Moved", 10, false},
                                           HeldHazeChange{"RepaintedAndMoved", 10, true}),
                         [](const ::testing::TestParamInfo<HeldHazeChange>& info) { return std::string(info.param.name); });

// The sprite over the held haze (the glow) repainted from one colour channel
// (yellow: the steps work one out for three) to colours of its own: the next
// frame shows it as a screen that only ever had the new image does.
TEST(CompositorBackdrop, AGlowRepaintedInColoursOfItsOwnShowsInTheNextFrame)
{
    constexpr std::int32_t Width = 96;
    constexpr std::int32_t Height = 64;
    constexpr std::int32_t GlowSide = 16;
    constexpr SpriteSlot Haze = 0;
    constexpr SpriteSlot Glow = 1;
    const auto paintGlow = [&](bool yellow) {
        SpriteImage& image = findSprite(Glow)->image;
        std::uint32_t state = 11;
        for (std::int32_t y = 0; y < GlowSide; ++y)
            for (std::int32_t x = 0; x < GlowSide; ++x) {
                state = state * 1664525u + 1013904223u;
                const std::uint32_t level = state >> 24;
                const auto alpha = static_cast<std::uint32_t>(12 * std::min({x, y, GlowSide - 1 - x, GlowSide - 1 - y}));
                const std::uint32_t colour = yellow ? level | level << 8 : (state >> 8) & 0xFFFFFFu;
                image.pixels[static_cast<std::size_t>(y) * GlowSide + x] = colour | alpha << 24;
            }
        markSpriteChanged(Glow);
    };
    const auto open = [&](bool yellowFirst) {
        EXPECT_TRUE(openHeadlessScreen(Width, Height));
        setSpriteFiltering(true);
        EXPECT_TRUE(createSprite(Haze, Width / 2, Height / 2));
        std::fill(findSprite(Haze)->image.pixels.begin(), findSprite(Haze)->image.pixels.end(), composeColor(60, 60, 60, 25));
        markSpriteChanged(Haze);
        setSpriteDisplaySize(Haze, Width, Height);
        EXPECT_TRUE(createSprite(Glow, GlowSide, GlowSide));
        paintGlow(yellowFirst);
        setSpriteDisplaySize(Glow, 80, 48);
    };
    const auto frames = [&](std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            clearScreen(composeColor(0, 0, 0, 255));
            displaySprite(Haze, 0, 0);
            displaySprite(Glow, 8, 9);
            presentScreen();
        }
        FrameImage shot;
        EXPECT_TRUE(readPresentedFrame(shot));
        return shot;
    };
    open(true);
    const FrameImage yellow = frames(3);
    paintGlow(false);
    const FrameImage repainted = frames(1);
    releasePlatform();
    open(false);
    const FrameImage onlyOwnColours = frames(3);
    releasePlatform();
    std::int32_t changed = 0;
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t x = 0; x < Width; ++x) {
            changed += yellow.at(x, y) != repainted.at(x, y);
            ASSERT_EQ(repainted.at(x, y), onlyOwnColours.at(x, y)) << x << ", " << y;
        }
    EXPECT_GT(changed, 1000);  // the glow did change
}

// A sprite shown scaled, its image repainted between frames, shows in every
// frame as on a screen composed whole each frame from a first frame with the
// image it has then: what the compositor worked out for the old image
// (whether pixman may filter it, how far its visible texels reach) goes
// with it. Upright, from evenly translucent (pixman's) to hard-edged (the
// straight blend's); turned a little more every frame, from texels round
// the centre to a row whose farthest visible texel is its last.
struct RepaintCase {
    const char* name;
    double turnPerFrame;  // degrees
};

void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.name; }

class RepaintedSprites : public ::testing::TestWithParam<RepaintCase> {
protected:
    void TearDown() override
    {
        setCompositorChecks(CompositorChecks{});
        releasePlatform();
    }
};

TEST_P(RepaintedSprites, ShowAsAScreenComposedWholeWithTheNewImage)
{
    constexpr std::int32_t Width = 96;
    constexpr std::int32_t Height = 64;
    constexpr std::int32_t Side = 16;
    constexpr SpriteSlot Slot = 1;
    const RepaintCase& repaint = GetParam();
    const auto paint = [&](bool before) {
        SpriteImage& image = findSprite(Slot)->image;
        for (std::int32_t y = 0; y < Side; ++y)
            for (std::int32_t x = 0; x < Side; ++x) {
                Color texel = 0;
                if (repaint.turnPerFrame == 0.0)
                    texel = before ? composeColor(200, 120, 40, 128)
                                   : ((x / 2 + y / 2) % 2 == 0 ? composeColor(255, 255, 255, 255) : 0);
                else if (before)
                    texel = std::abs(x - Side / 2) < 3 && std::abs(y - Side / 2) < 3 ? composeColor(255, 255, 255, 255) : 0;
                else
                    texel = y == Side / 2 && (x == 3 || x == Side - 1) ? composeColor(255, 255, 255, 255) : 0;
                image.pixels[static_cast<std::size_t>(y) * Side + x] = texel;
            }
        markSpriteChanged(Slot);
    };
    // Turns add up: each frame turns the sprite a little more.
    const auto frames = [&](std::int32_t count) {
        std::vector<FrameImage> shots;
        for (std::int32_t i = 0; i < count; ++i) {
            rotateSprite(Slot, repaint.turnPerFrame);
            clearScreen(composeColor(0, 0, 40, 255));
            displaySprite(Slot, 24, 8);
            presentScreen();
            shots.emplace_back();
            EXPECT_TRUE(readPresentedFrame(shots.back()));
        }
        return shots;
    };
    const auto open = [&](bool before) {
        ASSERT_TRUE(openHeadlessScreen(Width, Height));
        setSpriteFiltering(true);
        ASSERT_TRUE(createSprite(Slot, Side, Side));
        paint(before);
        setSpriteDisplaySize(Slot, 3 * Side, 3 * Side);
    };
    constexpr std::int32_t FramesBefore = 3;
    open(true);
    frames(FramesBefore);
    paint(false);
    const std::vector<FrameImage> repainted = frames(3);
    releasePlatform();
    setCompositorChecks(CompositorChecks{true, false});
    open(false);
    rotateSprite(Slot, FramesBefore * repaint.turnPerFrame);
    const std::vector<FrameImage> whole = frames(3);
    for (std::size_t f = 0; f < whole.size(); ++f)
        for (std::int32_t y = 0; y < Height; ++y)
            for (std::int32_t x = 0; x < Width; ++x)
                ASSERT_EQ(repainted[f].at(x, y), whole[f].at(x, y)) << "frame " << f << " at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Repaints, RepaintedSprites,
                         ::testing::Values(RepaintCase{"upright_translucent_to_hard_edged", 0.0},
                                           RepaintCase{"turning_centre_to_a_row_end", 9.0}),
                         [](const ::testing::TestParamInfo<RepaintCase>& info) { return std::string(info.param.name); });

// Sprites that leave the frame: their old place is damaged and shows what is
// under it again, wherever they were in the order (the highlight and the info
// picture after a deselection, with the cursor shown after them).
struct VanishCase {
    const char* name;
    bool shownAfter[3];  // highlight-like, picture-like, cursor-like
};

void PrintTo(const VanishCase& c, std::ostream* out) { *out << c.name; }

class VanishingSprites : public ::testing::TestWithParam<VanishCase> {
protected:
    void TearDown() override { releasePlatform(); }
};

TEST_P(VanishingSprites, LeaveTheScreenAsUnderThem)
{
    constexpr std::int32_t Side = 20;
    constexpr Color Background = composeColor(30, 40, 50, 255);
    const Color colours[3] = {composeColor(255, 0, 0, 255), composeColor(0, 255, 0, 255), composeColor(0, 0, 255, 255)};
    const std::int32_t lefts[3] = {8, 40, 72};
    ASSERT_TRUE(openHeadlessScreen(112, 48));
    for (SpriteSlot slot = 0; slot < 3; ++slot) {
        ASSERT_TRUE(createSprite(slot, Side, Side));
        Sprite* sprite = findSprite(slot);
        std::fill(sprite->image.pixels.begin(), sprite->image.pixels.end(), colours[slot]);
        markSpriteChanged(slot);
    }
    const auto frame = [&](const bool shown[3]) {
        clearScreen(Background);
        for (SpriteSlot slot = 0; slot < 3; ++slot)
            if (shown[slot]) displaySprite(slot, lefts[slot], 14);
        presentScreen();
    };
    const bool all[3] = {true, true, true};
    frame(all);
    frame(all);
    frame(GetParam().shownAfter);
    FrameImage shot;
    ASSERT_TRUE(readPresentedFrame(shot));
    for (SpriteSlot slot = 0; slot < 3; ++slot) {
        const Color expected = GetParam().shownAfter[slot] ? colours[slot] : Background;
        for (const std::int32_t dx : {0, Side / 2, Side - 1})
            EXPECT_EQ(shot.at(lefts[slot] + dx, 14 + Side / 2), expected) << "sprite " << slot << " column " << dx;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, VanishingSprites,
                         ::testing::Values(VanishCase{"Last", {true, true, false}},
                                           VanishCase{"TwoBeforeTheLast", {false, false, true}},
                                           VanishCase{"Middle", {true, false, true}}, VanishCase{"All", {false, false, false}}),
                         [](const ::testing::TestParamInfo<VanishCase>& info) { return std::string(info.param.name); });

// What the screen pass draws may change in colour alone, or move within one
// damage tile: the next frame shows the change.
struct PassChange {
    const char* name;
    void (*draw)(bool second);
    std::int32_t x;  // a pixel that differs between the two frames
    std::int32_t y;
};

constexpr Color FirstInk = composeColor(200, 40, 40, 255);
constexpr Color SecondInk = composeColor(40, 200, 40, 255);

const PassChange PassChanges[] = {
    {"PointColour", [](bool second) { const ScreenPoint point{5, 6}; screenDrawPoints(&point, 1, second ? SecondInk : FirstInk); }, 5, 6},
    {"PointMovedInItsTile", [](bool second) { const ScreenPoint point{second ? 9 : 5, 6}; screenDrawPoints(&point, 1, FirstInk); }, 9, 6},
    {"BoxColour", [](bool second) { screenFillRect(2, 2, 6, 6, second ? SecondInk : FirstInk); }, 4, 4},
    {"BoxResizedInItsTile", [](bool second) { screenFillRect(2, 2, second ? 10 : 6, 6, FirstInk); }, 8, 4},
};

void PrintTo(const PassChange& c, std::ostream* out) { *out << c.name; }

class ScreenPassChanges : public ::testing::TestWithParam<PassChange> {
protected:
    void TearDown() override { releasePlatform(); }
};

TEST_P(ScreenPassChanges, ShowInTheNextFrame)
{
    ASSERT_TRUE(openHeadlessScreen(48, 40));
    const auto frame = [&](bool second) {
        clearScreen(0);
        GetParam().draw(second);
        presentScreen();
        FrameImage shot;
        EXPECT_TRUE(readPresentedFrame(shot));
        return shot.at(GetParam().x, GetParam().y);
    };
    const Color first = frame(false);
    frame(false);
    const Color second = frame(true);
    EXPECT_NE(first, second);
    // Composed whole, the second frame shows the same.
    releasePlatform();
    setCompositorChecks(CompositorChecks{true, false});
    ASSERT_TRUE(openHeadlessScreen(48, 40));
    frame(false);
    frame(false);
    EXPECT_EQ(frame(true), second);
    setCompositorChecks(CompositorChecks{});
}

INSTANTIATE_TEST_SUITE_P(Draws, ScreenPassChanges, ::testing::ValuesIn(PassChanges),
                         [](const ::testing::TestParamInfo<PassChange>& info) { return std::string(info.param.name); });

// A clear in the middle of a frame starts it again: what the frame drew before
// it never shows, not even when a later frame draws in the same tile again.
TEST(ScreenPassRestart, WhatAFrameDrewBeforeASecondClearNeverShows)
{
    // What the frame draws before clearing again: a box, or points.
    struct DrawnFirst {
        const char* name;
        bool box;
    };
    for (const DrawnFirst drawn : {DrawnFirst{"box", true}, DrawnFirst{"points", false}}) {
        SCOPED_TRACE(drawn.name);
        ASSERT_TRUE(openHeadlessScreen(48, 40));
        clearScreen(0);
        presentScreen();
        clearScreen(0);
        const ScreenPoint firstPoints[] = {{4, 4}, {7, 2}};
        if (drawn.box) screenFillRect(2, 2, 6, 6, FirstInk);
        else screenDrawPoints(firstPoints, 2, FirstInk);
        clearScreen(0);
        presentScreen();
        clearScreen(0);
        const ScreenPoint beside{12, 12};  // in the first drawing's tile, outside it
        screenDrawPoints(&beside, 1, SecondInk);
        presentScreen();
        FrameImage shot;
        ASSERT_TRUE(readPresentedFrame(shot));
        EXPECT_EQ(shot.at(12, 12), SecondInk);
        EXPECT_EQ(shot.at(4, 4), shot.at(40, 30));  // background, as far from anything drawn
        EXPECT_EQ(shot.at(7, 2), shot.at(40, 30));
        releasePlatform();
    }
}

// A pass that plots more points than its log takes (a sixteenth of the
// screen) draws them as issued: the next frame shows none of them.
TEST(ScreenPassRestart, ManyPointsAreGoneInTheNextFrame)
{
    ASSERT_TRUE(openHeadlessScreen(48, 40));
    clearScreen(0);
    std::vector<ScreenPoint> rows;
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 30; ++x) rows.push_back({x, y});  // 300 of 1920 pixels
    screenDrawPoints(rows.data(), static_cast<std::int32_t>(rows.size()), FirstInk);
    presentScreen();
    clearScreen(0);
    presentScreen();
    FrameImage shot;
    ASSERT_TRUE(readPresentedFrame(shot));
    for (const ScreenPoint point : rows) ASSERT_EQ(shot.at(point.x, point.y), shot.at(40, 30)) << point.x << ", " << point.y;
    releasePlatform();
}

// The screen pass draws again only the tiles whose calls changed and keeps
// the others as its buffer holds them. After frames in which some tiles keep
// their calls and others change, the pass and the composed frame are those of
// a screen that drew the last frame alone, and the pass shows every point and
// box of the frame where no text lies over it; a read in the middle of a frame
// shows the calls before it.
constexpr std::int32_t ReuseWidth = 100;  // not whole tiles: edge tiles are partial
constexpr std::int32_t ReuseHeight = 70;
constexpr Color RingInk = composeColor(90, 120, 200, 255);
constexpr Color OuterRingInk = composeColor(60, 160, 90, 255);
constexpr Color StarInk = composeColor(230, 230, 230, 255);
constexpr Color BoxInk = composeColor(30, 70, 40, 255);
constexpr Color TextInk = composeColor(250, 220, 120, 255);
constexpr Color Navy = composeColor(10, 20, 60, 255);
constexpr Color OpaqueAlpha = composeColor(0, 0, 0, 255);  // the screen shows every colour opaque

struct PassStep {
    enum Kind { Clear, Points, Box, Text, Read } kind = Clear;
    Color color = 0;                  // Clear, Points, Box, Text
    std::vector<ScreenPoint> points;  // Points
    std::int32_t x = 0;               // Box, Text: the top left
    std::int32_t y = 0;
    std::int32_t width = 0;  // Box
    std::int32_t height = 0;
    std::string text;  // Text
};
using PassFrame = std::vector<PassStep>;  // a frame: its clear, then calls

PassStep clearTo(Color color) { return {PassStep::Clear, color, {}, 0, 0, 0, 0, {}}; }
PassStep pointsIn(Color color, std::vector<ScreenPoint> points) { return {PassStep::Points, color, std::move(points), 0, 0, 0, 0, {}}; }
PassStep star(std::int32_t x, std::int32_t y) { return pointsIn(StarInk, {{x, y}}); }
PassStep boxAt(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Color color = BoxInk)
{
    return {PassStep::Box, color, {}, x, y, width, height, {}};
}
PassStep textAt(std::int32_t x, std::int32_t y, std::string text) { return {PassStep::Text, TextInk, {}, x, y, 0, 0, std::move(text)}; }
PassStep readPass() { return {PassStep::Read, 0, {}, 0, 0, 0, 0, {}}; }

// A ring's pixels by angle, some off the screen as a large ring's are; the
// rings of a frame stay well inside the pass's log.
std::vector<ScreenPoint> circlePoints(std::int32_t centreX, std::int32_t centreY, std::int32_t radius)
{
    std::vector<ScreenPoint> points;
    const std::int32_t steps = 4 * radius;
    for (std::int32_t i = 0; i < steps; ++i) {
        const double angle = 2.0 * M_PI * i / steps;
        points.push_back({centreX + static_cast<std::int32_t>(std::lround(radius * std::cos(angle))),
                          centreY + static_cast<std::int32_t>(std::lround(radius * std::sin(angle)))});
    }
    return points;
}

// Two rings, the inner one in two calls as the program batches them.
std::vector<PassStep> rings(std::int32_t centreX = 50)
{
    const std::vector<ScreenPoint> inner = circlePoints(centreX, 35, 22);
    const auto half = static_cast<std::ptrdiff_t>(inner.size() / 2);
    return {pointsIn(RingInk, {inner.begin(), inner.begin() + half}), pointsIn(RingInk, {inner.begin() + half, inner.end()}),
            pointsIn(OuterRingInk, circlePoints(centreX, 35, 44))};
}

// A frame of these parts in order, after a clear to `color`.
PassFrame frameOf(std::initializer_list<std::vector<PassStep>> parts, Color color = 0)
{
    PassFrame frame{clearTo(color)};
    for (const std::vector<PassStep>& part : parts) frame.insert(frame.end(), part.begin(), part.end());
    return frame;
}

// Points over a sixteenth of the screen, more than the pass's log takes.
std::vector<PassStep> manyPoints(std::int32_t left)
{
    std::vector<ScreenPoint> points;
    for (std::int32_t y = 5; y < 25; ++y)
        for (std::int32_t x = left; x < left + 30; ++x) points.push_back({x, y});
    return {pointsIn(StarInk, std::move(points))};
}

// More texts than the renderer keeps: the first one drawn in the frame is
// freed before the frame ends.
std::vector<PassStep> textsPastTheCache()
{
    std::vector<PassStep> texts{textAt(8, 40, "kept")};
    for (std::int32_t i = 0; i < 64; ++i) texts.push_back(textAt(-500, 40, "text " + std::to_string(i)));
    return texts;
}

struct PassReuseCase {
    const char* name;
    std::vector<PassFrame> frames;
};

void PrintTo(const PassReuseCase& c, std::ostream* out) { *out << c.name; }

const std::vector<PassReuseCase>& passReuseCases()
{
    static const std::vector<PassReuseCase> cases = {
        {"StarMovesOntoARingPixelDrawnLaterAndOff",
         {frameOf({{star(5, 5)}, rings()}), frameOf({{star(50, 13)}, rings()}), frameOf({{star(5, 5)}, rings()}),
          frameOf({{star(50, 13)}, rings()})}},
        {"StarUnderAnUnchangedText", {frameOf({rings(), {textAt(30, 28, "12.5 AU")}}), frameOf({{star(36, 34)}, rings(), {textAt(30, 28, "12.5 AU")}})}},
        {"TextBoxChangesOverRings",
         {frameOf({rings(), {boxAt(20, 30, 56, 14), textAt(22, 30, "x1.25")}}),
          frameOf({rings(), {boxAt(20, 30, 40, 14), textAt(22, 30, "x1.0")}})}},
        {"TextGoesAway", {frameOf({rings(), {textAt(30, 28, "12.5 AU")}}), frameOf({rings()})}},
        {"TextChanges", {frameOf({rings(), {textAt(30, 28, "12.5 AU")}}), frameOf({rings(), {textAt(30, 28, "13.0 AU")}})}},
        {"RingGoesAway", {frameOf({{star(5, 5)}, rings()}), frameOf({{star(5, 5)}})}},
        {"RingsMoveAPixel", {frameOf({rings()}), frameOf({rings(51)})}},
        {"RestartDropsWhatCameBefore", {frameOf({rings()}), frameOf({{boxAt(20, 10, 60, 50), clearTo(0)}, rings()})}},
        {"ReadThenRestart", {frameOf({rings()}), frameOf({{boxAt(20, 10, 60, 50), readPass(), clearTo(0)}, rings()})}},
        {"RestartToAnotherColour", {frameOf({rings()}), frameOf({rings(), {clearTo(Navy)}, rings()})}},
        {"NewClearColour", {frameOf({{star(5, 5)}, rings()}), frameOf({{star(5, 5)}, rings()}, Navy), frameOf({rings()}, Navy)}},
        {"ReadThenMoreCalls",
         {frameOf({rings(), {textAt(30, 28, "12.5 AU")}}),
          frameOf({{star(60, 50), readPass()}, rings(), {textAt(30, 28, "12.5 AU"), boxAt(70, 55, 20, 10), star(75, 58)}})}},
        {"PassOverTheLogsBound", {frameOf({rings(), manyPoints(10)}), frameOf({rings(), manyPoints(14), {star(15, 50)}})}},
        {"PassBackUnderTheLogsBound", {frameOf({rings(), manyPoints(10)}), frameOf({rings()})}},
        {"TextFreedBeforeTheFrameEnds", {frameOf({rings(), {textAt(8, 40, "kept")}}), frameOf({rings(), textsPastTheCache()})}},
    };
    return cases;
}

FrameImage composedPass()
{
    FrameImage pass;
    copyBlueLowRows(composedScreenPass(), ReuseWidth * BytesPerPixel, ReuseWidth, ReuseHeight, pass);
    return pass;
}

// What a frame's steps before `end` leave in the pass, points and boxes
// painted directly; the boxes of texts, which it does not paint, in `texts`.
FrameImage paintedPass(const PassFrame& frame, std::size_t end, std::vector<PassStep>& texts)
{
    FrameImage pass;
    pass.width = ReuseWidth;
    pass.height = ReuseHeight;
    texts.clear();
    for (std::size_t i = 0; i < end; ++i) {
        const PassStep& step = frame[i];
        const auto paint = [&](std::int32_t x, std::int32_t y) {
            if (x >= 0 && y >= 0 && x < ReuseWidth && y < ReuseHeight)
                pass.pixels[static_cast<std::size_t>(y) * ReuseWidth + x] = step.color | OpaqueAlpha;
        };
        switch (step.kind) {
        case PassStep::Clear:
            pass.pixels.assign(static_cast<std::size_t>(ReuseWidth) * ReuseHeight, step.color | OpaqueAlpha);
            texts.clear();
            break;
        case PassStep::Points:
            for (const ScreenPoint point : step.points) paint(point.x, point.y);
            break;
        case PassStep::Box:
            for (std::int32_t y = step.y; y < step.y + step.height; ++y)
                for (std::int32_t x = step.x; x < step.x + step.width; ++x) paint(x, y);
            break;
        case PassStep::Text:
            texts.push_back({PassStep::Box, 0, {}, step.x, step.y, measureTextWidth(0, step.text), fontLineHeight(0), {}});
            break;
        case PassStep::Read:
            break;
        }
    }
    return pass;
}

// The pass as painted directly, wherever no text lies.
void expectPaintedPass(const FrameImage& pass, const PassFrame& frame, std::size_t end, const std::string& what)
{
    std::vector<PassStep> texts;
    const FrameImage painted = paintedPass(frame, end, texts);
    const auto underText = [&](std::int32_t x, std::int32_t y) {
        return std::any_of(texts.begin(), texts.end(), [&](const PassStep& box) {
            return x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height;
        });
    };
    for (std::int32_t y = 0; y < ReuseHeight; ++y)
        for (std::int32_t x = 0; x < ReuseWidth; ++x)
            if (!underText(x, y)) {
                ASSERT_EQ(pass.at(x, y), painted.at(x, y)) << what << " at " << x << ", " << y;
            }
}

void expectSamePixels(const FrameImage& a, const FrameImage& b, const std::string& what)
{
    ASSERT_EQ(a.pixels.size(), b.pixels.size()) << what;
    for (std::int32_t y = 0; y < ReuseHeight; ++y)
        for (std::int32_t x = 0; x < ReuseWidth; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << what << " at " << x << ", " << y;
}

struct ReusedPass {
    FrameImage pass;   // after the last frame
    FrameImage shown;  // the last frame composed
};

// Draws the frames on a new screen, the pass checked against the painted one
// at each read and after the last frame.
ReusedPass drawFrames(const std::vector<PassFrame>& frames)
{
    ReusedPass result;
    EXPECT_TRUE(openHeadlessScreen(ReuseWidth, ReuseHeight));
    EXPECT_TRUE(loadFont(0, "Arial", 12, true));
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const PassFrame& frame = frames[f];
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const PassStep& step = frame[i];
            switch (step.kind) {
            case PassStep::Clear:
                clearScreen(step.color);
                break;
            case PassStep::Points:
                screenDrawPoints(step.points.data(), static_cast<std::int32_t>(step.points.size()), step.color);
                break;
            case PassStep::Box:
                screenFillRect(step.x, step.y, step.width, step.height, step.color);
                break;
            case PassStep::Text:
                screenDrawText(step.x, step.y, step.text, 0, step.color);
                break;
            case PassStep::Read:
                expectPaintedPass(composedPass(), frame, i, "read in frame " + std::to_string(f));
                break;
            }
        }
        presentScreen();
    }
    result.pass = composedPass();
    expectPaintedPass(result.pass, frames.back(), frames.back().size(), "last frame");
    EXPECT_TRUE(readPresentedFrame(result.shown));
    releasePlatform();
    return result;
}

class ScreenPassReuse : public ::testing::TestWithParam<PassReuseCase> {
protected:
    void TearDown() override { releasePlatform(); }
};

TEST_P(ScreenPassReuse, LeavesThePassOfTheLastFrameAlone)
{
    const std::vector<PassFrame>& frames = GetParam().frames;
    const ReusedPass reused = drawFrames(frames);
    const ReusedPass alone = drawFrames({frames.back()});
    expectSamePixels(reused.pass, alone.pass, "pass");
    expectSamePixels(reused.shown, alone.shown, "composed");
}

INSTANTIATE_TEST_SUITE_P(Frames, ScreenPassReuse, ::testing::ValuesIn(passReuseCases()),
                         [](const ::testing::TestParamInfo<PassReuseCase>& info) { return std::string(info.param.name); });

// A 2 x 2 image, left column opaque white, right column transparent black,
// shown 4 times its size over grey: straight filtering darkens the fringe.
constexpr SpriteSlot FringeSprite = 3;
constexpr Color Grey = composeColor(100, 100, 100, 255);

class StraightFiltering : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openHeadlessScreen(64, 32));
        ASSERT_TRUE(screenComposed());
        ASSERT_TRUE(createSprite(FringeSprite, 2, 2));
        Sprite* sprite = findSprite(FringeSprite);
        sprite->image.pixels = {OpaqueWhite, TransparentBlack, OpaqueWhite, TransparentBlack};
        markSpriteChanged(FringeSprite);
        setSpriteFiltering(true);
        clearScreen(Grey);
    }
    void TearDown() override { releasePlatform(); }

    static Color presentedAt(std::int32_t x, std::int32_t y)
    {
        presentScreen();
        FrameImage frame;
        EXPECT_TRUE(readPresentedFrame(frame));
        return frame.at(x, y);
    }
};

// Pixel x samples u = (x + 0.5) / 4 - 0.5 texels from the left texel centre:
// colour c = 255 (1 - w), alpha a = 1 - w, shown c a + 100 (1 - a).
TEST_F(StraightFiltering, UprightQuadDarkensTheFringe)
{
    const Corner corners[4] = {{0.0f, 0.0f}, {8.0f, 0.0f}, {8.0f, 8.0f}, {0.0f, 8.0f}};
    displaySpriteOnCorners(FringeSprite, corners);
    presentScreen();
    FrameImage frame;
    ASSERT_TRUE(readPresentedFrame(frame));
    EXPECT_EQ(redOf(frame.at(1, 4)), 255u);  // clamped to the white texel
    EXPECT_NEAR(redOf(frame.at(3, 4)), 137.1, 1.0);  // w 0.375: premultiplied filtering would give 197
    EXPECT_NEAR(redOf(frame.at(5, 4)), 91.5, 1.0);   // w 0.875
    EXPECT_EQ(frame.at(8, 4), Grey);                 // outside the quad
}

TEST_F(StraightFiltering, HalfTurnMirrorsTheFringe)
{
    setSpriteDisplaySize(FringeSprite, 8, 8);
    rotateSprite(FringeSprite, 180.0);
    displaySprite(FringeSprite, 10, 10);
    EXPECT_NEAR(redOf(presentedAt(10 + 4, 14)), 137.1, 1.0);
}

TEST_F(StraightFiltering, EvenlyTranslucentImagesBlendAsTheirColourTimesAlpha)
{
    // Alpha 128 everywhere: premultiplied filtering is exact, pixman shows it.
    Sprite* sprite = findSprite(FringeSprite);
    const Color red = composeColor(255, 0, 0, 128);
    const Color blue = composeColor(0, 0, 255, 128);
    sprite->image.pixels = {red, blue, red, blue};
    markSpriteChanged(FringeSprite);
    setSpriteDisplaySize(FringeSprite, 8, 8);
    displaySprite(FringeSprite, 0, 0);
    const Color pixel = presentedAt(3, 4);
    // w 0.375 towards blue: red 255 x 0.625, blue 255 x 0.375, each x 128/255, over grey.
    const double a = 128.0 / 255.0;
    EXPECT_NEAR(redOf(pixel), 255 * 0.625 * a + 100 * (1 - a), 1.0);
    EXPECT_NEAR(blueOf(pixel), 255 * 0.375 * a + 100 * (1 - a), 1.0);
}

// What the display offers, in the order of DirectRenderingFigures's fields.
struct DisplayCase {
    const char* display;
    DirectRenderingFigures figures;
    bool gpu;
};

void PrintTo(const DisplayCase& displayCase, std::ostream* out) { *out << displayCase.display; }

class ScreenChoice : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ScreenChoice, GlOnlyWhereTheDisplayReachesAGpu)
{
    EXPECT_EQ(glDrawnOnGpu(GetParam().figures), GetParam().gpu);
}

// x11, local, DRI3, DRI2, NV-GLX, render node, LIBGL_ALWAYS_SOFTWARE
INSTANTIATE_TEST_SUITE_P(
    Displays, ScreenChoice,
    ::testing::Values(DisplayCase{"Xvfb", {true, true, false, false, false, false, false}, false},
                      DisplayCase{"Xvfb on a machine with a GPU", {true, true, false, false, false, true, false}, false},
                      DisplayCase{"Xorg or Xwayland with glamor", {true, true, true, true, false, true, false}, true},
                      DisplayCase{"a DRI2-only X driver", {true, true, false, true, false, true, false}, true},
                      DisplayCase{"DRI3 but no render node here", {true, true, true, true, false, false, false}, false},
                      DisplayCase{"over TCP or ssh", {true, false, true, true, false, true, false}, false},
                      DisplayCase{"NVIDIA's X driver", {true, true, false, false, true, false, false}, true},
                      DisplayCase{"NVIDIA's X driver over TCP", {true, false, false, false, true, true, false}, false},
                      DisplayCase{"a GPU, Mesa told to use software", {true, true, true, true, false, true, true}, false},
                      DisplayCase{"NVIDIA, Mesa told to use software", {true, true, false, false, true, true, true}, false},
                      DisplayCase{"Wayland with a render node", {false, false, false, false, false, true, false}, true},
                      DisplayCase{"Wayland without one", {false, false, false, false, false, false, false}, false},
                      DisplayCase{"Wayland, Mesa told to use software", {false, false, false, false, false, true, true},
                                  false}));

struct SwitchCase {
    const char* value;  // null: not set
    bool software;
};

void PrintTo(const SwitchCase& switchCase, std::ostream* out)
{
    *out << (switchCase.value != nullptr ? switchCase.value : "(not set)");
}

class MesaSoftwareSwitch : public ::testing::TestWithParam<SwitchCase> {};

// Read as Mesa reads it, so that where Mesa would rasterise on the CPU we compose.
TEST_P(MesaSoftwareSwitch, ReadAsMesaReadsIt)
{
    const char* saved = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    const std::string kept = saved != nullptr ? saved : "";
    if (GetParam().value != nullptr)
        setenv("LIBGL_ALWAYS_SOFTWARE", GetParam().value, 1);
    else
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
    EXPECT_EQ(readDirectRenderingFigures(nullptr).softwareRequested, GetParam().software);
    if (saved != nullptr)
        setenv("LIBGL_ALWAYS_SOFTWARE", kept.c_str(), 1);
    else
        unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

INSTANTIATE_TEST_SUITE_P(Values, MesaSoftwareSwitch,
                         ::testing::Values(SwitchCase{nullptr, false}, SwitchCase{"1", true}, SwitchCase{"true", true},
                                           SwitchCase{"Yes", true}, SwitchCase{"y", true}, SwitchCase{"0", false},
                                           SwitchCase{"false", false}, SwitchCase{"", false}, SwitchCase{"2", false}));

TEST(ScreenChoice, HeadlessIsComposedUnlessTheRendererIsForced)
{
    ASSERT_TRUE(openHeadlessScreen(32, 32));
    EXPECT_TRUE(screenComposed());
    EXPECT_STREQ(rendererName(), "compositor");
    releasePlatform();
    forceRendererScreen(true);
    ASSERT_TRUE(openHeadlessScreen(32, 32));
    EXPECT_FALSE(screenComposed());
    EXPECT_STREQ(rendererName(), "software");
    forceRendererScreen(false);
    releasePlatform();
}

}  // namespace
