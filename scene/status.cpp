#include "scene/status.h"

#include <algorithm>
#include <cstddef>

#include "app/view_state.h"
#include "platform/clock.h"
#include "platform/drawing.h"
#include "platform/text.h"
#include "scene/motion.h"
#include "world/world.h"

namespace {

constexpr Color TextColor = 0xFFFFFF;
constexpr Color PanelFillColor = 0x333333;
constexpr Color PanelOutlineColor = 0x777777;

constexpr std::int32_t StatusLeft = 4;
constexpr std::int32_t StatusLineSpacing = 20;

constexpr std::int32_t PanelHeight = 100;
constexpr std::int32_t PanelMinWidth = 200;
// The text column starts right of the 100-pixel info picture; the width rule
// adds this to the widest line.
constexpr std::int32_t PanelTextLeft = 106;
constexpr std::int32_t PanelTextAllowance = 112;
constexpr std::int32_t PanelKindRow = 20;
constexpr std::int32_t PanelRadiusRow = 60;
constexpr std::int32_t PanelVelocityRow = 80;

constexpr std::int32_t RateWindowMs = 1000;
constexpr std::int32_t ScaleDecimals = 4;
constexpr std::int32_t VelocityDecimals = 2;
constexpr double VelocityPerAngularStep = 10000.0;

// Measured in the current drawing font.
std::int32_t panelWidth(const PanelLines& lines)
{
    std::int32_t width = PanelMinWidth;
    for (const std::string* line : {&lines.title, &lines.kind, &lines.radius, &lines.velocity})
        width = std::max(width, textWidth(*line) + PanelTextAllowance);
    return width;
}

void drawPanel(const PanelLines& lines)
{
    // Every line is measured in the title font, whichever font draws it.
    setDrawingFont(InfoTitleFont);
    const std::int32_t width = panelWidth(lines);
    const std::int32_t top = viewState.screenHeight - PanelHeight;

    setDrawMode(DrawDefault);
    setFrontColor(PanelFillColor);
    drawBox(0, top, width, PanelHeight);
    setDrawMode(DrawOutline);
    setFrontColor(PanelOutlineColor);
    drawBox(0, top, width, PanelHeight);

    setDrawMode(DrawTransparentText);
    setFrontColor(TextColor);
    drawText(PanelTextLeft, top, lines.title);
    setDrawingFont(StatusFont);
    drawText(PanelTextLeft, top + PanelKindRow, lines.kind);
    drawText(PanelTextLeft, top + PanelRadiusRow, lines.radius);
    drawText(PanelTextLeft, top + PanelVelocityRow, lines.velocity);
}

// Closes the frame-rate window once at least a second has passed since the last
// roll-over; the frame doing it is counted in the window it closes.
void updateFrameRate(std::int32_t nowMs)
{
    // The clock wraps like a 32-bit counter: difference modulo 2^32, read as signed.
    const auto elapsedMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs) -
                                                     static_cast<std::uint32_t>(viewState.lastRateUpdateMs));
    if (elapsedMs < RateWindowMs) return;
    viewState.lastRateUpdateMs = readClockMs();
    viewState.framesPerSecond = viewState.framesCounted;
    viewState.framesCounted = 0;
}

}  // namespace

std::string displayLine()
{
    return "display: " + formatInteger(viewState.screenWidth) + "x" + formatInteger(viewState.screenHeight) + "@" +
           formatInteger(viewState.desktopDepth) + "@" + formatInteger(viewState.framesPerSecond);
}

std::string scaleLine()
{
    return "scale: x" + formatFixed(static_cast<float>(viewState.zoomScale), ScaleDecimals);
}

std::string orbitsLine()
{
    return viewState.orbitRingsShown != 0 ? "orbits (o): on" : "orbits (o): off";
}

PanelLines panelLinesFor(std::int32_t selection)
{
    if (selection == SunSelected)
        return {sun.name, "star", "radius: " + formatInteger(sun.size), "velocity: 0"};
    if (!isPlanetIndex(selection)) return {};

    const Planet& planet = planets[static_cast<std::size_t>(selection)];
    const char letter = static_cast<char>('a' + selection);
    const float velocity = static_cast<float>(static_cast<double>(planet.angularStep) * VelocityPerAngularStep);
    return {planet.name + " (" + sun.name + " " + letter + ")", planet.kindLabel,
            "radius: " + formatInteger(planet.radius), "velocity: " + formatFixed(velocity, VelocityDecimals)};
}

void drawStatusAndInfo()
{
    if (viewState.fontsLoaded == 0) return;

    setFrontColor(TextColor);
    viewState.framesCounted += 1;
    setDrawMode(DrawTransparentText);
    setDrawingFont(StatusFont);
    drawText(StatusLeft, 0, displayLine());
    drawText(StatusLeft, StatusLineSpacing, scaleLine());
    drawText(StatusLeft, 2 * StatusLineSpacing, orbitsLine());

    updateFrameRate(readClockMs());

    if (viewState.selection == NoSelection) return;
    drawPanel(panelLinesFor(viewState.selection));
}
