// Looks at screenshots of the running program for the end-to-end scripts.
// Usage: probe CHECK FILE [FILE2] [ARGS...]; prints what it measured and
// exits 0 when the check holds, 1 when it does not, 2 on bad usage.
//
//   cross FILE X Y           the cursor's white 11-pixel row and column centred at (X, Y)
//   sun FILE [RADIUS]        yellow or blue sun texture around the screen centre (out to RADIUS, 60)
//   stars FILE MIN           at least MIN grey star pixels well away from the sun
//   moving FILE_A FILE_B     coloured pixels that moved away from the sun (planets)
//   rings FILE_A FILE_B      pixels new in B lie along a circle around the centre
//   panel-shown FILE         the info panel's grey box and white text at the bottom-left
//   panel-hidden FILE        no panel box at the bottom-left
//   empty FILE X Y HALF      nothing but faint background in the square around (X, Y)
//   haze FILE                the background is faintly grey, not black, with stars
//   status-shown FILE        white status text in the top-left corner
//   status-hidden FILE       no status text there
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    int maxChannel() const { return std::max({r, g, b}); }
    int minChannel() const { return std::min({r, g, b}); }
    bool grey(int tolerance) const { return maxChannel() - minChannel() <= tolerance; }
};

struct Shot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
    Rgb at(int x, int y) const
    {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return {bytes[i], bytes[i + 1], bytes[i + 2]};
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

bool load(const char* path, Shot& shot)
{
    int channels = 0;
    unsigned char* data = stbi_load(path, &shot.width, &shot.height, &channels, 3);
    if (data == nullptr) {
        std::printf("cannot read %s\n", path);
        return false;
    }
    shot.bytes.assign(data, data + static_cast<std::size_t>(shot.width) * shot.height * 3);
    stbi_image_free(data);
    return true;
}

double distanceFromCentre(const Shot& shot, int x, int y)
{
    const double dx = x - shot.width / 2;
    const double dy = y - shot.height / 2;
    return std::sqrt(dx * dx + dy * dy);
}

int median(std::vector<int> values)
{
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Status lines occupy the top-left corner; keep them out of scene checks.
bool inStatusArea(int x, int y) { return x < 420 && y < 70; }

constexpr int CrossArm = 5;
constexpr int WhiteLevel = 250;

int checkCross(const Shot& shot, int cx, int cy)
{
    int white = 0;
    for (int d = -CrossArm; d <= CrossArm; ++d) {
        for (const auto& [x, y] : {std::pair{cx + d, cy}, std::pair{cx, cy + d}}) {
            if (shot.inside(x, y) && shot.at(x, y).minChannel() >= WhiteLevel) ++white;
        }
    }
    const int expected = 2 * (2 * CrossArm + 1);  // the centre is counted twice
    std::printf("cross at (%d, %d): %d of %d arm pixels white\n", cx, cy, white, expected);
    return white == expected ? 0 : 1;
}

constexpr int SunSampleRadius = 60;  // inside the smallest sun at scale 1

int checkSun(const Shot& shot, int radius)
{
    int yellow = 0;
    int blue = 0;
    int samples = 0;
    const int cx = shot.width / 2;
    const int cy = shot.height / 2;
    for (int y = cy - radius; y <= cy + radius; ++y) {
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const double d = distanceFromCentre(shot, x, y);
            if (d < radius / 4 || d > radius || std::abs(x - cx) <= CrossArm + 1 || std::abs(y - cy) <= CrossArm + 1)
                continue;
            const Rgb p = shot.at(x, y);
            ++samples;
            if (p.r >= 180 && p.b <= 80) ++yellow;
            if (p.b >= 180 && p.r <= 80) ++blue;
        }
    }
    const Rgb centre = shot.at(cx + 20, cy + 20);
    std::printf("sun: %d yellow and %d blue of %d pixels around the centre; (%d, %d) is %d %d %d\n", yellow, blue,
                samples, cx + 20, cy + 20, centre.r, centre.g, centre.b);
    return (yellow * 10 >= samples * 8 || blue * 10 >= samples * 8) ? 0 : 1;
}

// Stars are grey and bright; the haze is faint, planets, the sun and its glow coloured.
int checkStars(const Shot& shot, int minimum)
{
    const double clearance = 0.3 * shot.height;  // the sun and the brightest of its glow
    int stars = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const Rgb p = shot.at(x, y);
            if (distanceFromCentre(shot, x, y) > clearance && p.grey(6) && p.maxChannel() >= 50) ++stars;
        }
    std::printf("stars: %d grey star pixels more than %.0f pixels from the centre\n", stars, clearance);
    return stars >= minimum ? 0 : 1;
}

constexpr double SunClearance = 200.0;  // beyond any sun sprite's corner at scale 1

int checkMoving(const Shot& a, const Shot& b)
{
    int moved = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (inStatusArea(x, y) || distanceFromCentre(a, x, y) < SunClearance) continue;
            const Rgb p = a.at(x, y);
            const Rgb q = b.at(x, y);
            const bool coloured = !p.grey(40) || !q.grey(40);
            const int change = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            if (coloured && change >= 30) ++moved;
        }
    }
    std::printf("moving: %d coloured pixels changed more than %.0f pixels from the centre\n", moved, SunClearance);
    return moved >= 30 ? 0 : 1;
}

int checkRings(const Shot& a, const Shot& b)
{
    const int maxRadius = static_cast<int>(std::hypot(a.width, a.height)) + 2;
    std::vector<int> onScreen(maxRadius + 2, 0);
    std::vector<int> brighter(maxRadius + 2, 0);
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const int r = static_cast<int>(std::lround(distanceFromCentre(a, x, y)));
            ++onScreen[r];
            const Rgb p = a.at(x, y);
            const Rgb q = b.at(x, y);
            if (q.r - p.r >= 12 || q.g - p.g >= 12 || q.b - p.b >= 12) ++brighter[r];
        }
    }
    int bestRadius = 0;
    double bestShare = 0.0;
    for (int r = 160; r <= maxRadius; ++r) {
        if (onScreen[r] < 200) continue;
        const double share = double(brighter[r - 1] + brighter[r] + brighter[r + 1]) / onScreen[r];
        if (share > bestShare) {
            bestShare = share;
            bestRadius = r;
        }
    }
    std::printf("rings: best circle radius %d with %.0f%% of its pixels newly lit\n", bestRadius, bestShare * 100.0);
    return bestShare >= 0.4 ? 0 : 1;
}

// The panel row between the kind and radius lines carries no text.
struct PanelSample {
    int boxLevel = 0;   // median brightness inside the box's empty row
    bool boxGrey = false;
    int whiteText = 0;  // near-white pixels where the texts go
};

PanelSample samplePanel(const Shot& shot)
{
    PanelSample sample;
    std::vector<int> levels;
    int coloured = 0;
    for (int y = shot.height - 58; y <= shot.height - 43; ++y) {
        for (int x = 110; x <= 190; ++x) {
            const Rgb p = shot.at(x, y);
            levels.push_back(p.maxChannel());
            if (!p.grey(8)) ++coloured;
        }
    }
    sample.boxLevel = median(levels);
    sample.boxGrey = coloured * 10 < static_cast<int>(levels.size());
    for (int y = shot.height - 100; y < shot.height; ++y)
        for (int x = 106; x < 420; ++x)
            if (shot.at(x, y).minChannel() >= 200) ++sample.whiteText;
    std::printf("panel: box row level %d (%s), %d white text pixels\n", sample.boxLevel,
                sample.boxGrey ? "grey" : "coloured", sample.whiteText);
    return sample;
}

int checkPanelShown(const Shot& shot)
{
    const PanelSample s = samplePanel(shot);
    // 0x333333 under the faint haze.
    return (s.boxGrey && s.boxLevel >= 40 && s.boxLevel <= 90 && s.whiteText >= 15) ? 0 : 1;
}

int checkPanelHidden(const Shot& shot)
{
    const PanelSample s = samplePanel(shot);
    return (s.boxLevel < 35 && s.whiteText < 15) ? 0 : 1;
}

int checkEmpty(const Shot& shot, int cx, int cy, int half)
{
    int busy = 0;
    for (int y = cy - half; y <= cy + half; ++y) {
        for (int x = cx - half; x <= cx + half; ++x) {
            if (!shot.inside(x, y)) continue;
            const Rgb p = shot.at(x, y);
            if (!p.grey(12) || p.maxChannel() >= 100) ++busy;
        }
    }
    std::printf("empty around (%d, %d): %d busy pixels\n", cx, cy, busy);
    return busy <= 3 ? 0 : 1;  // a star or two may sparkle there
}

int checkHaze(const Shot& shot)
{
    std::vector<int> levels;
    int faintGrey = 0;
    int stars = 0;
    int samples = 0;
    for (int y = 80; y < shot.height - 110; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            // Outside the glow's square, which is as wide as the screen is high.
            if (std::abs(x - shot.width / 2) < shot.height / 2 + 20) continue;
            const Rgb p = shot.at(x, y);
            ++samples;
            levels.push_back(p.maxChannel());
            if (p.grey(4) && p.maxChannel() >= 1 && p.maxChannel() <= 40) ++faintGrey;
            if (p.grey(6) && p.maxChannel() >= 50) ++stars;
        }
    }
    const int level = median(levels);
    std::printf("haze: median level %d, %d of %d pixels faint grey, %d star pixels\n", level, faintGrey, samples, stars);
    return (samples > 0 && faintGrey * 10 >= samples * 6 && level >= 1 && level <= 40 && stars >= 10) ? 0 : 1;
}

// White pixels where the three status lines stand (left 4, rows 0, 20 and 40).
int statusTextPixels(const Shot& shot)
{
    int white = 0;
    for (int y = 0; y < std::min(shot.height, 60); ++y)
        for (int x = 0; x < std::min(shot.width, 300); ++x)
            if (shot.at(x, y).minChannel() >= 200) ++white;
    std::printf("status: %d white pixels in the top-left corner\n", white);
    return white;
}

// A few stars may stand in the corner; the three lines of text have hundreds.
constexpr int StatusTextMinPixels = 100;
constexpr int StarPixelsAllowed = 30;

int checkStatusShown(const Shot& shot) { return statusTextPixels(shot) >= StatusTextMinPixels ? 0 : 1; }
int checkStatusHidden(const Shot& shot) { return statusTextPixels(shot) <= StarPixelsAllowed ? 0 : 1; }

int usage()
{
    std::printf("usage: probe cross|sun|stars|moving|rings|panel-shown|panel-hidden|empty|haze|status-shown|status-hidden "
                "FILE [FILE2] [ARGS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return usage();
    const std::string check = argv[1];
    Shot shot;
    if (!load(argv[2], shot)) return 2;

    const bool twoShots = check == "moving" || check == "rings";
    Shot second;
    if (twoShots) {
        if (argc < 4 || !load(argv[3], second)) return usage();
        if (second.width != shot.width || second.height != shot.height) return usage();
    }

    if (check == "cross" && argc == 5) return checkCross(shot, std::atoi(argv[3]), std::atoi(argv[4]));
    if (check == "sun") return checkSun(shot, argc >= 4 ? std::atoi(argv[3]) : SunSampleRadius);
    if (check == "stars" && argc == 4) return checkStars(shot, std::atoi(argv[3]));
    if (check == "moving") return checkMoving(shot, second);
    if (check == "rings") return checkRings(shot, second);
    if (check == "panel-shown") return checkPanelShown(shot);
    if (check == "panel-hidden") return checkPanelHidden(shot);
    if (check == "empty" && argc == 6)
        return checkEmpty(shot, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (check == "haze") return checkHaze(shot);
    if (check == "status-shown") return checkStatusShown(shot);
    if (check == "status-hidden") return checkStatusHidden(shot);
    return usage();
}
