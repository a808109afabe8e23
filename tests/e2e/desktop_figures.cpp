// What the desktop query and the dpi figures read from a real X server, run
// by desktop_figures.sh under Xvfb at 1920 x 1080, depth 24, -dpi 192: the
// server then states its screen as 254 x 143 mm.
#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/display_figures.h"
#include "platform/x11/x11_dpi.h"

namespace {

constexpr std::int32_t ServerWidth = 1920;
constexpr std::int32_t ServerHeight = 1080;
constexpr std::int32_t ServerWidthMm = 254;   // 1920 px x 25.4 / 192, as Xvfb rounds it
constexpr std::int32_t ServerHeightMm = 143;  // 1080 px x 25.4 / 192
constexpr std::int32_t ServerDpi = 192;
// A depth-24 visual keeps its pixels in 32 bits.
constexpr std::int32_t StoredBits = 32;

TEST(DesktopFigures, DesktopDepthIsTheStoredBitsPerPixel)
{
    releasePlatform();
    DesktopMode mode;
    ASSERT_TRUE(queryDesktop(mode));
    EXPECT_EQ(mode.width, ServerWidth);
    EXPECT_EQ(mode.height, ServerHeight);
    EXPECT_EQ(mode.depth, StoredBits);
    releasePlatform();
}

TEST(DesktopFigures, ScreenMillimetresAreReadPerAxis)
{
    DpiReport report;
    readX11DpiFigures(report);
    EXPECT_EQ(report.screenWidthPixels, ServerWidth);
    EXPECT_EQ(report.screenHeightPixels, ServerHeight);
    EXPECT_EQ(report.screenWidthMm, ServerWidthMm);
    EXPECT_EQ(report.screenHeightMm, ServerHeightMm);
    const FontDpi dpi = chooseFontDpi(report);
    EXPECT_EQ(dpi.horizontal, ServerDpi);
    EXPECT_EQ(dpi.vertical, ServerDpi);
}

}  // namespace
