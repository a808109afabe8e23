#pragma once
// The per-frame sequence and the loop around it.
#include <cstdint>

// Result of one frame: whether the program decided to end, and its exit code.
struct FrameOutcome {
    bool ended = false;
    std::int32_t exitCode = 0;
};

// One full pass of the frame sequence, without ending the process.
FrameOutcome runFrame();

// Runs frames until one ends the program, then calls endProgram. Never returns.
[[noreturn]] void runFrameLoop();

// Takes at most one window event; true when it was a close request.
bool checkCloseRequest();

// Top-left at which a square is displayed centred on the screen at the current
// zoom: `halfSide` is half its side at scale 1 (an integer half).
struct SpritePosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
SpritePosition centredSpritePosition(std::int32_t halfSide);
