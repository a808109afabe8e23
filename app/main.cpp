#include "app/frame_loop.h"
#include "app/startup.h"

int main(int argc, char** argv)
{
    if (startUp(argc, argv) != 0) endProgram(1);
    runFrameLoop();
}
