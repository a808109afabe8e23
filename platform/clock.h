#pragma once
// Millisecond clock from an arbitrary origin far in the past (e.g. machine start).
// Readings wrap like a 32-bit signed counter; compare them by 32-bit difference.
#include <cstdint>

std::int32_t readClockMs();

// Headless backend only: the clock reads `ms` until set again or advanced; every
// presented headless frame advances it by `msPerFrame` (0 = frozen).
void setScriptedClock(std::int32_t ms, std::int32_t msPerFrame);
