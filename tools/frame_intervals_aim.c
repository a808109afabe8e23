/* Finds where to click in the running program's window, for frame_intervals.py.
 *
 *   frame_intervals_aim GAP_MS
 *
 * Grabs the root window of $DISPLAY twice, GAP_MS apart, and finds the
 * planets: compact, bright blobs that moved between the grabs, each on a
 * circle about the screen centre. Prints two lines:
 *
 *   planet X Y T_NS OMEGA SIDE | planet none
 *       the fully visible planet easiest to hit (large and slow): its centre
 *       (X, Y) in the second grab, the CLOCK_MONOTONIC time of that grab, its
 *       angular speed about the centre in radians a second (positive is
 *       clockwise on the screen) and its side in pixels;
 *   empty X Y | empty none
 *       a point with nothing around it, off every orbit seen and away from the
 *       texts in the corners.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum {
    StandOutLevel = 25,     /* the haze varies by less than 15 about its median */
    SunLevel = 100,         /* the circles' median stays this bright over the sun's disc */
    Channels = 3,
    MinBlobPixels = 12,
    MinBlobSide = 10,
    CursorHalf = 5,
    MaxBlobSide = 320,      /* the largest planet at the largest scale is 300 */
    EdgeMargin = 20,        /* the whole planet and the click box stay on screen */
    MaxBlobs = 4096,
    EmptyHalf = 40,         /* the empty point's surroundings */
    OrbitClearance = 60,    /* the empty point keeps off every orbit seen by this much */
};
/* Texts: the status lines top-left, the information panel bottom-left. */
enum { StatusRight = 420, StatusBottom = 70, PanelRight = 700, PanelHeight = 110 };
/* Same planet in both grabs: same orbit radius, a short way along it. */
static const double SameOrbitPixels = 6.0;
static const double MaxMovePixels = 150.0;
static const double MinMovePixels = 0.5;
static const double TangentSlackPixels = 4.0; /* a planet moves along its orbit, clockwise */
static const double SunClearance = 10.0;

typedef struct {
    int minX, minY, maxX, maxY;
    int pixels;
} Blob;

typedef struct {
    int width, height;
    unsigned char* salient; /* 1 where a pixel stands out from its circle's median */
    Blob blobs[MaxBlobs];
    int blobCount;
    double sunRadius; /* where the circles about the centre stop being bright */
    int64_t timeNs;
} Grab;

static int64_t monotonicNs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static int inTexts(const Grab* grab, int x, int y)
{
    return (x < StatusRight && y < StatusBottom) || (x < PanelRight && y >= grab->height - PanelHeight);
}

static int channel(uint32_t pixel, int which) { return (int)((pixel >> (8 * which)) & 255); }

static int radiusAt(const Grab* grab, int x, int y)
{
    return (int)hypot(x - grab->width / 2.0, y - grab->height / 2.0);
}

/* Glow and haze are (nearly) the same all round each circle about the centre:
 * a pixel stands out when one of its channels differs from that channel's
 * median over its circle. The sun is where the circles are bright. */
static int take(Display* display, Grab* grab)
{
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    grab->width = attributes.width;
    grab->height = attributes.height;
    grab->timeNs = monotonicNs();
    XImage* image = XGetImage(display, root, 0, 0, (unsigned)grab->width, (unsigned)grab->height, AllPlanes, ZPixmap);
    if (image == NULL || image->bits_per_pixel != 32) return 0;
    const int radii = radiusAt(grab, 0, 0) + 2;
    int* histograms = calloc((size_t)radii * Channels * 256, sizeof *histograms);
    int* counts = calloc((size_t)radii, sizeof *counts);
    int* medians = calloc((size_t)radii * Channels, sizeof *medians);
    for (int y = 0; y < grab->height; ++y) {
        const uint32_t* row = (const uint32_t*)(image->data + (size_t)y * (size_t)image->bytes_per_line);
        for (int x = 0; x < grab->width; ++x) {
            const int radius = radiusAt(grab, x, y);
            for (int c = 0; c < Channels; ++c)
                ++histograms[((size_t)radius * Channels + (size_t)c) * 256 + (size_t)channel(row[x], c)];
            ++counts[radius];
        }
    }
    grab->sunRadius = 0.0;
    int onSun = 1;
    for (int radius = 0; radius < radii; ++radius) {
        int brightest = 0;
        for (int c = 0; c < Channels; ++c) {
            const int* histogram = &histograms[((size_t)radius * Channels + (size_t)c) * 256];
            int seen = 0, level = 0;
            while (level < 255 && (seen += histogram[level]) * 2 < counts[radius]) ++level;
            medians[radius * Channels + c] = level;
            if (level > brightest) brightest = level;
        }
        onSun = onSun && brightest >= SunLevel;
        if (onSun) grab->sunRadius = radius;
    }
    const size_t count = (size_t)grab->width * (size_t)grab->height;
    grab->salient = calloc(count, 1);
    for (int y = 0; y < grab->height; ++y) {
        const uint32_t* row = (const uint32_t*)(image->data + (size_t)y * (size_t)image->bytes_per_line);
        for (int x = 0; x < grab->width; ++x) {
            const int* median = &medians[radiusAt(grab, x, y) * Channels];
            int standsOut = 0;
            for (int c = 0; c < Channels; ++c) standsOut |= abs(channel(row[x], c) - median[c]) >= StandOutLevel;
            grab->salient[(size_t)y * (size_t)grab->width + (size_t)x] = (unsigned char)standsOut;
        }
    }
    free(medians);
    free(counts);
    free(histograms);
    XDestroyImage(image);
    return 1;
}

/* The sun sits on the centre and turns; a planet never covers the centre. */
static int coversCentre(const Grab* grab, const Blob* blob)
{
    return blob->minX <= grab->width / 2 && blob->maxX >= grab->width / 2 && blob->minY <= grab->height / 2 &&
           blob->maxY >= grab->height / 2;
}

/* 8-connected blobs of salient pixels, flood-filled with an explicit stack. */
static void findBlobs(Grab* grab)
{
    const size_t count = (size_t)grab->width * (size_t)grab->height;
    unsigned char* seen = calloc(count, 1);
    size_t* stack = malloc(count * sizeof *stack);
    grab->blobCount = 0;
    for (size_t start = 0; start < count; ++start) {
        if (!grab->salient[start] || seen[start]) continue;
        Blob blob = {grab->width, grab->height, -1, -1, 0};
        size_t top = 0;
        stack[top++] = start;
        seen[start] = 1;
        while (top > 0) {
            const size_t at = stack[--top];
            const int x = (int)(at % (size_t)grab->width), y = (int)(at / (size_t)grab->width);
            ++blob.pixels;
            if (x < blob.minX) blob.minX = x;
            if (x > blob.maxX) blob.maxX = x;
            if (y < blob.minY) blob.minY = y;
            if (y > blob.maxY) blob.maxY = y;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= grab->width || ny >= grab->height) continue;
                    const size_t next = (size_t)ny * (size_t)grab->width + (size_t)nx;
                    if (grab->salient[next] && !seen[next]) {
                        seen[next] = 1;
                        stack[top++] = next;
                    }
                }
        }
        const int side = blob.maxX - blob.minX + 1, height = blob.maxY - blob.minY + 1;
        if (blob.pixels < MinBlobPixels || side < MinBlobSide || side > MaxBlobSide || height > MaxBlobSide) continue;
        if (grab->blobCount < MaxBlobs) grab->blobs[grab->blobCount++] = blob;
    }
    free(stack);
    free(seen);
}

static double centreX(const Blob* blob) { return (blob->minX + blob->maxX) / 2.0; }
static double centreY(const Blob* blob) { return (blob->minY + blob->maxY) / 2.0; }

static double orbitRadius(const Grab* grab, const Blob* blob)
{
    return hypot(centreX(blob) - grab->width / 2.0, centreY(blob) - grab->height / 2.0);
}

/* Bits of the sun's ragged rim come and go beside it. */
static int clearOfSun(const Grab* grab, const Blob* blob)
{
    const double half = (blob->maxX - blob->minX + 1) / 2.0;
    return !coversCentre(grab, blob) && orbitRadius(grab, blob) - half > grab->sunRadius + SunClearance;
}

static int fullyVisible(const Grab* grab, const Blob* blob)
{
    return clearOfSun(grab, blob) && blob->minX >= EdgeMargin && blob->minY >= EdgeMargin &&
           blob->maxX < grab->width - EdgeMargin && blob->maxY < grab->height - EdgeMargin &&
           !inTexts(grab, blob->minX, blob->minY) && !inTexts(grab, blob->minX, blob->maxY);
}

static int emptyAround(const Grab* grab, int cx, int cy)
{
    for (int y = cy - EmptyHalf; y <= cy + EmptyHalf; ++y)
        for (int x = cx - EmptyHalf; x <= cx + EmptyHalf; ++x) {
            if (x < 0 || y < 0 || x >= grab->width || y >= grab->height) return 0;
            if (grab->salient[(size_t)y * (size_t)grab->width + (size_t)x]) return 0;
        }
    return 1;
}

static int offOrbits(const Grab* grab, int x, int y)
{
    const double radius = hypot(x - grab->width / 2.0, y - grab->height / 2.0);
    for (int i = 0; i < grab->blobCount; ++i) {
        const Blob* blob = &grab->blobs[i];
        const double half = (blob->maxX - blob->minX + 1) / 2.0;
        if (!clearOfSun(grab, blob) || inTexts(grab, blob->minX, blob->minY)) continue;
        if (fabs(orbitRadius(grab, blob) - radius) < half + OrbitClearance) return 0;
    }
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: frame_intervals_aim GAP_MS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    static Grab first, second;
    if (!take(display, &first)) return 1;
    const long gapMs = atol(argv[1]);
    const struct timespec gap = {gapMs / 1000, (gapMs % 1000) * 1000000};
    nanosleep(&gap, NULL);
    if (!take(display, &second)) return 1;
    findBlobs(&first);
    findBlobs(&second);
    const double seconds = (second.timeNs - first.timeNs) / 1e9;

    /* The click box reaches half the planet's side plus the cursor's half
     * beyond the centre; errors of the aim grow with the planet's speed. */
    int best = -1;
    double bestScore = 0.0, bestOmega = 0.0;
    for (int i = 0; i < second.blobCount; ++i) {
        const Blob* now = &second.blobs[i];
        if (!fullyVisible(&second, now)) continue;
        const double radius = orbitRadius(&second, now);
        for (int j = 0; j < first.blobCount; ++j) {
            const Blob* before = &first.blobs[j];
            const double moved = hypot(centreX(now) - centreX(before), centreY(now) - centreY(before));
            if (fabs(orbitRadius(&first, before) - radius) > SameOrbitPixels || moved > MaxMovePixels ||
                moved < MinMovePixels)
                continue;
            const double cx = second.width / 2.0, cy = second.height / 2.0;
            double turned =
                atan2(centreY(now) - cy, centreX(now) - cx) - atan2(centreY(before) - cy, centreX(before) - cx);
            if (turned > M_PI) turned -= 2.0 * M_PI;
            if (turned < -M_PI) turned += 2.0 * M_PI;
            if (turned <= 0.0 || fabs(turned * radius - moved) > TangentSlackPixels) continue;
            const double score = ((now->maxX - now->minX + 1) / 2.0 + CursorHalf) / (moved / seconds);
            if (best < 0 || score > bestScore) {
                best = i;
                bestScore = score;
                bestOmega = turned / seconds;
            }
        }
    }
    if (best >= 0) {
        const Blob* blob = &second.blobs[best];
        printf("planet %.1f %.1f %lld %.6f %d\n", centreX(blob), centreY(blob), (long long)second.timeNs, bestOmega,
               blob->maxX - blob->minX + 1);
    } else {
        printf("planet none\n");
    }

    /* Candidates along the right edge first, where no text is, then the left. */
    const int w = second.width, h = second.height, inset = EmptyHalf + 10;
    const int spots[][2] = {{w - inset, h / 2}, {w - inset, inset}, {w - inset, h - inset}, {w / 2, inset},
                            {w / 2, h - inset}, {inset, h / 2},     {w * 3 / 4, inset},    {w * 3 / 4, h - inset},
                            {w / 4, inset + StatusBottom}};
    for (size_t i = 0; i < sizeof spots / sizeof spots[0]; ++i) {
        const int x = spots[i][0], y = spots[i][1];
        if (!inTexts(&second, x, y) && emptyAround(&second, x, y) && offOrbits(&second, x, y)) {
            printf("empty %d %d\n", x, y);
            XCloseDisplay(display);
            return 0;
        }
    }
    printf("empty none\n");
    XCloseDisplay(display);
    return 0;
}
