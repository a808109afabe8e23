/*
 * Turns what a screensaver daemon passes in, an environment variable and a command line, into a
 * window id, the text of a planet count and a first zoom scale. Start-up stores the id in
 * hostedRun, from which the frame loop learns whether it draws in a host's window. While the id is
 * 0, hostAskedToStop is false without looking at signals or the window.
 */
#include "app/screensaver.h"

#include <algorithm>
#include <cstdlib>

#include "app/view_state.h"
#include "platform/display.h"
#include "platform/signals.h"

HostedRun hostedRun{};

namespace {

constexpr std::uint64_t HexBase = 16;
constexpr std::uint64_t DecimalBase = 10;

std::int32_t digitIn(char c, std::uint64_t base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == HexBase && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == HexBase && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool parseWindowId(std::string_view text, std::uint32_t& windowId)
{
    windowId = 0;
    std::uint64_t base = DecimalBase;
    // A bare "0x" is too short for this, stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = HexBase;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    std::uint64_t value = 0;
    for (const char c : text) {
        const std::int32_t digit = digitIn(c, base);
        if (digit < 0) return false;
        value = value * base + static_cast<std::uint64_t>(digit);
        // Checked at every digit, so that no length of text can wrap around.
        if (value > MaxWindowId) return false;
    }
    if (value == 0) return false;
    windowId = static_cast<std::uint32_t>(value);
    return true;
}

std::uint32_t hostWindowFromEnvironment()
{
    const char* text = std::getenv(HostWindowVariable);
    std::uint32_t windowId = 0;
    if (text != nullptr) parseWindowId(text, windowId);
    return windowId;
}

const char* hostedPlanetCountArgument(int argc, const char* const* argv)
{
    if (argc < 2) return nullptr;
    if (std::string_view(argv[1]) != PlanetsSwitch) return argv[1];
    return argc > 2 ? argv[2] : nullptr;
}

double hostedStartZoomScale(std::int32_t windowHeight)
{
    // A height of 540 gives 0.5; 200 gives 0.185, raised to MinZoomScale; 2160 gives 2, cut to 1.
    const double fitting = static_cast<double>(windowHeight) / FullViewHeight;
    return std::clamp(fitting, MinZoomScale, 1.0);
}

bool hostAskedToStop() { return drawingInHostWindow() && (stopSignalled() || hostWindowGone()); }
