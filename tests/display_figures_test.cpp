// The font dpi and the status line's colour depth, chosen from what the display reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/display_figures.h"

namespace {

// ---- Font dpi -------------------------------------------------------------------

DpiReport sdlSays(float horizontal, float vertical)
{
    DpiReport report;
    report.sdlAnswered = true;
    report.sdlHorizontalDpi = horizontal;
    report.sdlVerticalDpi = vertical;
    return report;
}

DpiReport withXft(DpiReport report, const char* text)
{
    report.xftFound = true;
    report.xftDpiText = text;
    return report;
}

DpiReport withScreen(DpiReport report, std::int32_t width, std::int32_t height, std::int32_t widthMm,
                     std::int32_t heightMm)
{
    report.screenWidthPixels = width;
    report.screenHeightPixels = height;
    report.screenWidthMm = widthMm;
    report.screenHeightMm = heightMm;
    return report;
}

struct DpiCase {
    const char* what;
    DpiReport report;
    std::int32_t horizontal;
    std::int32_t vertical;
};

// Xvfb's default screen: 1920 x 1080 pixels stated as 488 x 274 mm, i.e. 100 dpi.
const DpiReport XvfbScreen = withScreen(DpiReport{}, 1920, 1080, 488, 274);

const DpiCase DpiCases[] = {
    {"nothing answers", DpiReport{}, 96, 96},
    {"SDL answers first", withXft(withScreen(sdlSays(109.6f, 110.4f), 1920, 1080, 488, 274), "144"), 110, 110},
    {"SDL's figure rounds to nearest", sdlSays(95.4f, 95.5f), 95, 96},
    {"an SDL answer of 0 is no answer", withXft(sdlSays(0.0f, 0.0f), "120"), 120, 120},
    {"SDL fails, Xft.dpi wins over the screen", withXft(XvfbScreen, "144"), 144, 144},
    {"Xft.dpi with a fraction and trailing blanks", withXft(DpiReport{}, "120.6  "), 121, 121},
    {"Xft.dpi that is no number is skipped", withXft(XvfbScreen, "high"), 100, 100},
    {"Xft.dpi with letters after the number is skipped", withXft(XvfbScreen, "96dpi"), 100, 100},
    {"Xft.dpi of 0 is skipped", withXft(XvfbScreen, "0"), 100, 100},
    {"Xft.dpi empty is skipped", withXft(XvfbScreen, ""), 100, 100},
    {"Xvfb's screen: pixels over millimetres", XvfbScreen, 100, 100},
    // 1920 x 25.4 / 508 = 96.0, 1200 x 25.4 / 254 = 120.0: each axis by itself.
    {"each axis from its own size", withScreen(DpiReport{}, 1920, 1200, 508, 254), 96, 120},
    {"a screen of 0 mm is unknown", withScreen(DpiReport{}, 1920, 1080, 0, 0), 96, 96},
    {"only the height known", withScreen(DpiReport{}, 1920, 1080, 0, 274), 96, 100},
    {"no X screen", withScreen(DpiReport{}, 0, 0, 488, 274), 96, 96},
};

TEST(FontDpi, FirstUsableAnswerPerAxis)
{
    for (const DpiCase& c : DpiCases) {
        const FontDpi dpi = chooseFontDpi(c.report);
        EXPECT_EQ(dpi.horizontal, c.horizontal) << c.what;
        EXPECT_EQ(dpi.vertical, c.vertical) << c.what;
    }
}

// ---- Colour depth ---------------------------------------------------------------

struct DepthCase {
    const char* format;
    std::uint32_t sdlPixelFormat;  // SDL's value of that format
    std::int32_t bitsPerPixel;
};

// The values are SDL's pixel-format codes, written out because only the platform
// sees SDL's headers. RGB888 is a 24-bit-deep format stored in 32-bit pixels.
const DepthCase DepthCases[] = {
    {"RGB888 (alias XRGB8888)", 0x16161804u, 32},
    {"ARGB8888", 0x16362004u, 32},
    {"RGB24", 0x17101803u, 24},
    {"RGB565", 0x15151002u, 16},
    {"INDEX8", 0x13000801u, 8},
};

TEST(DesktopDepth, BitsOfStoragePerPixel)
{
    for (const DepthCase& c : DepthCases) EXPECT_EQ(storedBitsPerPixel(c.sdlPixelFormat), c.bitsPerPixel) << c.format;
}

}  // namespace
