// Font dpi and colour depth chosen from the display's own answers.
#include "platform/display_figures.h"

#include <SDL_pixels.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double MmPerInch = 25.4;

// Rounded to the nearest whole dpi; 0 when unusable.
std::int32_t usableDpi(double dpi)
{
    if (!std::isfinite(dpi) || dpi < 0.5 || dpi > 100000.0) return 0;
    return static_cast<std::int32_t>(dpi + 0.5);
}

// Xrm keeps the text after "Xft.dpi:" as given, so a number with blanks after it is fine.
std::int32_t dpiOfText(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start) return 0;
    for (; *end != '\0'; ++end)
        if (!std::isspace(static_cast<unsigned char>(*end))) return 0;
    return usableDpi(value);
}

std::int32_t dpiOfScreen(std::int32_t pixels, std::int32_t mm)
{
    if (pixels <= 0 || mm <= 0) return 0;
    return usableDpi(pixels * MmPerInch / mm);
}

std::int32_t chooseAxis(const DpiReport& report, float sdlDpi, std::int32_t pixels, std::int32_t mm)
{
    if (report.sdlAnswered) {
        if (const std::int32_t dpi = usableDpi(sdlDpi)) return dpi;
    }
    if (report.xftFound) {
        if (const std::int32_t dpi = dpiOfText(report.xftDpiText)) return dpi;
    }
    if (const std::int32_t dpi = dpiOfScreen(pixels, mm)) return dpi;
    return FallbackDpi;
}

}  // namespace

FontDpi chooseFontDpi(const DpiReport& report)
{
    return {chooseAxis(report, report.sdlHorizontalDpi, report.screenWidthPixels, report.screenWidthMm),
            chooseAxis(report, report.sdlVerticalDpi, report.screenHeightPixels, report.screenHeightMm)};
}

std::int32_t storedBitsPerPixel(std::uint32_t sdlPixelFormat)
{
    constexpr std::int32_t BitsPerByte = 8;
    return static_cast<std::int32_t>(SDL_BYTESPERPIXEL(sdlPixelFormat)) * BitsPerByte;
}
