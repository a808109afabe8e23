// The composed screen's surfaces and the choice of it: where GL is drawn by a
// software rasteriser (or there is none), frames are composed on the CPU and
// shown through the window's own surface (X shared memory); on a real GPU the
// renderer draws them. Headless, the surface is in memory.
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <vector>

#include "platform/display.h"
#include "platform/compositor/compositor.h"
#include "platform/internal/sdl_backend.h"
#include "platform/internal/x11_connection.h"
#include "platform/internal/x11_framebuffer.h"

namespace {

struct WindowSurfaceState {
    bool rendererForced = false;  // survives releasePlatform: tests set it around a whole run
    bool presentWhole = false;    // the window lost its contents (exposed): show all of it next
};

WindowSurfaceState surfaceState;

bool composableFormat(Uint32 format) { return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888; }

// The desktop's composed screen and the window surface it is shown through.
// Frames are composed straight into the surface when it holds 32-bit pixels of
// the screen's size; otherwise (another depth, or the window was resized) into
// `frame`, and the changed rectangles are converted into the surface by pixman.
// The screen keeps its start-up size; the surface beyond it is black.
// Where the window's pixels are written: SDL's window surface, or a
// framebuffer of our own where SDL has none for the window's visual.
struct WindowPixels {
    void* pixels = nullptr;
    std::int32_t pitchBytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Uint32 sdlFormat = SDL_PIXELFORMAT_UNKNOWN;  // SDL's surface; UNKNOWN for our own
    bool ownFramebuffer = false;                 // 10 bits per channel, sent by XPutImage
};

struct ComposedWindow {
    WindowPixels surface;  // as last taken from the window
    bool direct = false;
    std::vector<std::uint32_t> frame;        // XRGB8888, screen-sized; empty when direct
    pixman_image_t* frameImage = nullptr;
    pixman_image_t* surfaceImage = nullptr;  // the surface in its own format
    std::vector<SDL_Rect> shownRects;        // damage clipped to the surface
    bool retakeSurface = false;  // the window's size changed or it was shown again
    bool failed = false;         // the surface could not be taken again
    bool hidden = false;         // minimised or unmapped
    bool covered = false;        // wholly under other windows
};

ComposedWindow composedWindow;

// pixman's name for the window surface's format; 0 when it has none.
pixman_format_code_t pixmanFormatOf(Uint32 sdlFormat)
{
    switch (sdlFormat) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888: return PIXMAN_x8r8g8b8;
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_ABGR8888: return PIXMAN_x8b8g8r8;
    case SDL_PIXELFORMAT_RGB24: return PIXMAN_r8g8b8;
    case SDL_PIXELFORMAT_BGR24: return PIXMAN_b8g8r8;
    case SDL_PIXELFORMAT_RGB565: return PIXMAN_r5g6b5;
    case SDL_PIXELFORMAT_BGR565: return PIXMAN_b5g6r5;
    case SDL_PIXELFORMAT_RGB555: return PIXMAN_x1r5g5b5;
    case SDL_PIXELFORMAT_BGR555: return PIXMAN_x1b5g5r5;
    case SDL_PIXELFORMAT_ARGB2101010: return PIXMAN_x2r10g10b10;
    default: return static_cast<pixman_format_code_t>(0);
    }
}

void releaseComposedImages()
{
    if (composedWindow.frameImage != nullptr) pixman_image_unref(composedWindow.frameImage);
    if (composedWindow.surfaceImage != nullptr) pixman_image_unref(composedWindow.surfaceImage);
    composedWindow.frameImage = nullptr;
    composedWindow.surfaceImage = nullptr;
    composedWindow.frame = {};
}

// The window's pixels as they are now (after a size change, new ones).
bool takeWindowPixels(WindowPixels& taken)
{
    taken = WindowPixels{};
    if (SDL_Surface* surface = SDL_GetWindowSurface(backend.window)) {
        closeX11Framebuffer();
        taken = {surface->pixels, surface->pitch, surface->w, surface->h, surface->format->format, false};
        return surface->pixels != nullptr;
    }
    X11Framebuffer framebuffer;
    if (!openX11Framebuffer(backend.window, framebuffer)) return false;
    taken = {framebuffer.pixels, framebuffer.pitchBytes, framebuffer.width, framebuffer.height, SDL_PIXELFORMAT_UNKNOWN, true};
    return true;
}

// (Re)starts the compositor on the window's pixels; every pixel is composed again.
bool composeIntoWindow(std::int32_t width, std::int32_t height)
{
    stopCompositor();
    releaseComposedImages();
    composedWindow.direct = false;
    WindowPixels& surface = composedWindow.surface;
    if (!takeWindowPixels(surface)) return false;
    if (composableFormat(surface.sdlFormat) && surface.width == width && surface.height == height) {
        composedWindow.direct = true;
        return startCompositor(surface.pixels, surface.pitchBytes, width, height);
    }
    const pixman_format_code_t pixmanFormat = surface.ownFramebuffer ? PIXMAN_x2r10g10b10 : pixmanFormatOf(surface.sdlFormat);
    if (pixmanFormat == 0) return false;
    composedWindow.surfaceImage = pixman_image_create_bits(pixmanFormat, surface.width, surface.height,
                                                           static_cast<std::uint32_t*>(surface.pixels), surface.pitchBytes);
    composedWindow.frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    composedWindow.frameImage =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, composedWindow.frame.data(), width * BytesPerPixel);
    if (composedWindow.surfaceImage == nullptr || composedWindow.frameImage == nullptr) return false;
    return startCompositor(composedWindow.frame.data(), width * BytesPerPixel, width, height);
}

// pixman has no fast path into x2r10g10b10; each channel's 8 bits widen to 10
// as pixman does it (the top 2 bits repeated below), in one pass.
void widenToTenBits(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    const WindowPixels& surface = composedWindow.surface;
    const std::int32_t screenWidth = backend.screenWidth;
    for (std::int32_t y = top; y < top + height; ++y) {
        const std::uint32_t* from = composedWindow.frame.data() + static_cast<std::size_t>(y) * screenWidth + left;
        auto* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(surface.pixels) +
                                                    static_cast<std::size_t>(y) * surface.pitchBytes) + left;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = from[x];
            const std::uint32_t red = (pixel >> 16) & 0xFFu;
            const std::uint32_t green = (pixel >> 8) & 0xFFu;
            const std::uint32_t blue = pixel & 0xFFu;
            to[x] = (((red << 2) | (red >> 6)) << 20) | (((green << 2) | (green >> 6)) << 10) | ((blue << 2) | (blue >> 6));
        }
    }
}

// Converts the composed rectangles into the surface, clipped to it.
void convertIntoSurface(const DamageRect* rects, std::int32_t count)
{
    const WindowPixels& surface = composedWindow.surface;
    composedWindow.shownRects.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t width = std::min(rects[i].width, surface.width - rects[i].x);
        const std::int32_t height = std::min(rects[i].height, surface.height - rects[i].y);
        if (width <= 0 || height <= 0) continue;
        if (surface.ownFramebuffer)
            widenToTenBits(rects[i].x, rects[i].y, width, height);
        else
            pixman_image_composite32(PIXMAN_OP_SRC, composedWindow.frameImage, nullptr, composedWindow.surfaceImage,
                                     rects[i].x, rects[i].y, 0, 0, rects[i].x, rects[i].y, width, height);
        composedWindow.shownRects.push_back(SDL_Rect{rects[i].x, rects[i].y, width, height});
    }
}

// The whole screen into the surface, and black where the surface reaches beyond it.
void convertWholeFrame()
{
    const WindowPixels& surface = composedWindow.surface;
    const DamageRect whole{0, 0, backend.screenWidth, backend.screenHeight};
    convertIntoSurface(&whole, 1);
    const pixman_color_t black{0, 0, 0, 0xFFFF};
    const pixman_rectangle16_t beyond[2] = {
        {static_cast<std::int16_t>(std::min(backend.screenWidth, surface.width)), 0,
         static_cast<std::uint16_t>(std::max(0, surface.width - backend.screenWidth)), static_cast<std::uint16_t>(surface.height)},
        {0, static_cast<std::int16_t>(std::min(backend.screenHeight, surface.height)), static_cast<std::uint16_t>(surface.width),
         static_cast<std::uint16_t>(std::max(0, surface.height - backend.screenHeight))},
    };
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, composedWindow.surfaceImage, &black, 2, beyond);
}

// Shows these rectangles of the window's pixels.
void updateWindow(const SDL_Rect* rects, int count)
{
    if (composedWindow.surface.ownFramebuffer) {
        putX11Framebuffer(rects, count);
        return;
    }
    SDL_UpdateWindowSurfaceRects(backend.window, rects, count);
}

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
    composedWindow = ComposedWindow{};
    if (composeIntoWindow(width, height)) return true;
    stopComposedWindow();
    return false;
}

void stopComposedWindow()
{
    stopCompositor();
    releaseComposedImages();
    closeX11Framebuffer();
    composedWindow = ComposedWindow{};
}

void windowSizeChanged() { composedWindow.retakeSurface = true; }

bool composedWindowHidden() { return composedWindow.hidden || composedWindow.covered; }

// What was not drawn while it could not be seen: compose and show it whole.
void setWindowUnseen(bool& reason, bool unseen)
{
    const bool wasHidden = composedWindowHidden();
    reason = unseen;
    if (wasHidden && !composedWindowHidden()) composedWindow.retakeSurface = true;
}

void windowShownOrHidden(bool shown) { setWindowUnseen(composedWindow.hidden, !shown); }

void windowCovered(bool covered) { setWindowUnseen(composedWindow.covered, covered); }

bool composedWindowFailed() { return composedWindow.failed; }

void prepareComposedWindow()
{
    if (backend.headless || !composedWindow.retakeSurface || composedWindow.failed || !compositorActive()) return;
    composedWindow.retakeSurface = false;
    // SDL frees the old surface only here, so frames composed since the
    // resize went into memory that still existed.
    if (!composeIntoWindow(backend.screenWidth, backend.screenHeight)) {
        stopComposedWindow();
        composedWindow.failed = true;
        return;
    }
    setComposedFiltering(bilinearSpriteFiltering());
    surfaceState.presentWhole = true;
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
    const WindowPixels& surface = composedWindow.surface;
    if (backend.headless || backend.window == nullptr || surface.pixels == nullptr) return;
    if (surfaceState.presentWhole) {
        surfaceState.presentWhole = false;
        if (!composedWindow.direct) convertWholeFrame();
        const SDL_Rect whole{0, 0, surface.width, surface.height};
        updateWindow(&whole, 1);
        return;
    }
    if (count <= 0) return;
    if (composedWindow.direct) {
        updateWindow(reinterpret_cast<const SDL_Rect*>(rects), count);
        return;
    }
    convertIntoSurface(rects, count);
    if (!composedWindow.shownRects.empty())
        updateWindow(composedWindow.shownRects.data(), static_cast<int>(composedWindow.shownRects.size()));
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
    const WindowPixels& surface = composedWindow.surface;
    if (surface.pixels == nullptr || !compositorActive()) return false;
    if (composedWindow.direct)
        copyComposedPixels(surface.pixels, surface.pitchBytes, backend.screenWidth, backend.screenHeight, frame);
    else
        copyComposedPixels(composedWindow.frame.data(), backend.screenWidth * BytesPerPixel, backend.screenWidth,
                           backend.screenHeight, frame);
    return true;
}
