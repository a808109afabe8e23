#pragma once
// The one record of view and display state, shared by the shell and the scene.
#include <cstdint>

constexpr std::int32_t NoSelection = -1;
constexpr std::int32_t SunSelected = 1000;

constexpr double KeyZoomStep = 0.03;        // scale change per frame while a zoom key is held
constexpr double WheelZoomDivisor = 100.0;  // wheel notches / this = scale change
constexpr double MinZoomScale = 0.2;
constexpr double MaxZoomScale = 3.0;
constexpr std::int32_t CursorHalfSize = 5;  // cursor drawn and clicks taken at mouse - 5
constexpr std::int32_t CursorSide = 2 * CursorHalfSize + 1;  // the cursor sprite and click box are 11 x 11
constexpr std::int32_t InfoPictureSide = 100;  // the selected body's picture, shown at the panel's left end

// Font slots.
constexpr std::int32_t StatusFont = 0;     // "Arial" 12 points bold
constexpr std::int32_t InfoTitleFont = 1;  // "Arial" 14 points bold

struct ViewState {
    double zoomScale = 0.0;                // 0.2..3.0 after every change
    std::int32_t orbitRingsShown = 0;      // 1 while all rings are drawn
    std::int32_t selection = 0;            // NoSelection, planet index or SunSelected
    std::int32_t mouseX = 0;               // mouse position read this frame
    std::int32_t mouseY = 0;
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
    std::int32_t desktopDepth = 0;         // bits per pixel
    std::int32_t desktopRefreshRate = 0;   // Hz; the frame-rate cap
    std::int32_t framesCounted = 0;        // since the last once-per-second update
    std::int32_t framesPerSecond = 0;      // count of the last full second
    std::int32_t lastRateUpdateMs = 0;     // clock at the last update
    std::uint8_t fontsLoaded = 0;
    std::uint8_t shimmerPhase = 0;         // the sun shimmers in frames that find it at 1
    std::uint8_t leftButtonHeld = 0;       // button seen down, release not yet handled
    std::uint8_t zoomChanged = 0;          // a zoom key acted this frame
};

// All zero until start-up gives it its initial values.
extern ViewState viewState;
