// The window's pixels in an XImage of our own (see x11_framebuffer.h).
#include "platform/x11/x11_framebuffer.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

#include "platform/color.h"

namespace {

// Gives a 30-bit X window a pixel buffer in CPU memory and sends changed rectangles of it to the
// server. Opening checks the visual, then wraps a vector in an XImage, and the caller draws
// through the returned pointer. One shared state holds it all, so a single window is served at a
// time. The connection is SDL's own, so closing has to come before SDL shuts it.
constexpr int TenBitDepth = 30;
constexpr unsigned long TenBitRedMask = 0x3FF00000ul;
constexpr unsigned long TenBitGreenMask = 0x000FFC00ul;
constexpr unsigned long TenBitBlueMask = 0x000003FFul;
constexpr int PixelBits = 32;

// `image` points into the storage of `pixels`, so the vector must not be resized while the image
// exists.
struct FramebufferState {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    std::vector<std::uint32_t> pixels;
};

FramebufferState state;

// Keeps the display, window and GC, so a reopening at a new size replaces only the image and its
// pixels.
void dropImage()
{
    if (state.image != nullptr) {
        state.image->data = nullptr;  // ours, not Xlib's to free
        XDestroyImage(state.image);
    }
    state.image = nullptr;
    state.pixels = {};
}

bool tenBitWindow(SDL_Window* window, SDL_SysWMinfo& info, XWindowAttributes& attributes)
{
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
    const Visual* visual = attributes.visual;
    // Depth alone does not settle the channel order, so the masks must match too: 0x3FF00000 is
    // ten bits starting at bit 20, red's place.
    return attributes.depth == TenBitDepth && visual != nullptr && visual->red_mask == TenBitRedMask &&
           visual->green_mask == TenBitGreenMask && visual->blue_mask == TenBitBlueMask;
}

}  // namespace

bool x11WindowHasTenBitVisual(SDL_Window* window)
{
    SDL_SysWMinfo info;
    XWindowAttributes attributes{};
    return tenBitWindow(window, info, attributes);
}

bool openX11Framebuffer(SDL_Window* window, X11Framebuffer& framebuffer)
{
    // Cleared first because dropping the image invalidates pointers handed out earlier; after a
    // failure the caller holds null pixels.
    framebuffer = X11Framebuffer{};
    dropImage();
    SDL_SysWMinfo info;
    XWindowAttributes attributes{};
    if (!tenBitWindow(window, info, attributes)) return false;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0) return false;
    state.display = info.info.x11.display;
    state.window = info.info.x11.window;
    if (state.gc == nullptr) state.gc = XCreateGC(state.display, state.window, 0, nullptr);
    state.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    state.image = XCreateImage(state.display, attributes.visual, TenBitDepth, ZPixmap, 0,
                               reinterpret_cast<char*>(state.pixels.data()), width, height, PixelBits, width * BytesPerPixel);
    if (state.gc == nullptr || state.image == nullptr || state.image->bits_per_pixel != PixelBits) {
        closeX11Framebuffer();
        return false;
    }
    framebuffer = {state.pixels.data(), width * BytesPerPixel, width, height, true};
    return true;
}

// Does nothing while no image is open. Rectangles are not clipped here, and each lands at its own
// position in the window.
void putX11Framebuffer(const SDL_Rect* rects, int count)
{
    if (state.image == nullptr) return;
    for (int i = 0; i < count; ++i)
        XPutImage(state.display, state.window, state.gc, state.image, rects[i].x, rects[i].y, rects[i].x, rects[i].y,
                  static_cast<unsigned>(rects[i].w), static_cast<unsigned>(rects[i].h));
    XFlush(state.display);
}

void closeX11Framebuffer()
{
    dropImage();
    // The GC has to be freed before the reset below forgets it and its display.
    if (state.gc != nullptr && state.display != nullptr) XFreeGC(state.display, state.gc);
    state = FramebufferState{};
}
