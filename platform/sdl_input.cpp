// Keyboard snapshot by PC scan code and the relative mouse, on both backends.
#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/internal/sdl_backend.h"

namespace {

struct ScanCodePair {
    SDL_Scancode sdl;
    std::int32_t pc;  // set 1; extended (E0-prefixed) keys as 128 + code
};

// The standard 104/105-key keyboard.
constexpr ScanCodePair ScanCodeTable[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
};

using KeyStates = std::array<bool, ScanCodeCount>;

struct KeyboardState {
    KeyStates held{};       // this snapshot; all up when unreadable
    // Written only by keyReleased, so it follows the queries and not the snapshots.
    KeyStates seenDown{};   // what the previous release query of each key saw
    bool readable = false;  // the last snapshot could be taken
};

// Input since the previous examination, and where the mouse is.
struct MouseState {
    // What callers see; it changes on an examination, a placement or new bounds, not as events
    // arrive.
    MouseReading reading;
    std::int32_t boundsWidth = 0;
    std::int32_t boundsHeight = 0;
    // 64 bits wide, so that many 32-bit movements can be summed before the result is clamped.
    std::int64_t motionX = 0;
    std::int64_t motionY = 0;
    // Kept as a fraction because smooth wheels report parts of a notch: two events of 0.5 make one
    // whole notch.
    double wheelNotches = 0.0;
    bool buttonDown = false;
    bool relativeMode = false;
};

KeyboardState keyboard;
MouseState mouse;
ScriptedInput scripted;

bool validScanCode(std::int32_t scanCode) { return scanCode >= 0 && scanCode < ScanCodeCount; }

// Limits a coordinate to 0..bound-1: with a bound of 640, 700 becomes 639 and -5 becomes 0. A
// bound of 0, as before any screen is open, gives 0, since the inner max keeps the upper limit
// from falling below the lower one.
std::int32_t clampToBound(std::int64_t value, std::int32_t bound)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::max<std::int64_t>(bound - 1, 0)));
}

// Rearranges SDL's key array into one indexed by PC scan code; keys missing from the table stay
// up.
KeyStates desktopKeys()
{
    KeyStates keys{};
    int stateCount = 0;
    const Uint8* state = SDL_GetKeyboardState(&stateCount);
    for (const ScanCodePair& pair : ScanCodeTable)
        if (pair.sdl < stateCount) keys[pair.pc] = state[pair.sdl] != 0;
    return keys;
}

// Relative mode hides the pointer and confines it; only while the window is in front.
void setRelativeMode(bool on)
{
    // Examinations ask for this each time, so an unchanged mode returns early.
    if (backend.headless || mouse.relativeMode == on) return;
    // A failed switch on is not recorded, so the next examination in front tries again; a switch
    // off is recorded either way.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 || !on) mouse.relativeMode = on;
}

// Truncated toward zero, within the range of the reading.
std::int32_t wholeNotches(double notches)
{
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined. -1.75 notches give -1.
    constexpr double Limit = 2147483647.0;
    return static_cast<std::int32_t>(std::trunc(std::clamp(notches, -Limit, Limit)));
}

void discardAccumulations()
{
    mouse.motionX = 0;
    mouse.motionY = 0;
    mouse.wheelNotches = 0.0;
}

void placeMouse(std::int32_t x, std::int32_t y)
{
    mouse.reading.x = clampToBound(x, mouse.boundsWidth);
    mouse.reading.y = clampToBound(y, mouse.boundsHeight);
}

}  // namespace

// Searches the table in order; 0 means no match, as no key in the table has that code. The up
// arrow gives 200, which is 128 + 72.
std::int32_t scanCodeForSdlScancode(std::int32_t sdlScancode)
{
    for (const ScanCodePair& pair : ScanCodeTable)
        if (pair.sdl == sdlScancode) return pair.pc;
    return 0;
}

bool initKeyboard()
{
    if (backend.headless) return !backend.setup.keyboardFails;
    return startVideo();
}

bool initMouse()
{
    if (backend.headless) return !backend.setup.mouseFails;
    return startVideo();
}

// On the desktop this means keyboard focus, not mere visibility; without a window it is false.
bool windowInFront()
{
    if (backend.headless) return scripted.foreground;
    return backend.window != nullptr && SDL_GetKeyboardFocus() == backend.window;
}

void takeInputEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEMOTION:
        mouse.motionX += event.motion.xrel;
        mouse.motionY += event.motion.yrel;
        break;
    case SDL_MOUSEWHEEL: {
        const double notches = static_cast<double>(event.wheel.preciseY);
        // A flipped wheel reports its values with the sign reversed, so negating them gives one
        // direction for all devices.
        mouse.wheelNotches += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) mouse.buttonDown = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    default:
        break;
    }
}

bool readKeyboard()
{
    // Pumping the events also refreshes SDL's key array and focus, so it must come before both are
    // read.
    drainPendingEvents();
    keyboard.readable = windowInFront();
    if (!keyboard.readable)
        keyboard.held = KeyStates{};
    else
        keyboard.held = backend.headless ? scripted.keys : desktopKeys();
    return keyboard.readable;
}

// The range check stands first because it guards the array index.
bool keyHeld(std::int32_t scanCode) { return validScanCode(scanCode) && keyboard.readable && keyboard.held[scanCode]; }

// Reports a release once, by comparing the snapshot with what the previous query of the same key
// saw. Down at one query and up at the next gives true; a further query gives false, even on the
// same snapshot, because the memory has been updated.
bool keyReleased(std::int32_t scanCode)
{
    // An unreadable frame sees nothing, so it leaves the memory as it was.
    if (!validScanCode(scanCode) || !keyboard.readable) return false;
    const bool down = keyboard.held[scanCode];
    const bool released = !down && keyboard.seenDown[scanCode];
    keyboard.seenDown[scanCode] = down;
    return released;
}

// Folds everything gathered since the last call into the reading, so each movement counts once.
// Away from the front, position and button keep their last values and the wheel reads 0.
void examineMouse()
{
    drainPendingEvents();
    if (backend.headless) {
        mouse.motionX += scripted.moveX;
        mouse.motionY += scripted.moveY;
        mouse.wheelNotches += scripted.wheel;
        mouse.buttonDown = scripted.leftButton;
        // Scripted movement is used up by one examination, while the scripted button stays as set.
        scripted.moveX = 0;
        scripted.moveY = 0;
        scripted.wheel = 0.0;
    }
    const bool inFront = windowInFront();
    setRelativeMode(inFront);
    mouse.reading.wheel = 0;
    if (inFront) {
        // The sum is clamped as a whole, so movement past an edge is not remembered: at x = 630 of
        // 640, +50 gives 639, and a later -10 gives 629.
        mouse.reading.x = clampToBound(mouse.reading.x + mouse.motionX, mouse.boundsWidth);
        mouse.reading.y = clampToBound(mouse.reading.y + mouse.motionY, mouse.boundsHeight);
        mouse.reading.wheel = wholeNotches(mouse.wheelNotches);
        mouse.reading.leftButton = mouse.buttonDown;
    }
    // The fraction of a notch goes with the examination, as does motion while away.
    discardAccumulations();
}

// The reference is to the live reading, so its values change with later calls; copy it to compare
// two examinations.
const MouseReading& mouseReading() { return mouse.reading; }

// Pulls the present position inside the new bounds: x = 700 becomes 639 when the width shrinks to
// 640.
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
    // Only movement is dropped; wheel notches still wait for the next examination.
    mouse.motionX = 0;
    mouse.motionY = 0;
    placeMouse(x, y);
}

// Replaces the whole script, including movement not yet examined.
void scriptInput(const ScriptedInput& input) { scripted = input; }

void releaseInput()
{
    // Needs SDL's video still running, so releasePlatform calls this before SDL_Quit and before it
    // resets the backend.
    if (mouse.relativeMode && backend.videoStarted) SDL_SetRelativeMouseMode(SDL_FALSE);
    keyboard = KeyboardState{};
    mouse = MouseState{};
    scripted = ScriptedInput{};
}
