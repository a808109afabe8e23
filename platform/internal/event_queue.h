#pragma once
// Inside the platform (and its tests): the window-event queue behind
// takeWindowEvent, and a way to feed SDL's event queue as the system would.
#include <cstdint>

#include "platform/display.h"

// Window events waiting for takeWindowEvent. When full, the oldest event that is
// not a close request makes room, so a close request is never lost.
constexpr std::int32_t WindowEventQueueCapacity = 16;

std::int32_t queuedWindowEventCount();

// Events the tests can post on SDL's event queue (headless backend included),
// so that the real drain and routing handle them.
enum class SyntheticEvent { MouseMotion, MouseWheel, WindowExposed, WindowClose, Quit };

// `deltaX`/`deltaY`: pixels of motion, or wheel notches in `deltaY` (forward positive).
// False when the event could not be posted.
bool postSyntheticEvent(SyntheticEvent kind, std::int32_t deltaX, std::int32_t deltaY);
