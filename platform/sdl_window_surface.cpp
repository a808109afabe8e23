// The composed screen's surfaces and the choice of it: where GL is drawn by a
// software rasteriser (or there is none), frames are composed on the CPU and
// shown through the window's own surface (X shared memory); on a real GPU the
// renderer draws them. Headless, the surface is in memory.
#include <SDL.h>

#include "platform/display.h"
#include "platform/internal/compositor.h"
#include "platform/internal/sdl_backend.h"
#include "platform/internal/x11_connection.h"

namespace {

struct WindowSurfaceState {
    bool rendererForced = false;  // survives releasePlatform: tests set it around a whole run
    bool presentWhole = false;    // the window lost its contents (exposed): show all of it next
};

WindowSurfaceState surfaceState;

bool composableFormat(Uint32 format) { return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888; }

bool startOnSurface(SDL_Surface* surface, std::int32_t width, std::int32_t height)
{
    if (surface == nullptr || !composableFormat(surface->format->format) || surface->w < width || surface->h < height)
        return false;
    return startCompositor(surface->pixels, surface->pitch, width, height);
}

}  // namespace

void forceRendererScreen(bool forced) { surfaceState.rendererForced = forced; }

bool rendererScreenForced() { return surfaceState.rendererForced; }

bool screenComposed() { return compositorActive(); }

bool composedScreenSuitsDesktop(bool& rendererMayWork)
{
    rendererMayWork = true;
    if (surfaceState.rendererForced) return false;
    // Decided from what the display offers, so that the composed screen never
    // loads GL (libGL, the Mesa driver, LLVM and llvmpipe's threads).
    if (glDrawnOnGpu(readDirectRenderingFigures(backend.window))) return false;
    rendererMayWork = false;
    return true;
}

bool openComposedDesktopScreen(std::int32_t width, std::int32_t height)
{
    if (backend.window == nullptr) return false;
    // Otherwise SDL would back the window surface with a GL texture again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return startOnSurface(SDL_GetWindowSurface(backend.window), width, height);
}

bool openComposedHeadlessScreen(std::int32_t width, std::int32_t height)
{
    backend.screenSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (startOnSurface(backend.screenSurface, width, height)) return true;
    if (backend.screenSurface != nullptr) SDL_FreeSurface(backend.screenSurface);
    backend.screenSurface = nullptr;
    return false;
}

void composeFrameForPresent(const DamageRect*& rects, std::int32_t& count) { finishComposedFrame(rects, count); }

void showComposedFrame(const DamageRect* rects, std::int32_t count)
{
    static_assert(sizeof(DamageRect) == sizeof(SDL_Rect) && sizeof(DamageRect::x) == sizeof(SDL_Rect::x),
                  "DamageRect must share SDL_Rect's layout");
    if (backend.headless || backend.window == nullptr) return;
    if (surfaceState.presentWhole) {
        surfaceState.presentWhole = false;
        SDL_UpdateWindowSurface(backend.window);
        return;
    }
    if (count > 0) SDL_UpdateWindowSurfaceRects(backend.window, reinterpret_cast<const SDL_Rect*>(rects), count);
}

void showWholeComposedFrameNext() { surfaceState.presentWhole = true; }

void copyComposedPixels(const void* pixels, int pitchBytes, std::int32_t width, std::int32_t height, FrameImage& frame)
{
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const auto* bytes = static_cast<const unsigned char*>(pixels);
    for (std::int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + static_cast<std::size_t>(y) * pitchBytes);
        Color* out = frame.pixels.data() + static_cast<std::size_t>(y) * width;
        // Blue low on the surface, red low in Color; the screen is opaque.
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            out[x] = 0xFF000000u | (pixel & 0x0000FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu);
        }
    }
}

bool readComposedWindow(FrameImage& frame)
{
    SDL_Surface* surface = backend.window != nullptr ? SDL_GetWindowSurface(backend.window) : nullptr;
    if (surface == nullptr) return false;
    copyComposedPixels(surface->pixels, surface->pitch, backend.screenWidth, backend.screenHeight, frame);
    return true;
}
