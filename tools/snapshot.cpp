// Runs the real start-up and frame loop headless and writes the last frame as a PNG.
//
//   snapshot FRAMES OUTPUT.png [PLANETS [SEED [WIDTH [HEIGHT]]]] [--hold KEY]... [--tap KEY]...
//            [--press KEY FIRST LAST]... [--move DX DY] [--click] [--wheel NOTCHES]
//            [--series PREFIX FIRST EVERY]
//   snapshot --sprite sun|PLANET SIDE OUTPUT.png [SEED]
//
// PLANETS is passed to the program as its argument ("-" for none, the default),
// SEED seeds the random source (default 1), the screen is WIDTH x HEIGHT
// (default 1920 x 1080). --hold keeps a key down in every frame (minus, equals,
// o, escape or a scan code), --tap holds it in the first frame only, --press
// from frame FIRST to frame LAST (counted from 0); --move moves the mouse and
// --wheel turns the wheel in the first frame, --click holds the left button in
// the first frame and releases it in the second. --series also writes every
// EVERY-th frame from frame FIRST on (FIRST, FIRST + EVERY ...) as
// PREFIX0000.png, PREFIX0001.png ...
//
// The clock reads as on a 60 Hz desktop, 1000 / 60 ms further at every frame,
// so the status line counts 60 frames a second from the 62nd frame on.
//
// --sprite writes one sprite of the world start-up made (the sun, or the planet
// of index PLANET) as it was generated, SIDE x SIDE pixels with its alpha, on
// transparency: the program's own picture for its icons.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/color.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/sprites.h"
#include "tests/support/scenario.h"
#include "world/world.h"

namespace {

constexpr std::int32_t ExitUsage = 2;
constexpr std::int32_t ExitStartUpFailed = 1;
constexpr std::int32_t ExitWriteFailed = 3;

constexpr std::int64_t FramesPerSecond = 60;
constexpr std::int64_t MsPerSecond = 1000;
constexpr std::int64_t LastFrame = INT64_MAX;

// A key held from frame `first` to frame `last`, both included.
struct KeyPress {
    std::int32_t scanCode = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

struct Options {
    std::int64_t frames = 0;
    std::string outputPath;
    std::vector<std::string> programArgs;
    std::uint64_t seed = 1;
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::vector<KeyPress> presses;
    std::int32_t moveX = 0;
    std::int32_t moveY = 0;
    double wheelNotches = 0.0;
    bool click = false;
    std::string seriesPrefix;  // empty: no series
    std::int64_t seriesFirst = 0;
    std::int64_t seriesEvery = 0;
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
        long long first = 0;
        long long last = 0;
        std::int32_t scanCode = 0;
        if (arg == "--hold" && i + 1 < argc && readScanCode(argv[i + 1], scanCode)) {
            options.presses.push_back({scanCode, 0, LastFrame});
            ++i;
        } else if (arg == "--tap" && i + 1 < argc && readScanCode(argv[i + 1], scanCode)) {
            options.presses.push_back({scanCode, 0, 0});
            ++i;
        } else if (arg == "--press" && i + 3 < argc && readScanCode(argv[i + 1], scanCode) &&
                   readInteger(argv[i + 2], 0, 1000000, first) && readInteger(argv[i + 3], first, 1000000, last)) {
            options.presses.push_back({scanCode, first, last});
            i += 3;
        } else if (arg == "--wheel" && i + 1 < argc && readInteger(argv[i + 1], -100000, 100000, dx)) {
            options.wheelNotches = static_cast<double>(dx);
            ++i;
        } else if (arg == "--series" && i + 3 < argc && readInteger(argv[i + 2], 0, 1000000, first) &&
                   readInteger(argv[i + 3], 1, 1000000, last)) {
            options.seriesPrefix = argv[i + 1];
            options.seriesFirst = first;
            options.seriesEvery = last;
            i += 3;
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

// The input of frame `index` (0-based): the keys pressed in it, and the move,
// the wheel and the button press in the first frame (the button is released in
// the second).
ScriptedInput inputForFrame(const Options& options, std::int64_t index)
{
    ScriptedInput input;
    for (const KeyPress& press : options.presses)
        if (index >= press.first && index <= press.last) input.keys[static_cast<std::size_t>(press.scanCode)] = true;
    if (index == 0) {
        input.moveX = options.moveX;
        input.moveY = options.moveY;
        input.wheel = options.wheelNotches;
        input.leftButton = options.click;
    }
    return input;
}

// PREFIX + the number with four digits + ".png".
std::string seriesPath(const std::string& prefix, std::int64_t number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(number));
    return prefix + digits + ".png";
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

struct SpriteOptions {
    SpriteSlot slot = SunSprite;
    std::int32_t side = 0;
    std::string outputPath;
    std::uint64_t seed = 1;
};

// A small desktop: the sprites do not depend on its size, start-up is quicker.
constexpr std::int32_t SpriteDesktopWidth = 640;
constexpr std::int32_t SpriteDesktopHeight = 480;
constexpr std::int32_t MaxSpriteSide = 4096;

bool parseSpriteOptions(int argc, char** argv, SpriteOptions& options)
{
    if (argc < 5 || argc > 6) return false;
    long long value = 0;
    if (std::strcmp(argv[2], "sun") == 0)
        options.slot = SunSprite;
    else if (readInteger(argv[2], 0, MaxPlanets - 1, value))
        options.slot = static_cast<SpriteSlot>(value);
    else
        return false;
    if (!readInteger(argv[3], 1, MaxSpriteSide, value)) return false;
    options.side = static_cast<std::int32_t>(value);
    options.outputPath = argv[4];
    if (argc == 6) {
        if (!readInteger(argv[5], 0, INT64_MAX, value)) return false;
        options.seed = static_cast<std::uint64_t>(value);
    }
    return true;
}

// The source pixels a destination pixel averages along one axis, with their
// shares: a box one destination pixel wide (at least one source pixel), so
// shrinking averages every covered pixel and growing interpolates linearly.
struct Span {
    std::int32_t first = 0;
    std::vector<double> weights;
};

std::vector<Span> boxSpans(std::int32_t sourceSide, std::int32_t destinationSide)
{
    const double scale = static_cast<double>(sourceSide) / destinationSide;
    const double width = scale > 1.0 ? scale : 1.0;
    std::vector<Span> spans(static_cast<std::size_t>(destinationSide));
    for (std::int32_t d = 0; d < destinationSide; ++d) {
        const double centre = (d + 0.5) * scale;
        const double low = std::max(0.0, centre - width / 2);
        const double high = std::min(static_cast<double>(sourceSide), centre + width / 2);
        Span& span = spans[static_cast<std::size_t>(d)];
        span.first = static_cast<std::int32_t>(low);
        for (std::int32_t i = span.first; i < high; ++i)
            span.weights.push_back(std::min(high, i + 1.0) - std::max(low, static_cast<double>(i)));
    }
    return spans;
}

std::uint8_t channelByte(double value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0)); }

// RGBA bytes of `image` resampled to side x side; colours are averaged weighted
// by alpha, so transparent black around a disc does not darken its rim.
std::vector<std::uint8_t> resampledRgba(const SpriteImage& image, std::int32_t side)
{
    const std::vector<Span> columns = boxSpans(image.width, side);
    const std::vector<Span> rows = boxSpans(image.height, side);
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(side) * side * 4);
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0, area = 0.0;
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const double weight = row.weights[j] * column.weights[i];
                    const Color pixel = image.at(column.first + static_cast<std::int32_t>(i),
                                                 row.first + static_cast<std::int32_t>(j));
                    const double coverage = weight * alphaOf(pixel);
                    red += coverage * redOf(pixel);
                    green += coverage * greenOf(pixel);
                    blue += coverage * blueOf(pixel);
                    alpha += coverage;
                    area += weight;
                }
            }
            const double colourScale = alpha > 0.0 ? 1.0 / alpha : 0.0;
            rgba.push_back(channelByte(red * colourScale));
            rgba.push_back(channelByte(green * colourScale));
            rgba.push_back(channelByte(blue * colourScale));
            rgba.push_back(channelByte(area > 0.0 ? alpha / area : 0.0));
        }
    }
    return rgba;
}

int writeSprite(const SpriteOptions& options)
{
    if (!startHeadlessScenario(headlessDesktop(SpriteDesktopWidth, SpriteDesktopHeight), options.seed)) {
        std::fprintf(stderr, "snapshot: start-up failed\n");
        return ExitStartUpFailed;
    }
    const SpriteImage* image = spriteImage(options.slot);
    bool written = false;
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    if (image != nullptr && image->width > 0 && image->height > 0) {
        sourceWidth = image->width;
        sourceHeight = image->height;
        const std::vector<std::uint8_t> rgba = resampledRgba(*image, options.side);
        written = stbi_write_png(options.outputPath.c_str(), options.side, options.side, 4, rgba.data(),
                                 options.side * 4) != 0;
    }
    endScenario();
    if (!written) {
        std::fprintf(stderr, "snapshot: could not write %s\n", options.outputPath.c_str());
        return ExitWriteFailed;
    }
    std::printf("%s: %d x %d from a %d x %d sprite\n", options.outputPath.c_str(), options.side, options.side,
                sourceWidth, sourceHeight);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--sprite") == 0) {
        SpriteOptions sprite;
        if (!parseSpriteOptions(argc, argv, sprite)) {
            std::fprintf(stderr, "usage: %s --sprite sun|PLANET SIDE OUTPUT.png [SEED]\n", argv[0]);
            return ExitUsage;
        }
        return writeSprite(sprite);
    }
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s FRAMES OUTPUT.png [PLANETS|- [SEED [WIDTH [HEIGHT]]]] [--hold KEY]... "
                     "[--tap KEY]... [--press KEY FIRST LAST]... [--move DX DY] [--click] [--wheel NOTCHES] "
                     "[--series PREFIX FIRST EVERY]\n",
                     argv[0]);
        return ExitUsage;
    }

    if (!startHeadlessScenario(headlessDesktop(options.width, options.height), options.seed, options.programArgs)) {
        std::fprintf(stderr, "snapshot: start-up failed\n");
        return ExitStartUpFailed;
    }
    const std::int64_t clockAtStartMs = readClockMs();
    std::int64_t framesRun = 0;
    bool seriesWritten = true;
    while (framesRun < options.frames) {
        setScriptedClock(static_cast<std::int32_t>(clockAtStartMs + framesRun * MsPerSecond / FramesPerSecond), 0);
        const bool ended = stepFrame(inputForFrame(options, framesRun)).ended;
        const std::int64_t sinceFirst = framesRun - options.seriesFirst;
        if (!options.seriesPrefix.empty() && sinceFirst >= 0 && sinceFirst % options.seriesEvery == 0)
            seriesWritten = seriesWritten &&
                            writePng(lastFrame(), seriesPath(options.seriesPrefix, sinceFirst / options.seriesEvery));
        ++framesRun;
        if (ended) break;
    }

    const FrameImage frame = lastFrame();
    const bool written = seriesWritten && frame.width > 0 && writePng(frame, options.outputPath);
    endScenario();
    if (!written) {
        std::fprintf(stderr, "snapshot: could not write %s\n", options.outputPath.c_str());
        return ExitWriteFailed;
    }
    std::printf("%s: %d x %d after %lld frame(s)\n", options.outputPath.c_str(), frame.width, frame.height,
                static_cast<long long>(framesRun));
    return 0;
}
