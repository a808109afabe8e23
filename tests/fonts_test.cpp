// Fonts found by face name, on the headless backend's dpi.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/fonts.h"

namespace {

// Sets only the dpi and the font switch; the rest keeps HeadlessSetup's defaults. The result takes
// effect once it goes to selectHeadlessBackend, which must come before loadFont.
HeadlessSetup setupWithDpi(std::int32_t dpi, bool fontsAvailable = true)
{
    HeadlessSetup setup;
    setup.verticalDpi = dpi;
    setup.fontsAvailable = fontsAvailable;
    return setup;
}

class Fonts : public ::testing::Test {
protected:
    // The backend and font slots are reached through free functions, not owned by the fixture, so
    // they are released here to keep one test's fonts out of the next.
    void TearDown() override { releasePlatform(); }
};

struct HeightCase {
    std::int32_t points;
    std::int32_t dpi;
    std::int32_t lineHeight;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from Fonts.
class FontHeight : public Fonts, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(FontHeight, BoldArialAtTheDisplaysDpi)
{
    const HeightCase size = GetParam();
    // The dpi decides the pixel size: 12 points are 12 * 96 / 72 = 16 px at 96 dpi and 32 px at
    // 192, so the expected line height doubles from 18 to 36.
    selectHeadlessBackend(setupWithDpi(size.dpi));
    ASSERT_TRUE(loadFont(0, "Arial", size.points, true));
    EXPECT_TRUE(fontLoaded(0));
    EXPECT_EQ(fontLineHeight(0), size.lineHeight);
}

// The metric-compatible face that matches "Arial" keeps fractional pixel sizes
// (14 points at 96 dpi is 18.67 px).
INSTANTIATE_TEST_SUITE_P(Sizes, FontHeight,
                         ::testing::Values(HeightCase{12, 96, 18}, HeightCase{14, 96, 21}, HeightCase{12, 192, 36}));

TEST_F(Fonts, WidthGrowsWithTheText)
{
    selectHeadlessBackend(HeadlessSetup{});
    ASSERT_TRUE(loadFont(0, "Arial", 12, true));
    const std::int32_t shortWidth = measureTextWidth(0, "display: ");
    const std::int32_t longWidth = measureTextWidth(0, "display: 1920x1080@32@60");
    EXPECT_GT(shortWidth, 0);
    EXPECT_GT(longWidth, shortWidth);
    // Empty text and an empty slot both measure 0, so the width alone does not tell them apart.
    EXPECT_EQ(measureTextWidth(0, ""), 0);
    EXPECT_EQ(measureTextWidth(1, "display: "), 0) << "slot 1 holds no font";
}

TEST_F(Fonts, BoldIsWiderThanRegular)
{
    selectHeadlessBackend(HeadlessSetup{});
    ASSERT_TRUE(loadFont(0, "Arial", 14, true));
    ASSERT_TRUE(loadFont(1, "Arial", 14, false));
    EXPECT_GT(measureTextWidth(0, "Wandering Moons"), measureTextWidth(1, "Wandering Moons"));
}

TEST_F(Fonts, NoFontsOnTheMachineFailCleanly)
{
    selectHeadlessBackend(setupWithDpi(96, false));
    EXPECT_FALSE(loadFont(0, "Arial", 12, true));
    EXPECT_FALSE(fontLoaded(0));
    EXPECT_EQ(measureTextWidth(0, "text"), 0);
    EXPECT_EQ(fontLineHeight(0), 0);
}

TEST_F(Fonts, UnusableFilesAndSlotsFailCleanly)
{
    selectHeadlessBackend(HeadlessSetup{});
    EXPECT_FALSE(loadFontFile(0, "/nonexistent/no-such-font.ttf", 12));
    EXPECT_FALSE(loadFontFile(0, "/etc/hostname", 12)) << "not a font file";
    EXPECT_FALSE(fontLoaded(0));
    // Valid slots run from 0 to MaxFontSlots - 1; these two calls probe just outside each end.
    EXPECT_FALSE(loadFont(-1, "Arial", 12, true));
    EXPECT_FALSE(loadFont(MaxFontSlots, "Arial", 12, true));
    EXPECT_FALSE(loadFont(0, nullptr, 12, true));
    EXPECT_FALSE(loadFont(0, "Arial", 0, true));
    EXPECT_FALSE(fontLoaded(MaxFontSlots));
}

TEST_F(Fonts, FailedLoadKeepsTheSlotsFont)
{
    selectHeadlessBackend(HeadlessSetup{});
    ASSERT_TRUE(loadFont(0, "Arial", 12, true));
    EXPECT_FALSE(loadFontFile(0, "/nonexistent/no-such-font.ttf", 14));
    // 18 is the 12-point height; a 14-point font would give 21.
    EXPECT_EQ(fontLineHeight(0), 18);
}

TEST_F(Fonts, ReleaseEmptiesEverySlot)
{
    selectHeadlessBackend(HeadlessSetup{});
    ASSERT_TRUE(loadFont(0, "Arial", 12, true));
    ASSERT_TRUE(loadFont(1, "Arial", 14, true));
    // Only the fonts go. The backend stays selected, so the next loadFont needs no new selection.
    releaseFonts();
    EXPECT_FALSE(fontLoaded(0));
    EXPECT_FALSE(fontLoaded(1));
    EXPECT_EQ(measureTextWidth(1, "text"), 0);
    // Loadable again afterwards, also after the whole platform was released.
    ASSERT_TRUE(loadFont(0, "Arial", 12, true));
    // This drops the fonts too, so the newly selected backend starts with slot 0 empty.
    releasePlatform();
    selectHeadlessBackend(HeadlessSetup{});
    EXPECT_FALSE(fontLoaded(0));
    EXPECT_TRUE(loadFont(0, "Arial", 12, true));
}

}  // namespace
