// Random input to the real frame loop on the headless backend: the fuzz bytes
// become up to 2000 frames of keys, wheel, button, motion, focus changes and
// window events, and every frame is checked against what the input allows.
// (Not more: under the sanitizers a frame costs 3 to 15 ms, most at high zoom.)
//
// Each input starts the program afresh (small screen, 1 to 4 planets, seed from
// the input; about 50 ms), so every run is a state the real program can reach.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "app/view_state.h"
#include "platform/internal/event_queue.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

constexpr std::int32_t ScreenWidth = 320;
constexpr std::int32_t ScreenHeight = 240;
constexpr std::int32_t MaxPlanetCount = 4;
constexpr std::int32_t MaxFramesPerInput = 2000;
constexpr std::int32_t FinalFrames = 16;
constexpr std::int32_t MaxEventsPerCommand = 32;
constexpr std::size_t HeaderBytes = 3;   // planet count, seed (2 bytes)
constexpr std::size_t CommandBytes = 3;  // operation, two arguments

// The keys that do something, most of the time; otherwise one of the first 16
// scan codes (Escape among them) or any of the 256.
constexpr std::array<std::int32_t, 3> ActiveKeys{ScanMinus, ScanEquals, ScanO};

enum Operation : std::uint8_t {
    KeyDown,
    KeyUp,
    AllKeysUp,
    ScriptedWheel,    // a quarter-notch resolution, fractions included
    WheelEvents,      // up to 32 wheel events of up to +-(2^31 - 1) notches each
    ButtonDown,
    ButtonUp,
    ScriptedMotion,   // small relative motion
    FlingEvents,      // motion events of up to +-(2^31 - 1) pixels
    ScriptedFling,    // one scripted motion of up to +-(2^31 - 1) pixels
    FocusLost,
    FocusRegained,
    CloseEvent,       // a close request from the window system, or a quit
    ExposedEvents,    // other window events in front of any close request
    RunFrames,
    OperationCount
};

// What the input allows the program to be in: a model kept from the input
// alone, beside the program's own state.
struct Expected {
    double zoomScale = 1.0;
    std::int32_t orbitRingsShown = 0;
    std::int64_t mouseX = ScreenWidth / 2;
    std::int64_t mouseY = ScreenHeight / 2;
    bool oSeenDown = false;
    bool buttonSeenDown = false;  // the button as the last examination in front saw it
    bool clickPending = false;    // seen down, release not yet taken
    // The program's window events: true for a close request. Full, the oldest
    // other event makes room, and a new event finding only close requests is dropped.
    std::deque<bool> windowEvents;
};

struct Pending {
    double syntheticWheel = 0.0;  // wheel events posted since the last frame, as the events carry them
    std::int64_t syntheticMoveX = 0;
    std::int64_t syntheticMoveY = 0;
    std::vector<bool> windowEvents;  // posted since the last frame, true for a close request
};

struct Run {
    ScriptedInput input;  // keys, button and focus persist; motion and wheel go with one frame
    Expected expected;
    Pending pending;
    std::int32_t frames = 0;
    std::int64_t presents = 0;
    bool ended = false;
};

[[noreturn]] void broken(const Run& run, const char* what)
{
    std::fprintf(stderr, "frame %d: %s (zoom %.17g, expected %.17g; selection %d; mouse %d,%d, expected %lld,%lld; rings %d)\n",
                 run.frames, what, viewState.zoomScale, run.expected.zoomScale, viewState.selection, viewState.mouseX,
                 viewState.mouseY, static_cast<long long>(run.expected.mouseX),
                 static_cast<long long>(run.expected.mouseY), viewState.orbitRingsShown);
    std::abort();
}

std::int32_t keyFor(std::uint8_t argument)
{
    if (argument < 240) return ActiveKeys[argument % ActiveKeys.size()];
    return argument - 240;
}

// +-(2^k - 1) for k = 0..31: from nothing to the largest 32-bit magnitude.
std::int32_t hugeValue(std::uint8_t argument)
{
    const std::int64_t magnitude = (std::int64_t{1} << (argument % 32)) - 1;
    return static_cast<std::int32_t>((argument & 0x20) != 0 ? -magnitude : magnitude);
}

void post(Run& run, SyntheticEvent kind, std::int32_t deltaX, std::int32_t deltaY)
{
    if (!postSyntheticEvent(kind, deltaX, deltaY)) return;  // SDL's queue full: the event never existed
    switch (kind) {
    case SyntheticEvent::MouseWheel:
        run.pending.syntheticWheel += static_cast<double>(static_cast<float>(deltaY));
        break;
    case SyntheticEvent::MouseMotion:
        run.pending.syntheticMoveX += deltaX;
        run.pending.syntheticMoveY += deltaY;
        break;
    case SyntheticEvent::WindowClose:
    case SyntheticEvent::Quit:
        run.pending.windowEvents.push_back(true);
        break;
    case SyntheticEvent::WindowExposed:
        run.pending.windowEvents.push_back(false);
        break;
    }
}

std::int32_t wholeNotchesOf(double notches)
{
    return static_cast<std::int32_t>(std::trunc(std::clamp(notches, -2147483647.0, 2147483647.0)));
}

void queueWindowEvent(std::deque<bool>& queue, bool closeRequest)
{
    if (queue.size() == static_cast<std::size_t>(WindowEventQueueCapacity)) {
        const auto other = std::find(queue.begin(), queue.end(), false);
        if (other == queue.end()) return;
        queue.erase(other);
    }
    queue.push_back(closeRequest);
}

// Advances the model by the frame about to run with `input`; true when the
// frame takes a close request from the window events.
bool expectFrame(Run& run, const ScriptedInput& input)
{
    Expected& e = run.expected;
    for (const bool closeRequest : run.pending.windowEvents) queueWindowEvent(e.windowEvents, closeRequest);
    bool closeTaken = false;
    if (!e.windowEvents.empty()) {
        closeTaken = e.windowEvents.front();
        e.windowEvents.pop_front();
    }

    const bool inFront = input.foreground;  // the keyboard is readable and the mouse examined only then
    const double wheelNotches = run.pending.syntheticWheel + input.wheel;
    const std::int32_t wheel = inFront ? wholeNotchesOf(wheelNotches) : 0;
    if (inFront) {
        e.mouseX = std::clamp<std::int64_t>(e.mouseX + run.pending.syntheticMoveX + input.moveX, 0, ScreenWidth - 1);
        e.mouseY = std::clamp<std::int64_t>(e.mouseY + run.pending.syntheticMoveY + input.moveY, 0, ScreenHeight - 1);
        e.buttonSeenDown = input.leftButton;

        const bool oDown = input.keys[ScanO];
        if (!oDown && e.oSeenDown) e.orbitRingsShown = 1 - e.orbitRingsShown;
        e.oSeenDown = oDown;
    }
    run.pending = Pending{};

    bool keyZoom = false;
    if (inFront && input.keys[ScanMinus]) {
        e.zoomScale -= 0.03;
        keyZoom = true;
    } else if (inFront && input.keys[ScanEquals]) {
        e.zoomScale += 0.03;
        keyZoom = true;
    }
    if (wheel != 0 || keyZoom) {
        e.zoomScale += wheel / 100.0;
        if (e.zoomScale < 0.2) e.zoomScale = 0.2;
        if (e.zoomScale > 3.0) e.zoomScale = 3.0;
    }
    return closeTaken;
}

bool validSelection(std::int32_t selection)
{
    if (selection == NoSelection || selection == SunSelected) return true;
    return selection >= 0 && selection <= lastPlanetIndex && planets[static_cast<std::size_t>(selection)].kind != EmptyOrbit;
}

void checkFrame(Run& run, const FrameOutcome& outcome, std::int32_t selectionBefore, bool clickThisFrame, bool closeTaken)
{
    const Expected& e = run.expected;
    if (!(viewState.zoomScale >= MinZoomScale && viewState.zoomScale <= MaxZoomScale)) broken(run, "zoom scale out of range");
    if (viewState.zoomScale != e.zoomScale) broken(run, "zoom scale not what the keys and wheel give");
    if (!validSelection(viewState.selection)) broken(run, "invalid selection");
    if (!clickThisFrame && viewState.selection != selectionBefore) broken(run, "selection changed without a click");
    if (viewState.mouseX < 0 || viewState.mouseX >= ScreenWidth || viewState.mouseY < 0 || viewState.mouseY >= ScreenHeight)
        broken(run, "mouse off screen");
    if (viewState.mouseX != e.mouseX || viewState.mouseY != e.mouseY) broken(run, "mouse not where the motion puts it");
    if (viewState.orbitRingsShown != e.orbitRingsShown) broken(run, "orbit rings not as the O releases give");
    if (viewState.zoomChanged != 0) broken(run, "zoom-changed flag left set after the frame");
    if (presentedFrameCount() != run.presents + 1) broken(run, "not exactly one present in the frame");

    const bool escape = run.input.foreground && run.input.keys[ScanEscape];
    if (outcome.ended && outcome.exitCode != 0) broken(run, "ended with a non-zero exit code");
    if (outcome.ended && !escape && !closeTaken) broken(run, "ended without Escape or a close request in turn");
    if (!outcome.ended && (escape || closeTaken)) broken(run, "still running after Escape or a close request");
}

void runFrames(Run& run, std::int32_t count)
{
    for (std::int32_t i = 0; i < count && !run.ended && run.frames < MaxFramesPerInput; ++i) {
        const ScriptedInput input = run.input;
        run.input.moveX = 0;
        run.input.moveY = 0;
        run.input.wheel = 0.0;

        const bool clickThisFrame = input.foreground ? (!input.leftButton && run.expected.clickPending)
                                                     : (!run.expected.buttonSeenDown && run.expected.clickPending);
        const bool closeTaken = expectFrame(run, input);
        if (run.expected.buttonSeenDown) run.expected.clickPending = true;
        else if (clickThisFrame) run.expected.clickPending = false;

        const std::int32_t selectionBefore = viewState.selection;
        run.presents = presentedFrameCount();
        const FrameOutcome outcome = stepFrame(input);
        checkFrame(run, outcome, selectionBefore, clickThisFrame, closeTaken);
        run.ended = outcome.ended;
        ++run.frames;
    }
}

void apply(Run& run, Operation operation, std::uint8_t a, std::uint8_t b)
{
    ScriptedInput& input = run.input;
    switch (operation) {
    case KeyDown:
        input.keys[static_cast<std::size_t>(keyFor(a))] = true;
        break;
    case KeyUp:
        input.keys[static_cast<std::size_t>(keyFor(a))] = false;
        break;
    case AllKeysUp:
        input.keys = {};
        break;
    case ScriptedWheel:
        input.wheel = static_cast<std::int8_t>(a) / 4.0 + static_cast<std::int8_t>(b) * 64.0;
        break;
    case WheelEvents:
        for (std::int32_t i = 0; i <= b % MaxEventsPerCommand; ++i) post(run, SyntheticEvent::MouseWheel, 0, hugeValue(a));
        break;
    case ButtonDown:
        input.leftButton = true;
        break;
    case ButtonUp:
        input.leftButton = false;
        break;
    case ScriptedMotion:
        input.moveX = static_cast<std::int8_t>(a) * 3;
        input.moveY = static_cast<std::int8_t>(b) * 3;
        break;
    case FlingEvents:
        for (std::int32_t i = 0; i <= (a ^ b) % 4; ++i) post(run, SyntheticEvent::MouseMotion, hugeValue(a), hugeValue(b));
        break;
    case ScriptedFling:
        input.moveX = hugeValue(a);
        input.moveY = hugeValue(b);
        break;
    case FocusLost:
        input.foreground = false;
        break;
    case FocusRegained:
        input.foreground = true;
        break;
    case CloseEvent:
        post(run, (a & 1) != 0 ? SyntheticEvent::Quit : SyntheticEvent::WindowClose, 0, 0);
        break;
    case ExposedEvents:
        for (std::int32_t i = 0; i <= a % MaxEventsPerCommand; ++i) post(run, SyntheticEvent::WindowExposed, 0, 0);
        break;
    case RunFrames:
    case OperationCount:
        runFrames(run, 1 + a + 256 * (b % 4));
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HeaderBytes) return -1;  // not kept in the corpus
    const std::string planetCount = std::to_string(1 + data[0] % MaxPlanetCount);
    const std::uint64_t seed = data[1] | (std::uint64_t{data[2]} << 8);
    if (!startHeadlessScenario(headlessDesktop(ScreenWidth, ScreenHeight), seed, {planetCount})) {
        std::fprintf(stderr, "headless start-up failed\n");
        std::abort();
    }

    Run run;
    for (std::size_t at = HeaderBytes; at + CommandBytes <= size && !run.ended && run.frames < MaxFramesPerInput;
         at += CommandBytes)
        apply(run, static_cast<Operation>(data[at] % OperationCount), data[at + 1], data[at + 2]);
    // Whatever the commands left held, a last stretch of frames runs with it.
    runFrames(run, FinalFrames);

    endScenario();
    return 0;
}
