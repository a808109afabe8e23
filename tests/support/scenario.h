#pragma once
// Runs the real program headless, one frame at a time, for tests and tools.
//
//   ASSERT_TRUE(startHeadlessScenario(setup, seed, {"3"}));   // argv = {"tivorra", "3"}
//   stepFrame(keysHeld({ScanMinus}));                         // one frame of the real loop
//   FrameImage frame = lastFrame();
//   endScenario();
//
// Every scenario starts from zeroed program state, so one process can run many.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "platform/display.h"
#include "platform/input.h"

// The headless clock of every scenario: it starts here and advances by this
// much with every presented frame, so the status texts are reproducible.
constexpr std::int32_t ScenarioClockStartMs = 1000000;
constexpr std::int32_t ScenarioMsPerFrame = 16;

// Collects a copy of every frame presented while it is attached.
struct FrameRecorder {
    std::vector<FrameImage> frames;
};

// Zeroes the program state, selects the headless backend with `setup`, seeds
// the random source, attaches `recorder` (if any, before the first present)
// and runs the real start-up with argv = {"tivorra", args...}. Returns
// startUp's result: 0, or 1 when a platform service failed.
std::int32_t startUpHeadless(const HeadlessSetup& setup, std::uint64_t seed, const std::vector<std::string>& args = {},
                             FrameRecorder* recorder = nullptr);

// startUpHeadless(...) == 0.
bool startHeadlessScenario(const HeadlessSetup& setup, std::uint64_t seed, const std::vector<std::string>& args = {},
                           FrameRecorder* recorder = nullptr);

// The same start-up on the desktop backend (a real display, such as Xvfb):
// input then comes from that display, so a test sets viewState, the mouse
// position or the selection itself between frames (runFrame). Returns startUp's result.
std::int32_t startUpOnDesktop(std::uint64_t seed, const std::vector<std::string>& args = {});

// Only the headless screen, without start-up: backend selected, screen
// service, window and screen opened at width x height, viewState's screen size
// set. For drawing tests that need no world. False when the screen would not open.
bool openHeadlessScreen(std::int32_t width, std::int32_t height);

// A headless machine with a desktop of width x height (32 bits, 60 Hz).
HeadlessSetup headlessDesktop(std::int32_t width, std::int32_t height);

// Scripts `input` for the next snapshot, then runs one frame of the loop.
// Keys and the button persist in the platform until scripted again.
FrameOutcome stepFrame(const ScriptedInput& input);

// Runs `count` frames with the same input and stops at the first that ends the
// program; returns the outcome of the last frame run.
FrameOutcome stepFrames(std::int32_t count, const ScriptedInput& input);

// Input with exactly these scan codes down, the button up and no motion.
ScriptedInput keysHeld(std::initializer_list<std::int32_t> scanCodes);

// The frame presented last (empty image when none was presented).
FrameImage lastFrame();

// Attaches or (with null) detaches a recorder.
void recordFrames(FrameRecorder* recorder);

// Detaches any recorder and zeroes the program state again (platform released).
void endScenario();
