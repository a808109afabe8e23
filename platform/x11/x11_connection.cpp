// The X11 connection behind SDL's x11 driver: whether the display takes us,
// what happens when it goes away, and what it offers GL for direct rendering.
#include "platform/x11/x11_connection.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int ProbeAccepted = 0;
constexpr int ProbeRefused = 1;

struct X11Watch {
    bool installed = false;
    bool errorsHandled = false;
    Display* carryingOn = nullptr;  // the connection whose loss the program survives
    Display* ownCarryingOn = nullptr;  // the program's own, which it survives too
    unsigned long window = 0;       // the program's window, whose protocol errors mean it is gone
    volatile bool lost = false;
    volatile bool windowGone = false;
};

X11Watch watch;

// Xlib calls this once a connection is unusable; a carrying-on connection then
// returns from the failed call and later calls on it do nothing.
int onConnectionBroken(Display* display)
{
    watch.lost = true;
    // Before the window exists the default exit handler would print nothing
    // but end the process from inside Xlib; end it here instead, as failed.
    if (display != watch.carryingOn && display != watch.ownCarryingOn) _exit(1);
    return 0;
}

void carryOn(Display*, void*) {}

// Xlib's default handler prints the failed request and ends the process. A
// request on our window that fails (another client destroyed it) means there
// is nothing left to draw into; any other failure is left to the caller that
// sees its result.
int onProtocolError(Display*, XErrorEvent* error)
{
    if (watch.window != 0 && error->resourceid == watch.window) watch.windowGone = true;
    return 0;
}

constexpr const char* DriDeviceDirectory = "/dev/dri";
constexpr const char* RenderNodePrefix = "renderD";
constexpr const char* MesaSoftwareSwitch = "LIBGL_ALWAYS_SOFTWARE";
// The values Mesa reads as true (its env_var_as_boolean); anything else leaves GL as it is.
constexpr const char* MesaTrueValues[] = {"1", "true", "y", "yes"};

bool renderNodePresent()
{
    DIR* devices = opendir(DriDeviceDirectory);
    if (devices == nullptr) return false;
    bool found = false;
    while (const dirent* entry = readdir(devices))
        if (std::strncmp(entry->d_name, RenderNodePrefix, std::strlen(RenderNodePrefix)) == 0) found = true;
    closedir(devices);
    return found;
}

bool mesaSoftwareRequested()
{
    const char* value = std::getenv(MesaSoftwareSwitch);
    if (value == nullptr) return false;
    for (const char* truth : MesaTrueValues)
        if (strcasecmp(value, truth) == 0) return true;
    return false;
}

bool localSocket(int descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.ss_family == AF_UNIX;
}

bool serverHasExtension(Display* display, const char* name)
{
    int opcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    return XQueryExtension(display, name, &opcode, &firstEvent, &firstError) == True;
}

}  // namespace

bool x11ConnectionIsLocal(Display* display) { return localSocket(ConnectionNumber(display)); }

bool glDrawnOnGpu(const DirectRenderingFigures& figures)
{
    if (figures.softwareRequested) return false;
    if (!figures.onX11) return figures.renderNode;
    if (!figures.localConnection) return false;
    return figures.nvidiaGlx || (figures.renderNode && (figures.dri3 || figures.dri2));
}

DirectRenderingFigures readDirectRenderingFigures(SDL_Window* window)
{
    DirectRenderingFigures figures;
    figures.renderNode = renderNodePresent();
    figures.softwareRequested = mesaSoftwareRequested();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return figures;
    Display* display = info.info.x11.display;
    figures.onX11 = true;
    figures.localConnection = x11ConnectionIsLocal(display);
    figures.dri3 = serverHasExtension(display, "DRI3");
    figures.dri2 = serverHasExtension(display, "DRI2");
    figures.nvidiaGlx = serverHasExtension(display, "NV-GLX");
    return figures;
}

bool x11DisplayAcceptsUs()
{
    const pid_t child = fork();
    if (child < 0) return true;  // no probe: let SDL try
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        _exit(xcb_connection_has_error(connection) != 0 ? ProbeRefused : ProbeAccepted);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == ProbeAccepted;
}

void watchX11Connection()
{
    if (watch.installed) return;
    XSetIOErrorHandler(onConnectionBroken);
    // A write to the socket of a server that has gone would end the process
    // by SIGPIPE before Xlib could report the broken connection.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    watch.installed = true;
}

void handleX11ProtocolErrors()
{
    if (watch.errorsHandled) return;
    XSetErrorHandler(onProtocolError);
    watch.errorsHandled = true;
}

void keepRunningWhenX11ConnectionBreaks(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    XSetIOErrorExitHandler(info.info.x11.display, carryOn, nullptr);
    watch.carryingOn = info.info.x11.display;
    watch.window = info.info.x11.window;
}

void keepRunningWhenOwnConnectionBreaks(Display* display)
{
    if (display != nullptr) XSetIOErrorExitHandler(display, carryOn, nullptr);
    watch.ownCarryingOn = display;
}

bool x11ConnectionLost() { return watch.lost; }

void settleX11Requests()
{
    if (watch.carryingOn != nullptr && !watch.lost) XSync(watch.carryingOn, False);
}

bool x11WindowGone() { return watch.windowGone; }

void forgetX11Connection()
{
    watch.carryingOn = nullptr;
    watch.window = 0;
    watch.lost = false;
    watch.windowGone = false;
}
