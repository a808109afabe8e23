#pragma once
// Headless screen and hand-made world pieces for the scene tests.
#include <cstdint>

#include "platform/color.h"
#include "platform/display.h"
#include "platform/sprites.h"

// Headless backend with a width x height desktop (fonts scaled for
// `verticalDpi`), window and screen open, bilinear sprite filtering, and the
// view state of a fresh start (zoom 1, nothing selected, rings hidden) sized
// to that screen.
bool openSceneScreen(std::int32_t width, std::int32_t height, std::int32_t verticalDpi = 96);

// Both fonts loaded into their slots; sets viewState.fontsLoaded.
bool loadSceneFonts();

// Creates `slot` as a width x height sprite filled with `color` (all channels).
void fillSprite(SpriteSlot slot, std::int32_t width, std::int32_t height, Color color);

// Clears the screen to black (the frame loop's first step).
void clearSceneScreen();

// Presents and reads back the frame.
FrameImage presentSceneFrame();

// Releases the platform and empties the world and the view state.
void resetScene();

// Red, green and blue of a pixel (frames are read back with alpha 255).
constexpr Color rgbOf(Color pixel) { return pixel & 0xFFFFFFu; }
