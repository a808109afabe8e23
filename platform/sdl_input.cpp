// Placeholder so the tree links; replaced by the real implementation.
#include "platform/input.h"

bool initKeyboard() { return false; }
bool initMouse() { return false; }
bool readKeyboard() { return false; }
bool keyHeld(std::int32_t) { return false; }
bool keyReleased(std::int32_t) { return false; }
void examineMouse() {}
const MouseReading& mouseReading() { static MouseReading reading; return reading; }
void setMouseBounds(std::int32_t, std::int32_t) {}
void setMousePosition(std::int32_t, std::int32_t) {}
void scriptInput(const ScriptedInput&) {}
std::int32_t scanCodeForSdlScancode(std::int32_t) { return 0; }
