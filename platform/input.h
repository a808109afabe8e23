#pragma once
// Keyboard snapshot by PC scan code (set 1) and the relative mouse.
#include <array>
#include <cstdint>

constexpr std::int32_t ScanCodeCount = 256;
constexpr std::int32_t ScanEscape = 1;
constexpr std::int32_t ScanMinus = 12;
constexpr std::int32_t ScanEquals = 13;
constexpr std::int32_t ScanO = 24;

bool initKeyboard();
bool initMouse();

// Takes this frame's snapshot of all 256 scan codes, draining pending input
// events. False when the keyboard cannot be read (window not in front): then no
// key is held or released until a later snapshot succeeds.
bool readKeyboard();

// Down in this frame's snapshot.
bool keyHeld(std::int32_t scanCode);

// Up in this snapshot while the previous release query for this key saw it
// down. The per-key memory is updated by this query itself.
bool keyReleased(std::int32_t scanCode);

// The mouse as of the last examination.
struct MouseReading {
    std::int32_t x = 0;          // 0 .. screen width - 1
    std::int32_t y = 0;          // 0 .. screen height - 1
    std::int32_t wheel = 0;      // whole notches since the previous examination, forward positive
    bool leftButton = false;     // state after this examination's events
};

// Collects motion, wheel and buttons since the previous examination. While the
// window is not in front nothing is examined: position kept, wheel 0, pointer
// shown and free. In front, the pointer is hidden and confined (relative mode).
void examineMouse();
const MouseReading& mouseReading();

// Bounds the position to 0..width-1, 0..height-1.
void setMouseBounds(std::int32_t width, std::int32_t height);
void setMousePosition(std::int32_t x, std::int32_t y);

// ---- Headless seam ---------------------------------------------------------

// Input seen by the next snapshot/examination. Keys and button are a state that
// persists until scripted again; motion and wheel are consumed once.
struct ScriptedInput {
    std::array<bool, ScanCodeCount> keys{};
    std::int32_t moveX = 0;
    std::int32_t moveY = 0;
    double wheel = 0.0;          // notches, fractions allowed (truncated per examination)
    bool leftButton = false;
    bool foreground = true;
};
void scriptInput(const ScriptedInput& input);

// PC scan code (set 1; extended keys as 128 + code) for an SDL scancode, 0 if none.
std::int32_t scanCodeForSdlScancode(std::int32_t sdlScancode);
