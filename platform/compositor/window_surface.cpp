// The composed screen on a desktop window: frames composed on the CPU are
// shown through X shared memory of our own (or SDL's window surface where
// the display cannot share memory with us), converted where its pixels are
// not the screen's.
#include "platform/compositor/window_surface.h"

#include <pixman.h>

#include <algorithm>
#include <vector>

#include "platform/compositor/composed_screen.h"
#include "platform/x11/x11_framebuffer.h"
#include "platform/x11/x11_shm_surface.h"

namespace {

// Survives releasePlatform and the screen's start: an exposure is an exposure.
bool presentWhole = false;  // the window lost its contents (exposed): show all of it next

bool composableFormat(Uint32 format) { return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888; }

// Where the window's pixels are written: our shared memory, else SDL's
// window surface, or a framebuffer of our own where SDL has none for the
// window's visual.
struct WindowPixels {
    void* pixels = nullptr;
    std::int32_t pitchBytes = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Uint32 sdlFormat = SDL_PIXELFORMAT_UNKNOWN;  // SDL's surface and our shared memory; UNKNOWN for our framebuffer
    bool ownFramebuffer = false;                 // 10 bits per channel, sent by XPutImage
    bool shared = false;                         // our shared memory, which the X server reads after a present
};

struct ComposedWindow {
    SDL_Window* window = nullptr;
    std::int32_t width = 0;  // the screen's, kept from the start
    std::int32_t height = 0;
    WindowPixels surface;  // as last taken from the window
    bool direct = false;                     // composed straight into the surface
    std::vector<std::uint32_t> frame;        // XRGB8888, screen-sized; empty when direct
    pixman_image_t* frameImage = nullptr;
    pixman_image_t* surfaceImage = nullptr;  // the surface in its own format
    std::vector<SDL_Rect> shownRects;        // damage clipped to the surface
    bool retakeSurface = false;  // the window's size changed or it was shown again
    bool failed = false;         // the surface could not be taken again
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
    X11ShmSurface shared;
    if (openX11ShmSurface(composedWindow.window, shared)) {
        closeX11Framebuffer();
        taken = {shared.pixels, shared.pitchBytes, shared.width, shared.height, SDL_PIXELFORMAT_RGB888, false, true};
        return true;
    }
    if (SDL_Surface* surface = SDL_GetWindowSurface(composedWindow.window)) {
        closeX11Framebuffer();
        taken = {surface->pixels, surface->pitch, surface->w, surface->h, surface->format->format, false};
        return surface->pixels != nullptr;
    }
    X11Framebuffer framebuffer;
    if (!openX11Framebuffer(composedWindow.window, framebuffer)) return false;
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
        if (!startCompositor(surface.pixels, surface.pitchBytes, width, height)) return false;
        if (surface.shared) setTargetReader(waitForX11ShmRows);
        return true;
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
    const std::int32_t screenWidth = composedWindow.width;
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
    // The X server reads our shared memory until it has copied the last present.
    if (surface.shared) waitForX11ShmCopies();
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
    const DamageRect whole{0, 0, composedWindow.width, composedWindow.height};
    convertIntoSurface(&whole, 1);
    const pixman_color_t black{0, 0, 0, 0xFFFF};
    const pixman_rectangle16_t beyond[2] = {
        {static_cast<std::int16_t>(std::min(composedWindow.width, surface.width)), 0,
         static_cast<std::uint16_t>(std::max(0, surface.width - composedWindow.width)), static_cast<std::uint16_t>(surface.height)},
        {0, static_cast<std::int16_t>(std::min(composedWindow.height, surface.height)), static_cast<std::uint16_t>(surface.width),
         static_cast<std::uint16_t>(std::max(0, surface.height - composedWindow.height))},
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
    if (composedWindow.surface.shared) {
        putX11ShmSurface(rects, count);
        return;
    }
    SDL_UpdateWindowSurfaceRects(composedWindow.window, rects, count);
}


void stopComposedWindow()
{
    stopCompositor();
    releaseComposedImages();
    closeX11Framebuffer();
    closeX11ShmSurface();
    composedWindow = ComposedWindow{};
    composedDamage = ComposedDamage{};
}

bool drawingIntoWindow() { return !composedWindow.failed; }

// A surface that changed (a resize, the window seen again) is taken again at
// the next frame's start. SDL frees the old surface only here, so frames
// composed since the resize went into memory that still existed.
void clear(Color color)
{
    if (composedWindow.retakeSurface && !composedWindow.failed) {
        composedWindow.retakeSurface = false;
        if (composeIntoWindow(composedWindow.width, composedWindow.height)) {
            setComposedFiltering(bilinearSpriteFiltering());
            presentWhole = true;
        } else {
            stopComposedWindow();
            composedWindow.failed = true;
        }
    }
    composeClear(color);
}

void showFrame()
{
    static_assert(sizeof(DamageRect) == sizeof(SDL_Rect) && sizeof(DamageRect::x) == sizeof(SDL_Rect::x),
                  "DamageRect must share SDL_Rect's layout");
    const WindowPixels& surface = composedWindow.surface;
    if (surface.pixels == nullptr) return;
    if (presentWhole) {
        presentWhole = false;
        if (!composedWindow.direct) convertWholeFrame();
        const SDL_Rect whole{0, 0, surface.width, surface.height};
        updateWindow(&whole, 1);
        return;
    }
    const DamageRect* rects = composedDamage.rects;
    const std::int32_t count = composedDamage.count;
    if (count <= 0) return;
    if (composedWindow.direct) {
        updateWindow(reinterpret_cast<const SDL_Rect*>(rects), count);
        return;
    }
    convertIntoSurface(rects, count);
    if (!composedWindow.shownRects.empty())
        updateWindow(composedWindow.shownRects.data(), static_cast<int>(composedWindow.shownRects.size()));
}

bool readWindow(FrameImage& frame)
{
    const WindowPixels& surface = composedWindow.surface;
    if (surface.pixels == nullptr) return false;
    if (composedWindow.direct)
        copyBlueLowRows(surface.pixels, surface.pitchBytes, composedWindow.width, composedWindow.height, frame);
    else
        copyBlueLowRows(composedWindow.frame.data(), composedWindow.width * BytesPerPixel, composedWindow.width,
                        composedWindow.height, frame);
    return true;
}

constexpr ScreenRenderer ComposedOnWindow = composedScreenRenderer(drawingIntoWindow, clear, showFrame, readWindow, stopComposedWindow);

}  // namespace

bool openComposedScreenOnWindow(SDL_Window* window, std::int32_t width, std::int32_t height, OpenScreen& screen)
{
    if (window == nullptr) return false;
    // Otherwise SDL would back the window surface with a GL texture again.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    composedWindow = ComposedWindow{};
    composedWindow.window = window;
    composedWindow.width = width;
    composedWindow.height = height;
    if (!composeIntoWindow(width, height)) {
        stopComposedWindow();
        return false;
    }
    screen.renderer = &ComposedOnWindow;
    screen.name = ComposedScreenName;
    return true;
}

void windowSurfaceExposed() { presentWhole = true; }

void windowSurfaceChanged() { composedWindow.retakeSurface = true; }

bool windowSurfaceFailed() { return composedWindow.failed; }
