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

void writeDisplayLine(std::string& line)
{
    line.assign("display: ");
    line.append(formatInteger(viewState.screenWidth)).append("x").append(formatInteger(viewState.screenHeight));
    line.append("@").append(formatInteger(viewState.desktopDepth)).append("@").append(formatInteger(viewState.framesPerSecond));
}

void writeScaleLine(std::string& line)
{
    line.assign("scale: x").append(formatFixed(static_cast<float>(viewState.zoomScale), ScaleDecimals));
}

std::string displayLine()
{
    std::string line;
    writeDisplayLine(line);
    return line;
}

std::string scaleLine()
{
    std::string line;
    writeScaleLine(line);
    return line;
}

std::string orbitsLine()
{
    return viewState.orbitRingsShown != 0 ? "orbits (o): on" : "orbits (o): off";
}

void writePanelLines(std::int32_t selection, PanelLines& lines)
{
    if (selection == SunSelected) {
        lines.title.assign(sun.name);
        lines.kind.assign("star");
        lines.radius.assign("radius: ").append(formatInteger(sun.size));
        lines.velocity.assign("velocity: 0");
        return;
    }
    lines.title.clear();
    lines.kind.clear();
    lines.radius.clear();
    lines.velocity.clear();
    if (!isPlanetIndex(selection)) return;

    const Planet& planet = planets[static_cast<std::size_t>(selection)];
    const char letter = static_cast<char>('a' + selection);
    const float velocity = static_cast<float>(static_cast<double>(planet.angularStep) * VelocityPerAngularStep);
    lines.title.assign(planet.name).append(" (").append(sun.name).append(" ").append(1, letter).append(")");
    lines.kind.assign(planet.kindLabel);
    lines.radius.assign("radius: ").append(formatInteger(planet.radius));
    lines.velocity.assign("velocity: ").append(formatFixed(velocity, VelocityDecimals));
}

PanelLines panelLinesFor(std::int32_t selection)
{
    PanelLines lines;
    writePanelLines(selection, lines);
    return lines;
}

void drawStatusAndInfo()
{
    if (viewState.fontsLoaded == 0) return;

    setFrontColor(TextColor);
    viewState.framesCounted += 1;
    setDrawMode(DrawTransparentText);
    setDrawingFont(StatusFont);
    // The texts are written into storage kept from frame to frame, so a frame
    // allocates nothing once the longest of them has been seen.
    static std::string line;
    writeDisplayLine(line);
    drawText(StatusLeft, 0, line);
    writeScaleLine(line);
    drawText(StatusLeft, StatusLineSpacing, line);
    drawText(StatusLeft, 2 * StatusLineSpacing, orbitsLine());

    updateFrameRate(readClockMs());

    if (viewState.selection == NoSelection) return;
    static PanelLines panel;
    writePanelLines(viewState.selection, panel);
    drawPanel(panel);
}
