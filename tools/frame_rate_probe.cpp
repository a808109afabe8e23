// Measures the frame rate of the real desktop screen with a given cap.
//
//   frame_rate_probe [cap-fps [seconds]]     e.g. frame_rate_probe 60 5
//
// Opens the desktop window like the program does, draws a small scene (stars,
// a box, a text, a turning sprite and one stretched on corners) every frame,
// and prints the renderer SDL chose and the frames per second it reached.
// Exit code 1 when there is no desktop to open.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/drawing.h"
#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/sprites.h"
#include "platform/text.h"

namespace {

constexpr std::int32_t DefaultSeconds = 5;
constexpr SpriteSlot BallSprite = 1;
constexpr std::int32_t BallSide = 128;
constexpr std::int32_t StarCount = 385;
constexpr std::int32_t ProbeFont = 0;
constexpr std::int32_t ProbeFontPoints = 12;
constexpr double BallTurnDegrees = 1.5;

struct Star {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Built once before timing starts and only read by the frames; when fontLoaded is false the frames
// leave out the text and draw everything else.
struct ProbeScene {
    std::vector<Star> stars;
    bool fontLoaded = false;
};

// The circle of radius 63 around (64, 64) stays inside the 128-pixel square. The box sits off
// centre at (32, 32), so the sprite looks different at each angle and its turning can be seen.
void paintBall()
{
    // Leaving here skips endDrawing, which is reached only after a begin that succeeded.
    if (!createSprite(BallSprite, BallSide, BallSide) || !beginDrawingOnSprite(BallSprite)) return;
    setDrawMode(DrawAllChannels);
    setFrontColor(composeColor(40, 120, 255, 255));
    drawCircle(BallSide / 2, BallSide / 2, BallSide / 2 - 1);
    setFrontColor(composeColor(255, 200, 40, 255));
    drawBox(BallSide / 4, BallSide / 4, BallSide / 8, BallSide / 8);
    endDrawing();
}

ProbeScene buildScene(const DesktopMode& mode)
{
    ProbeScene scene;
    // Multiplying by large primes and taking the remainder scatters the stars yet gives the same
    // sky in every run on the same desktop size. At 1920 x 1080, star 1 lands on (239, 1049). The
    // largest product, 384 * 104729, still fits in 32 bits.
    for (std::int32_t i = 0; i < StarCount; ++i)
        scene.stars.push_back({(i * 7919) % mode.width, (i * 104729) % mode.height});
    scene.fontLoaded = loadFont(ProbeFont, "Arial", ProbeFontPoints, true);
    paintBall();
    setSpriteFiltering(true);
    return scene;
}

// Plots, box and text go between begin and end; the sprites follow after endDrawing and the
// present comes last. If the begin fails, the sprites are still shown and the frame still
// presented.
void drawFrame(const ProbeScene& scene, const DesktopMode& mode, std::int64_t frame, const std::string& status)
{
    clearScreen(0);
    if (beginDrawingOnScreen()) {
        setFrontColor(OpaqueWhite);
        for (const Star& star : scene.stars) plot(star.x, star.y);
        setFrontColor(composeColor(0x33, 0x33, 0x33, 255));
        drawBox(0, mode.height - 100, 300, 100);
        if (scene.fontLoaded) {
            setFrontColor(OpaqueWhite);
            setDrawMode(DrawTransparentText);
            setDrawingFont(ProbeFont);
            drawText(4, 0, status);
        }
        endDrawing();
    }
    // The ball moves one pixel a frame and starts over before its right edge leaves the screen: at
    // width 1920 x runs from 0 to 1791.
    const auto x = static_cast<std::int32_t>(frame % (mode.width - BallSide));
    rotateSprite(BallSprite, BallTurnDegrees);
    displaySprite(BallSprite, x, mode.height / 2 - BallSide);
    // The fractions put the corners between whole pixels, at (960.5, 540.25) on a 1920 x 1080
    // desktop.
    const float left = static_cast<float>(mode.width / 2) + 0.5f;
    const float top = static_cast<float>(mode.height / 2) + 0.25f;
    const float side = static_cast<float>(2 * BallSide);
    const Corner corners[4] = {{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
    displaySpriteOnCorners(BallSprite, corners);
    presentScreen();
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, the same cap as when the argument is left out.
    const std::int32_t cap = argc > 1 ? std::atoi(argv[1]) : 0;
    const std::int32_t seconds = argc > 2 ? std::atoi(argv[2]) : DefaultSeconds;

    DesktopMode mode;
    if (!queryDesktop(mode) || !initKeyboard() || !initScreenService() || !initMouse()) {
        std::fprintf(stderr, "no desktop to open\n");
        releasePlatform();
        return 1;
    }
    if (!openWindow("frame rate probe", mode.width, mode.height) || !openScreen(mode.width, mode.height)) {
        std::fprintf(stderr, "window or screen would not open\n");
        releasePlatform();
        return 1;
    }
    setFrameRateCap(cap);
    // Built before the clock starts, so loading the font and painting the sprite do not count in
    // the rate.
    const ProbeScene scene = buildScene(mode);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::duration length = std::chrono::seconds(seconds);
    std::int64_t frames = 0;
    std::string status = "probe";
    std::vector<double> frameMs;
    Clock::time_point previous = start;
    // The time is checked only between frames, so the last one can end past the limit; the rate
    // therefore uses the time measured after the loop.
    while (Clock::now() - start < length) {
        readKeyboard();
        examineMouse();
        // Leaves before drawing, so the abandoned pass is not counted, and the results so far are
        // still printed.
        if (keyHeld(ScanEscape) || takeWindowEvent() == WindowEvent::CloseRequest) break;
        drawFrame(scene, mode, frames, status);
        // Taken after the present, so each interval spans a whole pass of the loop, input and any
        // waiting included.
        const Clock::time_point presented = Clock::now();
        frameMs.push_back(std::chrono::duration<double, std::milli>(presented - previous).count());
        previous = presented;
        ++frames;
        status = "frames: " + formatInteger(frames);
    }
    const double elapsedSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("renderer: %s\n", rendererName());
    std::printf("desktop: %dx%d@%d@%d\n", mode.width, mode.height, mode.depth, mode.refreshRate);
    std::printf("cap: %d fps\n", cap);
    std::printf("frames: %lld in %.2f s = %.1f fps\n", static_cast<long long>(frames), elapsedSeconds,
                static_cast<double>(frames) / elapsedSeconds);
    // With no frame drawn, as when seconds is 0, front and back would have no element to read.
    if (!frameMs.empty()) {
        std::sort(frameMs.begin(), frameMs.end());
        // For an even count this is the upper of the two middle values: of 300 frames, the 151st
        // shortest.
        std::printf("frame ms: min %.1f, median %.1f, max %.1f\n", frameMs.front(), frameMs[frameMs.size() / 2],
                    frameMs.back());
    }
    releasePlatform();
    return 0;
}
