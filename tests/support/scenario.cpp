/*
 * Runs the program under test from a reset state, one scripted frame at a time. The headless start
 * sets backend, clock, random seed and observer before startUp, so start-up already runs with
 * them. Tests then step frames and read them back or record them, and endScenario detaches the
 * recorder and resets the state.
 */
#include "tests/support/scenario.h"

#include "app/startup.h"
#include "app/view_state.h"
#include "platform/clock.h"
#include "platform/random.h"

namespace {

constexpr const char* ProgramName = "tivorra";

std::int32_t runStartUp(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{ProgramName};
    // These pointers refer to the strings in args, so they hold only while args lives, which
    // covers the startUp call.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return startUp(static_cast<int>(argv.size()), argv.data());
}

void keepFrame(const FrameImage& frame, void* context) { static_cast<FrameRecorder*>(context)->frames.push_back(frame); }

}  // namespace

std::int32_t startUpHeadless(const HeadlessSetup& setup, std::uint64_t seed, const std::vector<std::string>& args,
                             FrameRecorder* recorder)
{
    resetProgramState();
    selectHeadlessBackend(setup);
    setScriptedClock(ScenarioClockStartMs, ScenarioMsPerFrame);
    seedRandom(seed);
    recordFrames(recorder);
    return runStartUp(args);
}

std::int32_t startUpOnDesktop(std::uint64_t seed, const std::vector<std::string>& args)
{
    resetProgramState();
    seedRandom(seed);
    return runStartUp(args);
}

bool startHeadlessScenario(const HeadlessSetup& setup, std::uint64_t seed, const std::vector<std::string>& args,
                           FrameRecorder* recorder)
{
    return startUpHeadless(setup, seed, args, recorder) == 0;
}

bool openHeadlessScreen(std::int32_t width, std::int32_t height)
{
    resetProgramState();
    selectHeadlessBackend(headlessDesktop(width, height));
    viewState.screenWidth = width;
    viewState.screenHeight = height;
    return initScreenService() && openWindow(ProgramName, width, height) && openScreen(width, height);
}

HeadlessSetup headlessDesktop(std::int32_t width, std::int32_t height)
{
    HeadlessSetup setup;
    setup.desktop.width = width;
    setup.desktop.height = height;
    return setup;
}

FrameOutcome stepFrame(const ScriptedInput& input)
{
    scriptInput(input);
    return runFrame();
}

FrameOutcome stepFrames(std::int32_t count, const ScriptedInput& input)
{
    FrameOutcome outcome;
    // Stops after the frame that ends the program and returns its outcome. A count of 0 returns a
    // default one.
    for (std::int32_t i = 0; i < count && !outcome.ended; ++i) outcome = stepFrame(input);
    return outcome;
}

ScriptedInput keysHeld(std::initializer_list<std::int32_t> scanCodes)
{
    ScriptedInput input;
    // Scan codes index the array directly, so each must lie within it.
    for (std::int32_t code : scanCodes) input.keys[static_cast<std::size_t>(code)] = true;
    return input;
}

FrameImage lastFrame()
{
    FrameImage frame;
    // A failed read gives an empty frame, whatever was already filled in.
    if (!readPresentedFrame(frame)) return FrameImage{};
    return frame;
}

void recordFrames(FrameRecorder* recorder)
{
    // The observer gets a bare pointer, so the recorder must live until it is detached.
    if (recorder != nullptr) setPresentObserver(keepFrame, recorder);
    else setPresentObserver(nullptr, nullptr);
}

void endScenario()
{
    recordFrames(nullptr);
    resetProgramState();
}
