// Runs the real start-up and frame loop headless and writes the last frame as a PNG.
//
//   snapshot FRAMES OUTPUT.png [PLANETS [SEED [WIDTH [HEIGHT]]]] [--hold KEY]... [--move DX DY] [--click]
//
// PLANETS is passed to the program as its argument ("-" for none, the default),
// SEED seeds the random source (default 1), the screen is WIDTH x HEIGHT
// (default 1920 x 1080). --hold keeps a key down in every frame (minus, equals,
// o, escape or a scan code), --move moves the mouse in the first frame, --click
// holds the left button in the first frame and releases it in the second.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/display.h"
#include "platform/input.h"
#include "tests/support/scenario.h"

namespace {

constexpr std::int32_t ExitUsage = 2;
constexpr std::int32_t ExitStartUpFailed = 1;
constexpr std::int32_t ExitWriteFailed = 3;

struct Options {
    std::int64_t frames = 0;
    std::string outputPath;
    std::vector<std::string> programArgs;
    std::uint64_t seed = 1;
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    ScriptedInput held;  // keys down in every frame
    std::int32_t moveX = 0;
    std::int32_t moveY = 0;
    bool click = false;
};

bool readInteger(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

bool readScanCode(const char* name, std::int32_t& scanCode)
{
    struct NamedKey {
        const char* name;
        std::int32_t scanCode;
    };
    constexpr NamedKey keys[] = {{"minus", ScanMinus}, {"equals", ScanEquals}, {"o", ScanO}, {"escape", ScanEscape}};
    for (const NamedKey& key : keys) {
        if (std::strcmp(name, key.name) == 0) {
            scanCode = key.scanCode;
            return true;
        }
    }
    long long code = 0;
    if (!readInteger(name, 0, ScanCodeCount - 1, code)) return false;
    scanCode = static_cast<std::int32_t>(code);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long long dx = 0;
        long long dy = 0;
        std::int32_t scanCode = 0;
        if (arg == "--hold" && i + 1 < argc && readScanCode(argv[i + 1], scanCode)) {
            options.held.keys[static_cast<std::size_t>(scanCode)] = true;
            ++i;
        } else if (arg == "--move" && i + 2 < argc && readInteger(argv[i + 1], -100000, 100000, dx) &&
                   readInteger(argv[i + 2], -100000, 100000, dy)) {
            options.moveX = static_cast<std::int32_t>(dx);
            options.moveY = static_cast<std::int32_t>(dy);
            i += 2;
        } else if (arg == "--click") {
            options.click = true;
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() < 2 || positional.size() > 6) return false;

    long long value = 0;
    if (!readInteger(positional[0], 0, 1000000, value)) return false;
    options.frames = value;
    options.outputPath = positional[1];
    if (positional.size() > 2 && std::strcmp(positional[2], "-") != 0) options.programArgs.push_back(positional[2]);
    if (positional.size() > 3) {
        if (!readInteger(positional[3], 0, INT64_MAX, value)) return false;
        options.seed = static_cast<std::uint64_t>(value);
    }
    if (positional.size() > 4) {
        if (!readInteger(positional[4], 1, 16384, value)) return false;
        options.width = static_cast<std::int32_t>(value);
    }
    if (positional.size() > 5) {
        if (!readInteger(positional[5], 1, 16384, value)) return false;
        options.height = static_cast<std::int32_t>(value);
    }
    return true;
}

// The input of frame `index` (0-based): held keys always, the move and the
// button press in the first frame, the release in the second.
ScriptedInput inputForFrame(const Options& options, std::int64_t index)
{
    ScriptedInput input = options.held;
    if (index == 0) {
        input.moveX = options.moveX;
        input.moveY = options.moveY;
        input.leftButton = options.click;
    }
    return input;
}

bool writePng(const FrameImage& frame, const std::string& path)
{
    std::vector<unsigned char> rgb;
    rgb.reserve(frame.pixels.size() * 3);
    for (const Color pixel : frame.pixels) {
        rgb.push_back(static_cast<unsigned char>(redOf(pixel)));
        rgb.push_back(static_cast<unsigned char>(greenOf(pixel)));
        rgb.push_back(static_cast<unsigned char>(blueOf(pixel)));
    }
    return stbi_write_png(path.c_str(), frame.width, frame.height, 3, rgb.data(), frame.width * 3) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s FRAMES OUTPUT.png [PLANETS|- [SEED [WIDTH [HEIGHT]]]] [--hold KEY]... "
                     "[--move DX DY] [--click]\n",
                     argv[0]);
        return ExitUsage;
    }

    if (!startHeadlessScenario(headlessDesktop(options.width, options.height), options.seed, options.programArgs)) {
        std::fprintf(stderr, "snapshot: start-up failed\n");
        return ExitStartUpFailed;
    }
    std::int64_t framesRun = 0;
    for (; framesRun < options.frames; ++framesRun) {
        if (stepFrame(inputForFrame(options, framesRun)).ended) {
            ++framesRun;
            break;
        }
    }

    const FrameImage frame = lastFrame();
    const bool written = frame.width > 0 && writePng(frame, options.outputPath);
    endScenario();
    if (!written) {
        std::fprintf(stderr, "snapshot: could not write %s\n", options.outputPath.c_str());
        return ExitWriteFailed;
    }
    std::printf("%s: %d x %d after %lld frame(s)\n", options.outputPath.c_str(), frame.width, frame.height,
                static_cast<long long>(framesRun));
    return 0;
}
