// Placeholder so the tree links; replaced by the real implementation.
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/internal/screen_target.h"
#include "platform/internal/sprite_store.h"

void selectHeadlessBackend(const HeadlessSetup&) {}
bool headlessBackendSelected() { return false; }
bool queryDesktop(DesktopMode& mode) { mode = {}; return false; }
bool initScreenService() { return false; }
bool openWindow(const char*, std::int32_t, std::int32_t) { return false; }
bool openScreen(std::int32_t, std::int32_t) { return false; }
void setFrameRateCap(std::int32_t) {}
void clearScreen(Color) {}
void presentScreen() {}
WindowEvent takeWindowEvent() { return WindowEvent::None; }
void releasePlatform() {}
const char* rendererName() { return ""; }
bool readPresentedFrame(FrameImage&) { return false; }
void setPresentObserver(PresentObserver, void*) {}
void queueCloseRequest() {}
std::int64_t presentedFrameCount() { return 0; }
std::int32_t readClockMs() { return 0; }
void setScriptedClock(std::int32_t, std::int32_t) {}
bool screenAvailable() { return false; }
std::int32_t screenPixelWidth() { return 0; }
std::int32_t screenPixelHeight() { return 0; }
void screenDrawPoints(const ScreenPoint*, std::int32_t, Color) {}
void screenFillRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, Color) {}
void screenDrawText(std::int32_t, std::int32_t, std::string_view, std::int32_t, Color) {}
void releaseSpriteTexture(Sprite&) {}
void setSpriteFiltering(bool) {}
void displaySprite(SpriteSlot, std::int32_t, std::int32_t) {}
void displaySpriteOnCorners(SpriteSlot, const Corner[4]) {}
