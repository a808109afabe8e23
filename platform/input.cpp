// Keyboard snapshot by PC scan code and the relative mouse, on both backends:
// the backend gives the keys, the window's focus and the mouse input that is
// not SDL's events; the snapshot, the key memory and the accumulators are here.
#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/internal/backend.h"

namespace {

struct KeyboardState {
    KeyStates held{};       // this snapshot; all up when unreadable
    KeyStates seenDown{};   // what the previous release query of each key saw
    bool readable = false;  // the last snapshot could be taken
};

// Input since the previous examination, and where the mouse is.
struct MouseState {
    MouseReading reading;
    std::int32_t boundsWidth = 0;
    std::int32_t boundsHeight = 0;
    MouseAccumulation pending;
};

KeyboardState keyboard;
MouseState mouse;

bool validScanCode(std::int32_t scanCode) { return scanCode >= 0 && scanCode < ScanCodeCount; }

std::int32_t clampToBound(std::int64_t value, std::int32_t bound)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::max<std::int64_t>(bound - 1, 0)));
}

// Truncated toward zero, within the range of the reading.
std::int32_t wholeNotches(double notches)
{
    constexpr double Limit = 2147483647.0;
    return static_cast<std::int32_t>(std::trunc(std::clamp(notches, -Limit, Limit)));
}

void discardAccumulations()
{
    mouse.pending.motionX = 0;
    mouse.pending.motionY = 0;
    mouse.pending.wheelNotches = 0.0;
}

void placeMouse(std::int32_t x, std::int32_t y)
{
    mouse.reading.x = clampToBound(x, mouse.boundsWidth);
    mouse.reading.y = clampToBound(y, mouse.boundsHeight);
}

}  // namespace

bool initKeyboard() { return platformBackend->initKeyboard(); }

bool initMouse() { return platformBackend->initMouse(); }

void takeInputEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEMOTION:
        mouse.pending.motionX += event.motion.xrel;
        mouse.pending.motionY += event.motion.yrel;
        break;
    case SDL_MOUSEWHEEL: {
        const double notches = static_cast<double>(event.wheel.preciseY);
        mouse.pending.wheelNotches += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) mouse.pending.buttonDown = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    default:
        break;
    }
}

bool readKeyboard()
{
    drainPendingEvents();
    keyboard.readable = platformBackend->windowInFront();
    if (keyboard.readable)
        platformBackend->readKeys(keyboard.held);
    else
        keyboard.held = KeyStates{};
    return keyboard.readable;
}

bool keyHeld(std::int32_t scanCode) { return validScanCode(scanCode) && keyboard.readable && keyboard.held[scanCode]; }

bool keyReleased(std::int32_t scanCode)
{
    // An unreadable frame sees nothing, so it leaves the memory as it was.
    if (!validScanCode(scanCode) || !keyboard.readable) return false;
    const bool down = keyboard.held[scanCode];
    const bool released = !down && keyboard.seenDown[scanCode];
    keyboard.seenDown[scanCode] = down;
    return released;
}

void examineMouse()
{
    drainPendingEvents();
    platformBackend->feedMouse(mouse.pending);
    const bool inFront = platformBackend->windowInFront();
    // Relative mode hides the pointer and confines it; only while the window is in front.
    platformBackend->setRelativeMouse(inFront);
    mouse.reading.wheel = 0;
    if (inFront) {
        mouse.reading.x = clampToBound(mouse.reading.x + mouse.pending.motionX, mouse.boundsWidth);
        mouse.reading.y = clampToBound(mouse.reading.y + mouse.pending.motionY, mouse.boundsHeight);
        mouse.reading.wheel = wholeNotches(mouse.pending.wheelNotches);
        mouse.reading.leftButton = mouse.pending.buttonDown;
    }
    // The fraction of a notch goes with the examination, as does motion while away.
    discardAccumulations();
}

const MouseReading& mouseReading() { return mouse.reading; }

void setMouseBounds(std::int32_t width, std::int32_t height)
{
    mouse.boundsWidth = width;
    mouse.boundsHeight = height;
    placeMouse(mouse.reading.x, mouse.reading.y);
}

void setMousePosition(std::int32_t x, std::int32_t y)
{
    // Movement made before the mouse is placed (while the loading bar was up,
    // say) belongs to the old position, not the new one.
    drainPendingEvents();
    mouse.pending.motionX = 0;
    mouse.pending.motionY = 0;
    placeMouse(x, y);
}

void releaseInput()
{
    platformBackend->setRelativeMouse(false);
    keyboard = KeyboardState{};
    mouse = MouseState{};
}
