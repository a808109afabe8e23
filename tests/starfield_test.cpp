/*
 * Checks how background stars are generated, how their blinking and sparkling is decided, and how
 * they are drawn on a sprite and on the headless screen. The central method is replay: the code
 * under test runs from a seed, the generator is seeded again, and a rule written out here predicts
 * the same result. This works only while both sides draw the same random numbers in the same
 * order. Screen size, star table and drawing state are global, so tests set them first and reset
 * them at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/view_state.h"
#include "platform/display.h"
#include "platform/drawing.h"
#include "platform/random.h"
#include "platform/sprites.h"
#include "support/scenario.h"
#include "world/starfield.h"
#include "world/world.h"

namespace {

// The frame rule written out for comparison: 0 of 0..500 hides an on-screen
// star, then 0 of 0..300000 makes it sparkle.
constexpr std::int32_t BlinkMax = 500;
// Both limits are inclusive, so the chances are 1 in 501 for a blink and 1 in 300001 for a
// sparkle.
constexpr std::int32_t SparkleMax = 300000;
constexpr Color Sparkle = 0xAAAAAAu;
// Mask that leaves out the alpha byte, for comparisons where only the colour counts.
constexpr Color ColourChannels = 0x00FFFFFFu;

// The order of the three steps is part of the rule. An off-screen star uses no random number, a
// blinking star one and any other star two; a different count would shift the decisions for all
// later stars.
StarFrame replayedDecision(const BackgroundStar& star, std::int32_t width, std::int32_t height)
{
    if (star.x < 0 || star.x >= width || star.y < 0 || star.y >= height) return StarFrame::Hidden;
    if (randomUpTo(BlinkMax) == 0) return StarFrame::Hidden;
    return randomUpTo(SparkleMax) == 0 ? StarFrame::Sparkling : StarFrame::Shown;
}

// One frame of stars drawn by the rule into a width x height RGB image; returns
// the number of sparkles.
int replayFrame(std::vector<Color>& image, std::int32_t width, std::int32_t height)
{
    int sparkles = 0;
    // Clips like a drawing surface does, so arms of a sparkle at the edge are dropped instead of
    // landing in a neighbouring row.
    auto put = [&](std::int32_t x, std::int32_t y, Color colour) {
        if (x >= 0 && x < width && y >= 0 && y < height) image[static_cast<std::size_t>(y) * width + x] = colour;
    };
    for (const BackgroundStar& star : backgroundStars) {
        const StarFrame frame = replayedDecision(star, width, height);
        if (frame == StarFrame::Hidden) continue;
        // Stars are painted in table order and each sparkle directly after its star, so a later
        // star can cover an earlier sparkle's arm, and the other way round.
        put(star.x, star.y, star.color);
        if (frame != StarFrame::Sparkling) continue;
        ++sparkles;
        put(star.x, star.y + 1, Sparkle);
        put(star.x, star.y - 1, Sparkle);
        put(star.x + 1, star.y, Sparkle);
        put(star.x - 1, star.y, Sparkle);
    }
    return sparkles;
}

// drawStarfield and generateBackgroundStar take no size argument, so a test sets the screen size
// here before it calls them.
void useScreen(std::int32_t width, std::int32_t height)
{
    viewState.screenWidth = width;
    viewState.screenHeight = height;
}

struct Starfield : ::testing::Test {
    void TearDown() override
    {
        releaseSprites();
        resetWorld();
        viewState = ViewState{};
    }
};

TEST(StarCount, StartUpMakesOneStarPerFiveColumnsPlusOne)
{
    // Integer division: 1920 / 5 + 1 = 385 and 1024 / 5 + 1 = 204 + 1 = 205.
    const struct {
        std::int32_t width, height;
        std::size_t stars;
    } cases[] = {{1920, 1080, 385}, {1024, 768, 205}};
    for (const auto& c : cases) {
        ASSERT_TRUE(startHeadlessScenario(headlessDesktop(c.width, c.height), 5));
        EXPECT_EQ(backgroundStars.size(), c.stars) << c.width;
        EXPECT_EQ(static_cast<std::size_t>(lastStarIndex) + 1, c.stars);
        for (const BackgroundStar& star : backgroundStars) {
            // A coordinate may equal the width or height, which puts the star just off the screen;
            // hence LE and not LT.
            ASSERT_LE(star.x, c.width);
            ASSERT_LE(star.y, c.height);
            ASSERT_NE(star.color, 0u);  // every star was generated
        }
        endScenario();
    }
}

TEST_F(Starfield, StarsCoverTheScreenPlusOneAndAreGreyFrom55To255)
{
    constexpr std::int32_t Width = 7;
    constexpr std::int32_t Height = 5;
    useScreen(Width, Height);
    constexpr std::int32_t Stars = 20000;
    // The second argument is the last star index, not a count, so 20000 stars need 19999.
    allocateWorldTables(0, Stars - 1);
    seedRandom(21);
    for (std::int32_t i = 0; i < Stars; ++i) generateBackgroundStar(i);

    // Positions 0 to 7 need eight counters. With 20000 stars, about 2500 fall in each column and
    // about 100 on each of the 201 greys, so an empty counter points to a wrong range and not to
    // bad luck.
    std::vector<int> columns(Width + 1, 0);
    std::vector<int> rows(Height + 1, 0);
    std::vector<int> brightness(256, 0);
    for (const BackgroundStar& star : backgroundStars) {
        ASSERT_GE(star.x, 0);
        ASSERT_LE(star.x, Width);
        ASSERT_GE(star.y, 0);
        ASSERT_LE(star.y, Height);
        ++columns[static_cast<std::size_t>(star.x)];
        ++rows[static_cast<std::size_t>(star.y)];
        const std::uint32_t grey = redOf(star.color);
        ASSERT_EQ(greenOf(star.color), grey);
        ASSERT_EQ(blueOf(star.color), grey);
        ASSERT_EQ(alphaOf(star.color), 0u);
        ASSERT_GE(grey, 55u);
        ++brightness[grey];
    }
    for (const int count : columns) EXPECT_GT(count, 0);  // 0..W, both ends
    for (const int count : rows) EXPECT_GT(count, 0);
    EXPECT_GT(brightness[55], 0);
    EXPECT_GT(brightness[255], 0);
}

TEST(StarFrameDecision, OffScreenStarIsHiddenWithoutARandomDraw)
{
    constexpr std::int32_t Width = 640;
    constexpr std::int32_t Height = 480;
    const BackgroundStar offScreen[] = {{Width, 0, 0x373737}, {0, Height, 0x373737}, {Width, Height, 0x373737}};
    for (const BackgroundStar& star : offScreen) {
        seedRandom(22);
        // The first number after this seed is noted, then the seed is set again. If the decision
        // used no random number, the next draw must give that same first number.
        const std::int32_t firstDraw = randomUpTo(BlinkMax);
        seedRandom(22);
        EXPECT_EQ(decideStarFrame(star, Width, Height), StarFrame::Hidden);
        EXPECT_EQ(randomUpTo(BlinkMax), firstDraw) << star.x << ", " << star.y;
    }
    // The last column and row are on the screen and do draw.
    seedRandom(22);
    // The reverse check for a visible star: its decision uses up draws, so the next number is no
    // longer the first one. The wide range makes an accidental match unlikely.
    const std::int32_t firstSparkleRangeDraw = randomUpTo(SparkleMax);
    seedRandom(22);
    decideStarFrame(BackgroundStar{Width - 1, Height - 1, 0x373737}, Width, Height);
    EXPECT_NE(randomUpTo(SparkleMax), firstSparkleRangeDraw);
}

TEST(StarFrameDecision, FollowsTheBlinkAndSparkleDrawsAtTheirRates)
{
    // Each chunk is decided once and replayed from the same seed: equal
    // sequences mean the same draws in the same order, so a star that blinks
    // out draws no sparkle number. The counts then give the rates.
    const BackgroundStar star{10, 10, 0x808080};
    constexpr std::int32_t Chunks = 12;
    constexpr std::int32_t TrialsPerChunk = 1000000;
    std::vector<StarFrame> decided(TrialsPerChunk);
    std::int64_t hidden = 0;
    std::int64_t sparkling = 0;
    for (std::int32_t chunk = 0; chunk < Chunks; ++chunk) {
        // Fixed seeds, one per chunk, give different sequences for the chunks but the same result
        // on every run.
        seedRandom(1000 + static_cast<std::uint64_t>(chunk));
        for (StarFrame& frame : decided) frame = decideStarFrame(star, 64, 64);
        seedRandom(1000 + static_cast<std::uint64_t>(chunk));
        for (std::int32_t i = 0; i < TrialsPerChunk; ++i) {
            const StarFrame expected = replayedDecision(star, 64, 64);
            ASSERT_EQ(decided[static_cast<std::size_t>(i)], expected) << "chunk " << chunk << " trial " << i;
            hidden += expected == StarFrame::Hidden;
            sparkling += expected == StarFrame::Sparkling;
        }
    }
    const double trials = static_cast<double>(Chunks) * TrialsPerChunk;
    const double hiddenRate = 1.0 / 501.0;
    // A star can sparkle only if it has not blinked out, hence the factor 500 / 501.
    const double sparkleRate = (500.0 / 501.0) / 300001.0;
    constexpr double Sigmas = 5.0;
    // For rare events the standard deviation is close to the square root of the expected count. In
    // 12 million trials about 23952 stars are hidden, give or take 774, and about 40 sparkle, give
    // or take 32.
    EXPECT_NEAR(hidden, trials * hiddenRate, Sigmas * std::sqrt(trials * hiddenRate));
    EXPECT_NEAR(sparkling, trials * sparkleRate, Sigmas * std::sqrt(trials * sparkleRate));
    EXPECT_GT(sparkling, 0);
}

TEST(SparkleNeighbours, OnlyOnScreenNeighboursInPlottingOrder)
{
    constexpr std::int32_t Width = 10;
    constexpr std::int32_t Height = 8;
    // The order is below, above, right, left, with neighbours off the screen left out and the rest
    // moved up. At (4, 0) the one above is missing, so (5, 0) comes second.
    const struct {
        const char* where;
        std::int32_t x, y;
        std::vector<std::pair<std::int32_t, std::int32_t>> plotted;
    } cases[] = {
        {"inside", 4, 3, {{4, 4}, {4, 2}, {5, 3}, {3, 3}}},
        {"top row", 4, 0, {{4, 1}, {5, 0}, {3, 0}}},
        {"bottom row", 4, 7, {{4, 6}, {5, 7}, {3, 7}}},
        {"left column", 0, 3, {{0, 4}, {0, 2}, {1, 3}}},
        {"right column", 9, 3, {{9, 4}, {9, 2}, {8, 3}}},
        {"top-left corner", 0, 0, {{0, 1}, {1, 0}}},
        {"bottom-right corner", 9, 7, {{9, 6}, {8, 7}}},
    };
    for (const auto& c : cases) {
        StarPixel neighbours[SparkleArms];
        const std::int32_t count = sparkleNeighbours(c.x, c.y, Width, Height, neighbours);
        std::vector<std::pair<std::int32_t, std::int32_t>> plotted;
        // The returned count says how much of the array was filled, so entries past it are not
        // read.
        for (std::int32_t i = 0; i < count; ++i) plotted.emplace_back(neighbours[i].x, neighbours[i].y);
        EXPECT_EQ(plotted, c.plotted) << c.where;
    }
}

TEST_F(Starfield, FramesDrawnOnASpriteMatchTheRuleIncludingSparkles)
{
    constexpr std::int32_t Width = 48;
    constexpr std::int32_t Height = 32;
    constexpr SpriteSlot Target = 7;
    useScreen(Width, Height);
    // Stars on every edge, in the corners, just off the screen and inside.
    const BackgroundStar stars[] = {
        {0, 0, 0x373737},         {Width - 1, 0, 0x404040},          {0, Height - 1, 0x505050},
        {Width - 1, Height - 1, 0x606060}, {20, 0, 0x707070},        {0, 15, 0x808080},
        {Width - 1, 9, 0x909090}, {30, Height - 1, 0xA0A0A0},        {Width, 5, 0xFFFFFF},
        {5, Height, 0xFFFFFF},    {Width, Height, 0xFFFFFF},         {24, 16, 0xB0B0B0},
        {10, 10, 0xC0C0C0},       {11, 10, 0xD0D0D0},                {36, 22, 0xE0E0E0},
        {3, 27, 0xF0F0F0},
    };
    // The 13 stars on the screen become 104 per frame, or 624000 decisions in 6000 frames. That
    // gives about two sparkles on average, and the fixed seeds make the outcome repeatable.
    constexpr std::int32_t Copies = 8;  // more stars per frame, fewer frames to a sparkle
    const std::int32_t starCount = static_cast<std::int32_t>(std::size(stars)) * Copies;
    allocateWorldTables(0, starCount - 1);
    for (std::int32_t i = 0; i < starCount; ++i) backgroundStars[static_cast<std::size_t>(i)] = stars[i % std::size(stars)];

    constexpr std::int32_t Frames = 6000;
    constexpr Color EarlierColour = 0x123456u;  // the drawing colour before the stars
    int sparkles = 0;
    std::vector<Color> expected(static_cast<std::size_t>(Width) * Height);
    for (std::int32_t frame = 0; frame < Frames; ++frame) {
        const std::uint64_t seed = 5000 + static_cast<std::uint64_t>(frame);
        // Creating the sprite again clears it to transparent black, so a frame cannot pass on
        // pixels left from the one before.
        ASSERT_TRUE(createSprite(Target, Width, Height));
        ASSERT_TRUE(beginDrawingOnSprite(Target));
        setFrontColor(EarlierColour);
        // Seeded directly before the stars are drawn, as in the replay below, so that both start
        // at the same point of the random sequence.
        seedRandom(seed);
        drawStarfield();
        // Read while drawing is still open on the sprite, before endDrawing closes it.
        const Color colourAfterStars = frontColor();
        endDrawing();

        std::fill(expected.begin(), expected.end(), TransparentBlack);
        seedRandom(seed);
        const int frameSparkles = replayFrame(expected, Width, Height);
        sparkles += frameSparkles;
        // Stars are plotted in their own colours; only a sparkle sets the drawing colour.
        ASSERT_EQ(colourAfterStars, frameSparkles > 0 ? Sparkle : EarlierColour) << "frame " << frame;
        const SpriteImage& image = *spriteImage(Target);
        for (std::size_t p = 0; p < expected.size(); ++p) {
            // Default mode: colour written, the sprite's alpha 0 kept.
            ASSERT_EQ(image.pixels[p], expected[p] & ColourChannels)
                << "frame " << frame << " pixel " << p % Width << ", " << p / Width;
        }
    }
    EXPECT_GT(sparkles, 0);  // the sparkle path was compared too
}

TEST(StarfieldOnScreen, StarsAppearInTheirColoursOnTheHeadlessScreen)
{
    constexpr std::int32_t Width = 320;
    constexpr std::int32_t Height = 200;
    HeadlessSetup setup;
    setup.desktop = {Width, Height, 32, 60};
    selectHeadlessBackend(setup);
    DesktopMode mode;
    ASSERT_TRUE(queryDesktop(mode));
    useScreen(mode.width, mode.height);
    ASSERT_TRUE(initScreenService());
    ASSERT_TRUE(openWindow("stars", Width, Height));
    ASSERT_TRUE(openScreen(Width, Height));

    // The last index is 320 / 5 = 64, which makes 65 stars; the loop below therefore includes
    // lastStarIndex.
    allocateWorldTables(0, Width / 5);
    seedRandom(31);
    for (std::int32_t i = 0; i <= lastStarIndex; ++i) generateBackgroundStar(i);

    clearScreen(0);
    ASSERT_TRUE(beginDrawingOnScreen());
    // A second seed separates the frame's draws from those that placed the stars, so the replay
    // needs only this one.
    seedRandom(32);
    drawStarfield();
    endDrawing();
    presentScreen();
    FrameImage frame;
    // The comparison uses the frame that was presented, so drawing, presenting and reading back
    // are all covered.
    ASSERT_TRUE(readPresentedFrame(frame));

    std::vector<Color> expected(static_cast<std::size_t>(Width) * Height, 0);
    seedRandom(32);
    replayFrame(expected, Width, Height);
    ASSERT_EQ(frame.width, Width);
    ASSERT_EQ(frame.height, Height);
    int starPixels = 0;
    for (std::int32_t y = 0; y < Height; ++y) {
        for (std::int32_t x = 0; x < Width; ++x) {
            const Color want = expected[static_cast<std::size_t>(y) * Width + x];
            starPixels += want != 0;
            ASSERT_EQ(frame.at(x, y) & ColourChannels, want) << x << ", " << y;
        }
    }
    // At least 60 of the 65 stars must light a pixel. The slack allows for stars that blink out,
    // lie just off the screen or share a pixel.
    EXPECT_GT(starPixels, Width / 5 - 5);

    // This test has no fixture, so it resets the platform, world and view state itself.
    releasePlatform();
    resetWorld();
    viewState = ViewState{};
}

}  // namespace
