#pragma once
// Inside the SDL files of the platform only: the state they share and the hooks
// by which releasePlatform and the event pump reach each of them.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>

#include "platform/display.h"

// Which backend serves the platform calls, and what the two have in common:
// both draw through the same screen (the compositor, or `renderer` where it is
// used), so the headless frames show what the program draws.
struct SdlBackend {
    bool headless = false;
    HeadlessSetup setup;           // headless only: what the machine pretends to be
    bool videoStarted = false;     // desktop: SDL video is up on a real display
    bool eventsStarted = false;    // headless: SDL events only, no video
    SDL_Window* window = nullptr;  // desktop only
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* screenSurface = nullptr;  // headless: the screen's pixels (RGB888 composed, ABGR8888 rendered)
    std::int32_t screenWidth = 0;
    std::int32_t screenHeight = 0;
};

extern SdlBackend backend;

// Pixels of sprites, screens and frames: 32 bits in Color layout (ABGR8888).
constexpr int BytesPerPixel = 4;

// The colour's red, green and blue, opaque: the renderer draws nothing translucent
// but sprites and texts.
inline SDL_Color opaqueSdlColor(Color color)
{
    constexpr Uint8 Opaque = 255;
    return SDL_Color{static_cast<Uint8>(redOf(color)), static_cast<Uint8>(greenOf(color)), static_cast<Uint8>(blueOf(color)),
                     Opaque};
}

inline void setRendererColor(Color color)
{
    const SDL_Color opaque = opaqueSdlColor(color);
    SDL_SetRenderDrawColor(backend.renderer, opaque.r, opaque.g, opaque.b, opaque.a);
}

// Desktop: starts SDL video on a real display driver (never the offscreen one).
bool startVideo();

// Desktop: the display's server went away, and nothing may wait for its answers.
bool displayConnectionLost();

// Takes every pending SDL event: input events go to the input accumulators,
// window events into the window-event queue. Called whenever the program pumps.
void drainPendingEvents();

// Window-event queue (sdl_backend.cpp).
void queueWindowEvent(WindowEvent event);

// Input accumulators (sdl_input.cpp): one input event, and whether the window
// is the one the user works in.
void takeInputEvent(const SDL_Event& event);
bool windowInFront();

// Fonts (sdl_fonts.cpp): the font in a slot, null when none is loaded.
TTF_Font* fontInSlot(std::int32_t slot);

// Text cache (sdl_screen.cpp): drops the texts set in a slot whose font changes.
void forgetTextsOfFont(std::int32_t slot);
// Sprite filtering as last set (sdl_screen.cpp), for a compositor started again.
bool bilinearSpriteFiltering();

// Headless clock: one presented frame has passed (sdl_backend.cpp).
void advanceScriptedClock();

// Composed screen (sdl_window_surface.cpp). On a desktop, whether this one
// should be composed (GL is a software rasteriser); `rendererMayWork` false
// when the renderer would only fall back to software anyway.
bool composedScreenSuitsDesktop(bool& rendererMayWork);
bool rendererScreenForced();
bool openComposedDesktopScreen(std::int32_t width, std::int32_t height);
void stopComposedWindow();
// Window events the composed desktop screen follows: after a size change (or
// being shown again) it takes the window surface again at the next frame's
// start (prepareComposedWindow) and shows a whole frame; while hidden or
// wholly covered nothing
// is composed or shown. Failed: the new surface could not be drawn into.
void windowSizeChanged();
void windowShownOrHidden(bool shown);
void windowCovered(bool covered);  // by other windows, wholly
bool composedWindowHidden();
bool composedWindowFailed();
void prepareComposedWindow();
bool openComposedHeadlessScreen(std::int32_t width, std::int32_t height);  // fills backend.screenSurface
struct DamageRect;
void composeFrameForPresent(const DamageRect*& rects, std::int32_t& count);
void showComposedFrame(const DamageRect* rects, std::int32_t count);
void showWholeComposedFrameNext();
// Surface pixels (blue low) into a frame in Color layout, opaque.
void copyComposedPixels(const void* pixels, int pitchBytes, std::int32_t width, std::int32_t height, FrameImage& frame);
bool readComposedWindow(FrameImage& frame);

// Releases of each file's own state, called by releasePlatform in this order
// (texts and sprites before the renderer that owns their textures).
void releaseScreenTexts();  // sdl_screen.cpp: text texture cache, counters
void releaseDisplay();      // sdl_display.cpp: renderer, window, surface, pacing, frames
void releaseInput();        // sdl_input.cpp: key memory, mouse, scripted input
void releaseFontLibrary();  // sdl_fonts.cpp: TTF_Quit when it was started
void releaseHostWindow();   // host_window.cpp: our child window and connection (after releaseDisplay)
void forgetStopSignal();    // signals.cpp: the flag only; the handlers stay
