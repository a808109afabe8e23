// The window's pixels in X shared memory, presented strip by strip on a
// connection of our own (see x11_shm_surface.h). Only the frame loop's
// thread calls in here.
#include "platform/x11/x11_shm_surface.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <vector>

#include "platform/x11/x11_connection.h"

namespace {

constexpr int SurfaceDepth = 24;
constexpr int PixelBits = 32;
constexpr unsigned long RedMask = 0xFF0000ul;
constexpr unsigned long GreenMask = 0x00FF00ul;
constexpr unsigned long BlueMask = 0x0000FFul;
// Rows the server answers for at a time: small enough that composing can
// follow closely behind its copy, large enough that the answers cost nothing.
constexpr std::int32_t StripRows = 128;
// Longer than any copy a live server takes; then it is taken as done.
constexpr int PatienceMs = 1000;

struct SentStrip {
    std::int32_t top = 0;         // its first row
    unsigned long request = 0;    // the sequence number of the request to be answered
};

struct ShmState {
    Display* display = nullptr;  // ours, to the window's display
    Window window = 0;
    GC gc = nullptr;
    int completionType = 0;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Every strip of the last present that the server is to answer for, in
    // the order sent, and how many it has answered.
    std::vector<SentStrip> strips;
    std::size_t stripsCopied = 0;
    std::vector<SDL_Rect> pieces;  // one strip's part of the rectangles
};

ShmState state;

bool attachRefused = false;

int noteAttachRefused(Display*, XErrorEvent*)
{
    attachRefused = true;
    return 0;
}

void dropImage()
{
    if (state.attached) XShmDetach(state.display, &state.segment);
    if (state.image != nullptr) {
        state.image->data = nullptr;  // the segment's, not Xlib's to free
        XDestroyImage(state.image);
    }
    if (state.segment.shmaddr != nullptr) shmdt(state.segment.shmaddr);
    state.image = nullptr;
    state.segment = XShmSegmentInfo{};
    state.attached = false;
    state.strips.clear();
    state.stripsCopied = 0;
}

// The server attaches the segment, or says it cannot (it sees other memory
// than ours); the segment is then marked to go once both sides let it go.
bool attachSegment()
{
    XSync(state.display, False);
    attachRefused = false;
    const auto previous = XSetErrorHandler(noteAttachRefused);
    const bool sent = XShmAttach(state.display, &state.segment) != 0;
    XSync(state.display, False);
    XSetErrorHandler(previous);
    shmctl(state.segment.shmid, IPC_RMID, nullptr);
    return sent && !attachRefused;
}

bool makeImage(const XWindowAttributes& attributes, std::int32_t width, std::int32_t height)
{
    state.image = XShmCreateImage(state.display, attributes.visual, SurfaceDepth, ZPixmap, nullptr, &state.segment,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (state.image == nullptr || state.image->bits_per_pixel != PixelBits || state.image->byte_order != LSBFirst)
        return false;
    const std::size_t bytes = static_cast<std::size_t>(state.image->bytes_per_line) * static_cast<std::size_t>(height);
    state.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (state.segment.shmid < 0) return false;
    void* memory = shmat(state.segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(state.segment.shmid, IPC_RMID, nullptr);
        return false;
    }
    // Its pages taken in one go rather than a fault each on the first frame.
    madvise(memory, bytes, MADV_POPULATE_WRITE);
    state.segment.shmaddr = state.image->data = static_cast<char*>(memory);
    state.segment.readOnly = True;
    state.attached = attachSegment();
    state.width = width;
    state.height = height;
    return state.attached;
}

bool openConnection(SDL_Window* window)
{
    if (state.display != nullptr) return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return false;
    if (!x11ConnectionIsLocal(info.info.x11.display)) return false;
    state.display = XOpenDisplay(DisplayString(info.info.x11.display));
    if (state.display == nullptr) return false;
    keepRunningWhenOwnConnectionBreaks(state.display);
    state.window = info.info.x11.window;
    int major = 0;
    int minor = 0;
    Bool sharedPixmaps = False;
    XGCValues values{};
    values.graphics_exposures = False;
    if (XShmQueryVersion(state.display, &major, &minor, &sharedPixmaps) == 0) return false;
    state.gc = XCreateGC(state.display, state.window, GCGraphicsExposures, &values);
    state.completionType = XShmGetEventBase(state.display) + ShmCompletion;
    return state.gc != nullptr;
}

bool suitableVisual(const XWindowAttributes& attributes)
{
    const Visual* visual = attributes.visual;
    // SDL may give the window a DirectColor visual; its pixels are laid out the same.
    return attributes.depth == SurfaceDepth && visual != nullptr && (visual->c_class == TrueColor || visual->c_class == DirectColor) &&
           visual->red_mask == RedMask && visual->green_mask == GreenMask && visual->blue_mask == BlueMask;
}

// Rows above the first strip still unanswered are the server's no longer.
std::int32_t rowsCopied()
{
    return state.stripsCopied < state.strips.size() ? state.strips[state.stripsCopied].top : state.height;
}

// The server deals with requests in order: once it has dealt with a strip's
// request and no answer came, an error came instead (the window was destroyed
// under us), whichever error handler of the process took it.
bool answerRefused(unsigned long request) { return LastKnownRequestProcessed(state.display) >= request; }

// Waits for the answer to one strip; false when none can come.
bool awaitAnswer(unsigned long request)
{
    for (;;) {
        if (x11ConnectionLost() || x11WindowGone()) return false;
        while (XPending(state.display) > 0) {
            XEvent event;
            XNextEvent(state.display, &event);
            if (event.type == state.completionType) return true;
        }
        if (x11ConnectionLost() || x11WindowGone() || answerRefused(request)) return false;
        pollfd connection{ConnectionNumber(state.display), POLLIN, 0};
        if (poll(&connection, 1, PatienceMs) <= 0 || (connection.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    }
}

}  // namespace

bool openX11ShmSurface(SDL_Window* window, X11ShmSurface& surface)
{
    surface = X11ShmSurface{};
    if (state.display != nullptr) waitForX11ShmCopies();
    dropImage();
    if (!openConnection(window)) {
        closeX11ShmSurface();
        return false;
    }
    XWindowAttributes attributes{};
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width <= 0 || height <= 0 || XGetWindowAttributes(state.display, state.window, &attributes) == 0 ||
        !suitableVisual(attributes) || !makeImage(attributes, width, height)) {
        closeX11ShmSurface();
        return false;
    }
    surface = {state.image->data, state.image->bytes_per_line, width, height};
    return true;
}

void putX11ShmSurface(const SDL_Rect* rects, int count)
{
    if (state.image == nullptr) return;
    waitForX11ShmCopies();
    state.strips.clear();
    state.stripsCopied = 0;
    for (std::int32_t top = 0; top < state.height; top += StripRows) {
        const std::int32_t bottom = std::min(state.height, top + StripRows);
        state.pieces.clear();
        for (int i = 0; i < count; ++i) {
            const SDL_Rect& rect = rects[i];
            const std::int32_t x0 = std::max(rect.x, 0);
            const std::int32_t x1 = std::min(rect.x + rect.w, state.width);
            const std::int32_t y0 = std::max(rect.y, top);
            const std::int32_t y1 = std::min(rect.y + rect.h, bottom);
            if (x0 < x1 && y0 < y1) state.pieces.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
        }
        for (std::size_t i = 0; i < state.pieces.size(); ++i) {
            const SDL_Rect& piece = state.pieces[i];
            const bool last = i + 1 == state.pieces.size();
            XShmPutImage(state.display, state.window, state.gc, state.image, piece.x, piece.y, piece.x, piece.y,
                         static_cast<unsigned>(piece.w), static_cast<unsigned>(piece.h), last ? True : False);
            if (last) state.strips.push_back(SentStrip{top, NextRequest(state.display) - 1});  // the put just sent
        }
    }
    XFlush(state.display);
    // The server the flush woke is often queued behind this thread on its
    // processor (woken by a socket write, it is placed beside the writer):
    // let it copy the frame now rather than once the next frame's work has
    // run. Where it runs elsewhere, nothing waits here.
    sched_yield();
}

std::int32_t waitForX11ShmRows()
{
    if (state.stripsCopied >= state.strips.size()) return state.height;
    if (awaitAnswer(state.strips[state.stripsCopied].request))
        ++state.stripsCopied;
    else
        state.stripsCopied = state.strips.size();
    return rowsCopied();
}

void waitForX11ShmCopies()
{
    while (state.stripsCopied < state.strips.size()) waitForX11ShmRows();
}

void closeX11ShmSurface()
{
    if (state.display != nullptr) {
        if (!x11ConnectionLost()) XSync(state.display, False);
        dropImage();
        if (state.gc != nullptr) XFreeGC(state.display, state.gc);
        XCloseDisplay(state.display);
        keepRunningWhenOwnConnectionBreaks(nullptr);
    }
    state = ShmState{};
}
