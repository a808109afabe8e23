#pragma once
// Pure decisions over what the display system reports: the font dpi and the
// colour depth shown on the status line. The queries themselves live in the
// SDL and X11 files; these functions only choose among their answers.
#include <cstdint>
#include <string>

// Used where no source reports a dpi.
constexpr std::int32_t FallbackDpi = 96;

// One display's answers, each possibly missing.
struct DpiReport {
    bool sdlAnswered = false;  // SDL_GetDisplayDPI succeeded
    float sdlHorizontalDpi = 0.0f;
    float sdlVerticalDpi = 0.0f;
    bool xftFound = false;       // the X server's resources hold Xft.dpi
    std::string xftDpiText;      // its value, as the server stores it
    std::int32_t screenWidthPixels = 0;   // X screen; 0 when there is no X server
    std::int32_t screenHeightPixels = 0;
    std::int32_t screenWidthMm = 0;       // as the X server states it; 0 when unknown
    std::int32_t screenHeightMm = 0;
};

struct FontDpi {
    std::int32_t horizontal = FallbackDpi;
    std::int32_t vertical = FallbackDpi;
};

// Per axis, the first usable answer of: SDL's figure, the Xft.dpi resource,
// the X screen's pixels over its millimetres (x 25.4), FallbackDpi. An answer
// is usable when it rounds to at least 1 dpi.
FontDpi chooseFontDpi(const DpiReport& report);

// Bits per pixel of an SDL pixel format as stored in memory (bytes x 8), so a
// 24-bit-deep visual kept in 32-bit pixels reads 32.
std::int32_t storedBitsPerPixel(std::uint32_t sdlPixelFormat);
