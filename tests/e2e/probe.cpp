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
//   planet FILE_A FILE_B MS  the planets seen whole and apart from others in both shots, taken
//                            MS apart, away from the sun; prints "planet X Y HALF RADIANS_PER_SECOND"
//                            (centre in B) for each, slowest first
//   panel-width FILE         prints "panel width W", where the panel's outline ends
//   picture-changed FILE_A FILE_B   the info picture differs in most of its pixels
//   ring FILE_A FILE_B AX AY HALF BX BY CX CY   a white highlight ring around the planet of
//                            half side HALF at (AX, AY) in A, found near (BX, BY) in B, that A
//                            lacks; the cursor's cross at (CX, CY) in B left out
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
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
// The texts' areas: the status in the top-left corner, the panel in the bottom-left.
constexpr int TextAreaWidth = 420;
constexpr int StatusAreaHeight = 70;
constexpr int PanelAreaHeight = 100;

bool inStatusArea(int x, int y) { return x < TextAreaWidth && y < StatusAreaHeight; }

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
    // The box is grey: a coloured box row is a planet passing the corner,
    // and the panel's texts would still show beside it.
    return ((s.boxLevel < 35 || !s.boxGrey) && s.whiteText < 15) ? 0 : 1;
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

// The sun's glow and the haze, as the median colour at each distance from the
// centre: the glow is round, and planets cover too little of any circle to move it.
// Medians from a histogram a distance and channel: the script aims from this
// probe's answer, so it must come quickly.
std::vector<Rgb> radialBackground(const Shot& shot)
{
    const int maxRadius = static_cast<int>(std::hypot(shot.width, shot.height)) + 2;
    std::vector<std::array<int, 3 * 256>> histograms(maxRadius, std::array<int, 3 * 256>{});
    std::vector<int> counts(maxRadius, 0);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int r = static_cast<int>(std::lround(distanceFromCentre(shot, x, y)));
            const Rgb p = shot.at(x, y);
            ++histograms[r][p.r];
            ++histograms[r][256 + p.g];
            ++histograms[r][512 + p.b];
            ++counts[r];
        }
    }
    // The element at counts / 2 in sorted order, as median() takes it.
    auto channelMedian = [](const std::array<int, 3 * 256>& histogram, int channel, int count) {
        int seen = 0;
        for (int level = 0; level < 256; ++level) {
            seen += histogram[channel * 256 + level];
            if (seen > count / 2) return level;
        }
        return 0;
    };
    std::vector<Rgb> background(maxRadius);
    for (int r = 0; r < maxRadius; ++r) {
        if (counts[r] == 0) continue;
        background[r] = {channelMedian(histograms[r], 0, counts[r]), channelMedian(histograms[r], 1, counts[r]),
                         channelMedian(histograms[r], 2, counts[r])};
    }
    return background;
}

// A planet's pixel stands out from the glow and haze at its distance; stars,
// the cursor and sparkles are too small to make a blob.
constexpr int PlanetContrast = 40;
constexpr int MaxPlanetHalf = 100;

// The panel and its picture occupy the bottom-left corner.
bool inPanelArea(const Shot& shot, int x, int y) { return x < TextAreaWidth && y >= shot.height - PanelAreaHeight; }

struct Blob {
    int pixels = 0;
    double centreX = 0.0;
    double centreY = 0.0;
    int left = 0, top = 0, right = 0, bottom = 0;
};

bool onCross(int x, int y, int crossX, int crossY)
{
    const int dx = std::abs(x - crossX);
    const int dy = std::abs(y - crossY);
    return (dx <= 1 && dy <= CrossArm + 1) || (dy <= 1 && dx <= CrossArm + 1);
}

constexpr int NoCross = -1000;

// Connected (8-neighbour) blobs of at least `minPixels` that stand out from the
// background, away from the sun and its glow's bright core, out of the text
// areas and off the cursor's cross at (crossX, crossY); a blob too big for a
// planet among them.
std::vector<Blob> standingOutBlobs(const Shot& shot, int minPixels, int crossX, int crossY)
{
    const std::vector<Rgb> background = radialBackground(shot);
    auto standsOut = [&](int x, int y) {
        const Rgb p = shot.at(x, y);
        const Rgb& b = background[static_cast<std::size_t>(std::lround(distanceFromCentre(shot, x, y)))];
        return std::max({std::abs(p.r - b.r), std::abs(p.g - b.g), std::abs(p.b - b.b)}) >= PlanetContrast;
    };
    std::vector<char> seen(static_cast<std::size_t>(shot.width) * shot.height, 0);
    auto candidate = [&](int x, int y) {
        return shot.inside(x, y) && !seen[static_cast<std::size_t>(y) * shot.width + x] && !inStatusArea(x, y) &&
               !inPanelArea(shot, x, y) && distanceFromCentre(shot, x, y) >= SunClearance &&
               !onCross(x, y, crossX, crossY) && standsOut(x, y);
    };
    std::vector<Blob> blobs;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (!candidate(x, y)) continue;
            Blob blob{0, 0.0, 0.0, x, y, x, y};
            seen[static_cast<std::size_t>(y) * shot.width + x] = 1;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++blob.pixels;
                blob.centreX += px;
                blob.centreY += py;
                blob.left = std::min(blob.left, px);
                blob.right = std::max(blob.right, px);
                blob.top = std::min(blob.top, py);
                blob.bottom = std::max(blob.bottom, py);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!candidate(px + dx, py + dy)) continue;
                        seen[static_cast<std::size_t>(py + dy) * shot.width + px + dx] = 1;
                        stack.push_back({px + dx, py + dy});
                    }
                }
            }
            if (blob.pixels < minPixels) continue;
            blob.centreX /= blob.pixels;
            blob.centreY /= blob.pixels;
            blobs.push_back(blob);
        }
    }
    return blobs;
}

bool planetSized(const Blob& blob)
{
    return blob.right - blob.left <= 2 * MaxPlanetHalf && blob.bottom - blob.top <= 2 * MaxPlanetHalf;
}

// Those of `all` of at least `minPixels` that may be planets.
std::vector<Blob> planetsAmong(const std::vector<Blob>& all, int minPixels)
{
    std::vector<Blob> planets;
    std::copy_if(all.begin(), all.end(), std::back_inserter(planets),
                 [minPixels](const Blob& blob) { return blob.pixels >= minPixels && planetSized(blob); });
    return planets;
}

// The blobs of at least `minPixels` that may be planets.
std::vector<Blob> planetBlobs(const Shot& shot, int minPixels, int crossX = NoCross, int crossY = NoCross)
{
    return planetsAmong(standingOutBlobs(shot, minPixels, crossX, crossY), minPixels);
}

int blobHalf(const Blob& blob) { return std::max(blob.right - blob.left, blob.bottom - blob.top) / 2 + 1; }

// Whether a body measured at half side `measured` may be the one of half side
// `half` seen in another shot, and whether a blob may be.
bool sameHalf(int measured, int half) { return std::abs(measured - half) <= 2 + half / 5; }
bool sameSize(const Blob& blob, int half) { return sameHalf(blobHalf(blob), half); }

// The half side of a disc of the blob's pixels: a thin line joined to a body
// widens its box, hardly its area.
int discHalf(const Blob& blob) { return static_cast<int>(std::lround(std::sqrt(blob.pixels / M_PI))); }

constexpr int MinPlanetPixels = 40;
constexpr int MinNeighbourPixels = 15;    // a smaller blob is a star or a sparkle
constexpr int MinClickableHalf = 10; // a smaller body's ring is a few pixels
constexpr int PlanetEdgeMargin = 40;     // a body cut by the screen's edge has a wrong centre
constexpr int CutMargin = 4;              // pixels between a whole body and where blobs are cut off
constexpr int NeighbourGap = 25;          // pixels between a body to click and any other blob
constexpr double MinDiscFill = 0.75;      // of the disc in the blob's box: a dark part makes holes
constexpr double OrbitRadiusSlack = 5.0;  // pixels: the same orbit in both shots
constexpr double MaxTurnRadians = 1.5;    // between the two shots
constexpr double MinPlanetSpeed = 2.0;    // pixels per second: stars stand still

// Why a blob is not a whole planet standing alone, or null when it is: a
// fragment (part of its disc too dark to stand out, or cut off where blobs
// are not looked for) has a centre and size other than the planet's, and a
// body near another may be mistaken for it, in the click or in a later shot.
const char* notWholeAndAlone(const Shot& shot, const Blob& blob, const std::vector<Blob>& all)
{
    const int width = blob.right - blob.left + 1;
    const int height = blob.bottom - blob.top + 1;
    if (std::abs(width - height) > 2 + std::max(width, height) / 10) return "not round";
    if (blob.pixels < MinDiscFill * M_PI / 4.0 * width * height) return "not a filled disc";
    if (blob.left < PlanetEdgeMargin || blob.top < PlanetEdgeMargin || blob.right >= shot.width - PlanetEdgeMargin ||
        blob.bottom >= shot.height - PlanetEdgeMargin)
        return "at the screen's edge";
    const double half = std::max(width, height) / 2.0;
    if (distanceFromCentre(shot, static_cast<int>(blob.centreX), static_cast<int>(blob.centreY)) - half <
        SunClearance + CutMargin)
        return "at the sun's edge";
    auto boxMeets = [&](int left, int top, int right, int bottom, int gap) {
        return blob.left <= right + gap && left <= blob.right + gap && blob.top <= bottom + gap && top <= blob.bottom + gap;
    };
    if (boxMeets(0, 0, TextAreaWidth - 1, StatusAreaHeight - 1, CutMargin) ||
        boxMeets(0, shot.height - PanelAreaHeight, TextAreaWidth - 1, shot.height - 1, CutMargin))
        return "at a text";
    for (const Blob& other : all) {
        if (other.left == blob.left && other.top == blob.top && other.pixels == blob.pixels) continue;
        if (boxMeets(other.left, other.top, other.right, other.bottom, NeighbourGap)) return "near another blob";
    }
    return nullptr;
}

// A planet seen in both shots: its orbit around the screen centre and how fast it turns.
struct Track {
    double x = 0.0;
    double y = 0.0;
    int half = 0;
    double radiansPerSecond = 0.0;
    double pixelsPerSecond = 0.0;
};

// The bodies in both shots, taken `msBetween` apart, big enough on the screen,
// slowest first: each a blob in B on the orbit (distance from the centre) of a blob in A,
// of much the same size, a little further on (planets turn clockwise). Only a
// whole planet standing alone in both shots is taken.
int checkPlanet(const Shot& a, const Shot& b, int msBetween)
{
    const std::vector<Blob> allBefore = standingOutBlobs(a, MinNeighbourPixels, NoCross, NoCross);
    const std::vector<Blob> allAfter = standingOutBlobs(b, MinNeighbourPixels, NoCross, NoCross);
    const std::vector<Blob> before = planetsAmong(allBefore, MinPlanetPixels);
    const std::vector<Blob> after = planetsAmong(allAfter, MinPlanetPixels);
    const double cx = b.width / 2.0;
    const double cy = b.height / 2.0;
    const double seconds = msBetween / 1000.0;
    std::printf("planets: %zu bodies in the first shot, %zu in the second, %d ms apart\n", before.size(), after.size(),
                msBetween);
    std::vector<Track> tracks;
    for (const Blob& blob : after) {
        const int half = blobHalf(blob);
        std::printf("  body at (%.0f, %.0f), %d pixels, half side %d: ", blob.centreX, blob.centreY, blob.pixels, half);
        if (const char* why = notWholeAndAlone(b, blob, allAfter)) {
            std::printf("%s\n", why);
            continue;
        }
        const double radius = std::hypot(blob.centreX - cx, blob.centreY - cy);
        const double angle = std::atan2(blob.centreY - cy, blob.centreX - cx);
        double turn = MaxTurnRadians;
        const char* earlierWhy = "";
        for (const Blob& earlier : before) {
            if (std::abs(std::hypot(earlier.centreX - cx, earlier.centreY - cy) - radius) > OrbitRadiusSlack) continue;
            if (!sameSize(earlier, half)) continue;
            double step = angle - std::atan2(earlier.centreY - cy, earlier.centreX - cx);
            if (step < 0.0) step += 2.0 * M_PI;
            if (step >= turn) continue;
            const char* why = notWholeAndAlone(a, earlier, allBefore);
            earlierWhy = why != nullptr ? why : "";
            turn = step;
        }
        if (turn >= MaxTurnRadians) {
            std::printf("not in the first shot\n");
            continue;
        }
        if (earlierWhy[0] != '\0') {
            std::printf("in the first shot %s\n", earlierWhy);
            continue;
        }
        const double speed = turn * radius / seconds;
        std::printf("%.1f pixels/s\n", speed);
        if (speed < MinPlanetSpeed || half < MinClickableHalf) continue;
        tracks.push_back({blob.centreX, blob.centreY, half, turn / seconds, speed});
    }
    std::sort(tracks.begin(), tracks.end(),
              [](const Track& p, const Track& q) { return p.pixelsPerSecond < q.pixelsPerSecond; });
    for (const Track& track : tracks)
        std::printf("planet %.1f %.1f %d %.5f\n", track.x, track.y, track.half, track.radiansPerSecond);
    return tracks.empty() ? 1 : 0;
}

// The panel's right edge: on its empty row the grey box ends in the lighter outline.
int checkPanelWidth(const Shot& shot)
{
    const int y = shot.height - 60;
    for (int x = 110; x < shot.width; ++x) {
        const Rgb p = shot.at(x, y);
        if (p.grey(12) && p.maxChannel() >= 100) {
            std::printf("panel width %d\n", x + 1);
            return 0;
        }
    }
    std::printf("panel width: no outline on row %d\n", y);
    return 1;
}

// The info picture (the bottom-left 100 x 100) differs between the shots in most pixels.
int checkPictureChanged(const Shot& a, const Shot& b)
{
    int changed = 0;
    int samples = 0;
    for (int y = a.height - 100; y < a.height; ++y) {
        for (int x = 0; x < 100; ++x) {
            const Rgb p = a.at(x, y);
            const Rgb q = b.at(x, y);
            ++samples;
            if (std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)}) >= 30) ++changed;
        }
    }
    std::printf("info picture: %d of %d pixels changed\n", changed, samples);
    return changed * 3 >= samples ? 0 : 1;
}

// Near-white pixels in the ring where a planet's highlight peaks (0.9 of its
// half side), leaving out the cursor's cross at (crossX, crossY); in total and
// in each quarter around the centre.
constexpr int HighlightWhiteLevel = 190;  // the ring's white, blended over the planet's rim
struct RingWhite {
    int total = 0;
    std::array<int, 4> quarters{};
    int quartersLit() const
    {
        return static_cast<int>(std::count_if(quarters.begin(), quarters.end(), [](int n) { return n > 0; }));
    }
};

RingWhite ringWhitePixels(const Shot& shot, double cx, double cy, int half, int crossX, int crossY)
{
    RingWhite white;
    const int reach = half + 3;
    for (int y = static_cast<int>(cy) - reach; y <= static_cast<int>(cy) + reach; ++y) {
        for (int x = static_cast<int>(cx) - reach; x <= static_cast<int>(cx) + reach; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (!shot.inside(x, y) || d < 0.6 * half || d > half + 2 || onCross(x, y, crossX, crossY)) continue;
            if (shot.at(x, y).minChannel() < HighlightWhiteLevel) continue;
            ++white.total;
            ++white.quarters[(x >= cx ? 1 : 0) + (y >= cy ? 2 : 0)];
        }
    }
    return white;
}

constexpr int MinRingQuarters = 3;  // the cursor's cross may hide what one quarter has

// The planet tracked at (ax, ay) in A, of half side `half`, looked for again in
// B: the body of its size on its orbit nearest to (bx, by), where its motion
// was to take it. It wears a white ring in B, around most of it, that A lacks.
int checkRing(const Shot& a, const Shot& b, double ax, double ay, int half, double bx, double by, int crossX,
              int crossY)
{
    const double cx = b.width / 2.0;
    const double cy = b.height / 2.0;
    const double orbit = std::hypot(ax - cx, ay - cy);
    const double reach = 4.0 * half + 40.0;  // the aim's error, a few frames either way
    const Blob* found = nullptr;
    double foundDistance = reach;
    const std::vector<Blob> blobs = planetBlobs(b, MinPlanetPixels, crossX, crossY);
    for (const Blob& blob : blobs) {
        const double d = std::hypot(blob.centreX - bx, blob.centreY - by);
        if (d >= 3.0 * reach) continue;
        const bool sameOrbit = std::abs(std::hypot(blob.centreX - cx, blob.centreY - cy) - orbit) <= OrbitRadiusSlack;
        // Selected, the planet has its orbit drawn through it, which where it
        // stands out joins the planet's blob: judged by its area too.
        const bool ofItsSize = sameSize(blob, half) || sameHalf(discHalf(blob), half);
        std::printf("  body at (%.0f, %.0f), half side %d (as a disc %d), %.0f pixels from (%.0f, %.0f)%s%s\n",
                    blob.centreX, blob.centreY, blobHalf(blob), discHalf(blob), d, bx, by,
                    sameOrbit ? "" : ", another orbit", ofItsSize ? "" : ", another size");
        if (!sameOrbit || !ofItsSize || d >= foundDistance) continue;
        foundDistance = d;
        found = &blob;
    }
    if (found == nullptr) {
        std::printf("ring: no body of half side %d on the orbit of radius %.0f within %.0f pixels of (%.0f, %.0f)\n",
                    half, orbit, reach, bx, by);
        return 1;
    }
    // Neither shot has the cursor at the planet in A.
    const RingWhite before = ringWhitePixels(a, ax, ay, half, NoCross, NoCross);
    const RingWhite after = ringWhitePixels(b, found->centreX, found->centreY, half, crossX, crossY);
    std::printf("ring: %d white pixels around the planet at (%.0f, %.0f) before, %d around it at (%.0f, %.0f) after, "
                "in %d of 4 quarters\n",
                before.total, ax, ay, after.total, found->centreX, found->centreY, after.quartersLit());
    return after.total >= before.total + std::max(6, half / 2) && after.quartersLit() >= MinRingQuarters ? 0 : 1;
}

int usage()
{
    std::printf("usage: probe cross|sun|stars|moving|rings|panel-shown|panel-hidden|empty|haze|status-shown|status-hidden|"
                "planet|panel-width|picture-changed|ring "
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

    const bool twoShots =
        check == "moving" || check == "rings" || check == "planet" || check == "picture-changed" || check == "ring";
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
    if (check == "planet" && argc == 5) return checkPlanet(shot, second, std::atoi(argv[4]));
    if (check == "panel-width") return checkPanelWidth(shot);
    if (check == "picture-changed") return checkPictureChanged(shot, second);
    if (check == "ring" && argc == 11)
        return checkRing(shot, second, std::atof(argv[4]), std::atof(argv[5]), std::atoi(argv[6]), std::atof(argv[7]),
                         std::atof(argv[8]), std::atoi(argv[9]), std::atoi(argv[10]));
    return usage();
}
