#include "app/frame_loop.h"
#include "app/screensaver.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
    // A host that asks its program to stop while it starts up is obeyed as at any other time.
    if (startUp(argc, argv) != 0) endProgram(hostAskedToStop() ? 0 : 1);
    runFrameLoop();
}
