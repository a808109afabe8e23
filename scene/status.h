#pragma once
// Status lines, once-per-second frame count and the info panel.
#include <cstdint>
#include <string>

void drawStatusAndInfo();

// The three status lines, from the view state.
std::string displayLine();  // "display: WxH@depth@fps"
std::string scaleLine();    // "scale: x" + zoom with 4 decimals
// The same into `line`, reusing its storage (no allocation once it is long enough).
void writeDisplayLine(std::string& line);
void writeScaleLine(std::string& line);
std::string orbitsLine();   // "orbits (o): on" / "orbits (o): off"

// The info panel's four lines for a selection (empty texts for NoSelection).
struct PanelLines {
    std::string title;
    std::string kind;
    std::string radius;
    std::string velocity;
};
PanelLines panelLinesFor(std::int32_t selection);
void writePanelLines(std::int32_t selection, PanelLines& lines);

