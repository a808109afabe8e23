// Placeholder so the tree links; replaced by the real implementation.
#include "app/frame_loop.h"
#include "app/startup.h"

FrameOutcome runFrame() { return {true, 0}; }
void runFrameLoop() { endProgram(0); }
bool checkCloseRequest() { return false; }
