#pragma once
// Inside the platform only: the X11 connection SDL opens, watched so that a
// display that refuses us or goes away ends the program through its own path,
// silently, instead of through the X libraries' messages and exit. Also what
// the display offers GL for drawing on a GPU, read without any GL library.
struct SDL_Window;
typedef struct _XDisplay Display;

// Whether an X connection to $DISPLAY would be accepted. Probed in a child
// process, because the X client library writes a refusing server's reason
// straight to stderr.
bool x11DisplayAcceptsUs();

// Installs the program's X I/O error handler, before SDL opens its connection.
void watchX11Connection();

// Installs the program's X protocol error handler, once SDL has set up its own
// (SDL's would end the process through Xlib's default, which prints the error).
void handleX11ProtocolErrors();

// Lets the program carry on when the window's X connection breaks, so that it
// can notice (x11ConnectionLost) and end as it chooses. Without it a broken
// connection ends the process at once, exit code 1.
void keepRunningWhenX11ConnectionBreaks(SDL_Window* window);

// The same for a connection of the program's own to the window's display
// (the one frames are shown through); null forgets it.
void keepRunningWhenOwnConnectionBreaks(Display* display);

// The X server went away (killed, or the session ended) since the watch began.
bool x11ConnectionLost();

// Waits for the answers to every request sent, so that errors they raise
// (destroying a window another client destroyed) reach our handler before
// SDL puts Xlib's own back when it shuts down.
void settleX11Requests();

// A request on the window failed: another client destroyed it.
bool x11WindowGone();

// Forgets the connection (releasePlatform).
void forgetX11Connection();

// The connection runs over a local socket (so the server shares our memory).
bool x11ConnectionIsLocal(Display* display);

// What decides whether GL would draw on a GPU or in Mesa's rasteriser on the
// CPU, all read without loading a GL library or making a GL context.
struct DirectRenderingFigures {
    bool onX11 = false;            // the window is on an X server
    bool localConnection = false;  // X: over a local socket; direct rendering passes buffers by file descriptor
    bool dri3 = false;             // X server extensions by which GL renders straight into a GPU's buffers
    bool dri2 = false;
    bool nvidiaGlx = false;          // NV-GLX: the NVIDIA driver's own GLX, on its GPU
    bool renderNode = false;         // /dev/dri/renderD*: a GPU that clients may render on
    bool softwareRequested = false;  // LIBGL_ALWAYS_SOFTWARE: Mesa told to use its CPU rasteriser
};

// GL on this display would draw on a GPU. On X that needs a local connection
// and either the NVIDIA GLX or a render node with DRI3 or DRI2 to reach it;
// anywhere else (Wayland, KMSDRM) a render node. Without them Mesa falls back
// to llvmpipe or softpipe, which composing on the CPU ourselves outruns. Mesa's
// LIBGL_ALWAYS_SOFTWARE means its rasteriser whatever the hardware.
bool glDrawnOnGpu(const DirectRenderingFigures& figures);

// The figures for `window` (SDL's); X queries only when it is on X.
DirectRenderingFigures readDirectRenderingFigures(SDL_Window* window);
