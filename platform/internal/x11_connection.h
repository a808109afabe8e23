#pragma once
// Inside the platform only: the X11 connection SDL opens, watched so that a
// display that refuses us or goes away ends the program through its own path,
// silently, instead of through the X libraries' messages and exit.
#include <SDL.h>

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
