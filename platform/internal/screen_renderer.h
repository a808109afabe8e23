#pragma once
// Inside the platform only: what draws the screen. Two renderers stand behind
// it, SDL's (platform/renderer/) and the CPU compositor's composed screen
// (platform/compositor/), each one record of operations; the backend's
// openScreen chooses one, and the screen, sprite and text services call
// through it without asking which.
#include <SDL.h>

#include <cstdint>

#include "platform/color.h"
#include "platform/display.h"
#include "platform/internal/screen_target.h"
#include "platform/sprites.h"

struct Sprite;

struct ScreenRenderer {
    bool composedOnCpu;  // for screenComposed
    // Still drawing: false once the screen's surface could not be taken again.
    bool (*drawing)();
    void (*clear)(Color color);
    void (*drawPoints)(const ScreenPoint* points, std::int32_t count, Color color);
    void (*fillRect)(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height, Color color);
    // A text's glyphs set by SDL_ttf (straight alpha) as this renderer keeps
    // them; null when that fails.
    void* (*makeText)(SDL_Surface* glyphs);
    void (*drawText)(const void* text, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void (*freeText)(void* text);
    void (*displaySprite)(Sprite& sprite, std::int32_t x, std::int32_t y);
    void (*displaySpriteOnCorners)(Sprite& sprite, const Corner corners[4]);
    // Drops what the renderer keeps of a sprite (replaced or released).
    void (*forgetSprite)(Sprite& sprite);
    void (*setFiltering)(bool bilinear);
    // Sprite images taken into the renderer (textures uploaded, copies made) since it opened.
    std::int64_t (*imageUploads)();
    // A present: finishFrame before the pacing wait, showFrame at the deadline;
    // skipFrame instead of both while the window cannot be seen.
    void (*finishFrame)();
    void (*showFrame)();
    void (*skipFrame)();
    // The screen as drawn so far, before it is shown (the last screen pass on
    // a composed screen); false when it cannot be read.
    bool (*readDrawn)(FrameImage& frame);
    // Where showing loses the frame (a GL back buffer after the swap): tests
    // that keep screen passes keep the frame as drawn too, just before.
    bool showLosesFrame;
    // The frame as last shown.
    bool (*readShown)(FrameImage& frame);
    void (*close)();
};

// The screen a backend opened: its renderer, name and size.
struct OpenScreen {
    const ScreenRenderer* renderer = nullptr;
    const char* name = "";  // "compositor", or SDL's renderer's name
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// forceRendererScreen's hook as set (display.cpp), for the backends' choice.
bool rendererScreenForced();

// Sprite filtering as last set (screen.cpp), read by renderers when they display.
bool bilinearSpriteFiltering();

// The screen open now (display.cpp); no renderer before openScreen.
extern OpenScreen currentScreen;

// A screen is open and still drawing.
bool screenOpen();

// The frame as last shown (display.cpp): the one kept just before showing
// where showing loses it, else read from the renderer.
bool readShownFrame(FrameImage& frame);
