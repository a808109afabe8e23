#include "app/startup.h"

#include <cstdlib>

#include "app/progress_bar.h"
#include "app/screensaver.h"
#include "app/view_state.h"
#include "imagery/haze.h"
#include "imagery/noise.h"
#include "platform/display.h"
#include "platform/drawing.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "platform/sprites.h"
#include "world/planets.h"
#include "world/starfield.h"
#include "world/sun.h"
#include "world/world.h"

ViewState viewState{};

namespace {

constexpr const char* WindowTitle = "tivorra!";
constexpr const char* FontFace = "Arial";
constexpr std::int32_t StatusFontPoints = 12;
constexpr std::int32_t InfoTitleFontPoints = 14;

constexpr std::int32_t StarColumnsPerStar = 5;  // one background star per 5 screen columns

// Steps of the loading bar besides one per planet: the stars and the haze.
constexpr std::int32_t StepsBeforePlanets = 2;
constexpr std::int32_t StarsDoneStep = 1;
constexpr std::int32_t HazeDoneStep = 2;

constexpr std::int32_t HighestPlanetKind = EmptyOrbit;  // kinds 0..8 drawn uniformly
constexpr std::int32_t HighestSunVariant = 1;           // 0 yellow, 1 blue

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Value of `c` as a digit of `base` (2, 10 or 16), or -1 when it is none.
std::int32_t digitValue(char c, std::uint64_t base)
{
    std::int32_t value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    return (value >= 0 && static_cast<std::uint64_t>(value) < base) ? value : -1;
}

void buildCursorSprite()
{
    createSprite(CursorSprite, CursorSide, CursorSide);
    if (!beginDrawingOnSprite(CursorSprite)) return;
    setDrawMode(DrawAllChannels);
    setFrontColor(TransparentBlack);
    drawBox(0, 0, CursorSide, CursorSide);
    setFrontColor(OpaqueWhite);
    drawBox(0, CursorHalfSize, CursorSide, 1);
    drawBox(CursorHalfSize, 0, 1, CursorSide);
    endDrawing();
}

void loadFonts()
{
    const bool statusLoaded = loadFont(StatusFont, FontFace, StatusFontPoints, true);
    const bool titleLoaded = statusLoaded && loadFont(InfoTitleFont, FontFace, InfoTitleFontPoints, true);
    viewState.fontsLoaded = titleLoaded ? 1 : 0;
}

// A sprite that could not be created fails the sprite service, and a display
// that went away fails the screen: either ends start-up as a failed service.
// In a host's window a stop asked for by the host ends it too (see main).
bool setUpBroke() { return spriteCreationFailed() || screenLost() || hostAskedToStop(); }

// Program state back to zero without touching the platform, which may hold
// a backend chosen for this run.
void zeroProgramState()
{
    viewState = ViewState{};
    hostedRun = HostedRun{};
    resetWorld();
    noiseTables = NoiseTables{};
}

}  // namespace

std::int64_t parseNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && isBlankOrTab(text[at])) ++at;

    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }

    std::uint64_t base = 10;
    if (at < text.size() && text[at] == '$') {
        base = 16;
        ++at;
    } else if (at < text.size() && text[at] == '%') {
        base = 2;
        ++at;
    }

    // Unsigned arithmetic wraps modulo 2^64, which is the rule.
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const std::int32_t digit = digitValue(text[at], base);
        if (digit < 0) break;
        value = value * base + static_cast<std::uint64_t>(digit);
    }
    if (negative) value = 0 - value;
    return static_cast<std::int64_t>(value);
}

std::int32_t lastPlanetIndexFromArgument(const char* argument)
{
    const std::int64_t count = parseNumber(argument != nullptr ? argument : "");
    const std::uint64_t lastIndex = static_cast<std::uint64_t>(count) - 1;
    const auto low32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(lastIndex));
    return (low32 < 0 || low32 > MaxPlanets - 1) ? DefaultLastPlanetIndex : low32;
}

std::int32_t startUp(int argc, const char* const* argv)
{
    zeroProgramState();
    hostedRun.windowId = hostWindowFromEnvironment();
    // Before the video system starts, whose own handlers would take the signals.
    if (drawingInHostWindow()) catchStopSignals();

    DesktopMode desktop;
    queryDesktop(desktop);
    if (drawingInHostWindow()) {
        // The window's size and depth; the desktop's refresh rate still paces the frames.
        DesktopMode window;
        if (!queryHostWindow(hostedRun.windowId, window)) return 1;
        desktop.width = window.width;
        desktop.height = window.height;
        desktop.depth = window.depth;
    }
    viewState.screenWidth = desktop.width;
    viewState.screenHeight = desktop.height;
    viewState.desktopDepth = desktop.depth;
    viewState.desktopRefreshRate = desktop.refreshRate;

    viewState.zoomScale = 1.0;
    viewState.orbitRingsShown = 0;
    viewState.selection = NoSelection;

    const char* planetCount = argc > 1 ? argv[1] : nullptr;
    if (drawingInHostWindow()) planetCount = hostedPlanetCountArgument(argc, argv);
    const std::int32_t lastPlanet = lastPlanetIndexFromArgument(planetCount);
    allocateWorldTables(lastPlanet, viewState.screenWidth / StarColumnsPerStar);
    noiseTables.needsInit = 1;

    return setUpDisplayAndWorld();
}

std::int32_t setUpDisplayAndWorld()
{
    if (!initKeyboard()) return 1;
    if (!initScreenService()) return 1;
    if (!initMouse()) return 1;

    const std::int32_t width = viewState.screenWidth;
    const std::int32_t height = viewState.screenHeight;
    // Without a window or a screen in it nothing could ever be seen.
    const bool windowOpen =
        drawingInHostWindow() ? openHostWindow(hostedRun.windowId) : openWindow(WindowTitle, width, height);
    if (!windowOpen || !openScreen(width, height)) return 1;
    setFrameRateCap(viewState.desktopRefreshRate);

    const std::int32_t total = lastPlanetIndex + 1 + StepsBeforePlanets;
    drawProgressBar(0, total);

    loadFonts();
    setSpriteFiltering(true);
    buildCursorSprite();
    if (setUpBroke()) return 1;

    for (std::int32_t i = 0; i <= lastStarIndex; ++i) generateBackgroundStar(i);
    drawProgressBar(StarsDoneStep, total);
    if (setUpBroke()) return 1;

    generateHaze();
    drawProgressBar(HazeDoneStep, total);
    if (setUpBroke()) return 1;

    for (std::int32_t i = 0; i <= lastPlanetIndex; ++i) {
        const std::int32_t kind = randomUpTo(HighestPlanetKind);
        generatePlanet(kind, i);
        drawProgressBar(i + 1 + StepsBeforePlanets, total);
        if (setUpBroke()) return 1;
    }

    generateSun(randomUpTo(HighestSunVariant));
    drawProgressBar(total, total);
    if (setUpBroke()) return 1;

    setMouseBounds(width, height);
    setMousePosition(width / 2, height / 2);
    if (drawingInHostWindow() && hostedStartZoomScale(height) != viewState.zoomScale) {
        viewState.zoomScale = hostedStartZoomScale(height);
        viewState.zoomChanged = 1;  // the first frame sizes the sun and its glow to it
    }
    return 0;
}

void endProgram(std::int32_t exitCode)
{
    releasePlatform();
    std::exit(exitCode);
}

void resetProgramState()
{
    releasePlatform();
    zeroProgramState();
}
