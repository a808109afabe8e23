#pragma once
// Program start-up: planet count, platform bring-up, world generation, and the end.
#include <cstdint>
#include <string_view>

// Number rule of the command line: blanks/tabs, one sign, $hex, %binary or
// decimal digits, 64-bit wrap-around, "-" negates at the end; no digits give 0.
std::int64_t parseNumber(std::string_view text);

// lastPlanetIndex for the first argument (null when absent): 0..19, else 14.
std::int32_t lastPlanetIndexFromArgument(const char* argument);

// Start-up steps 1-8 (state zero, desktop query, view state, tables), then
// setUpDisplayAndWorld. Returns 0, or 1 when a platform service failed
// (nothing opened then).
std::int32_t startUp(int argc, const char* const* argv);

// Platform and world set-up; 0 on success, 1 when keyboard, screen or mouse
// failed, a sprite could not be created, or the display went away.
std::int32_t setUpDisplayAndWorld();

// Releases every platform service and ends the process with exitCode.
[[noreturn]] void endProgram(std::int32_t exitCode);

// Zeroes every piece of program state and releases the platform (tests).
void resetProgramState();
