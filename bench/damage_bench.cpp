// Damaged tiles merged into the rectangles a frame presents: ours (runs per
// tile row, merged downward while a run below has the same columns) against
// pixman regions (the runs handed to pixman_region32_init_rects, or unioned
// one by one), on the damage of real headless frames at 1920 x 1080 and
// 3840 x 2160. Each case checks that both cover the same pixels; the table
// after the run gives the medians, their ratio and the rectangles presented.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "platform/compositor/damage.h"
#include "platform/input.h"
#include "tests/support/scenario.h"

namespace {

// The damage of one captured frame under a name such as "zoom/1920x1080", which becomes the second
// part of its benchmarks' names.
struct DamageCase {
    std::string name;
    DamageTiles tiles;
};

// Filled by captureCases before any benchmark is registered. Benchmarks refer to a case by its
// index here, so the order must not change afterwards.
std::vector<DamageCase> damageCases;

// Must run directly after the frame it names, because it stores the tiles of whichever frame came
// last.
void keep(const std::string& frame, std::int32_t width, std::int32_t height)
{
    damageCases.push_back({frame + "/" + std::to_string(width) + "x" + std::to_string(height), lastFrameDamageTiles()});
}

// One start-up per size: a steady frame (planets moving, the sun turning),
// a frame of a held zoom key, the frame the rings come on, and a steady one with them.
bool captureCases(std::int32_t width, std::int32_t height)
{
    if (!startHeadlessScenario(headlessDesktop(width, height), 42)) return false;
    stepFrames(40, ScriptedInput{});
    keep("steady", width, height);
    stepFrames(4, keysHeld({ScanMinus}));
    keep("zoom", width, height);
    stepFrames(10, ScriptedInput{});
    // The rings toggle when O is released, so the frame with the key held changes nothing yet and
    // the one after it is captured.
    stepFrame(keysHeld({ScanO}));
    stepFrame(ScriptedInput{});
    keep("rings", width, height);
    // Lets the frame that switched the rings on pass, so that the next case shows rings that were
    // already there.
    stepFrames(5, ScriptedInput{});
    keep("steady-rings", width, height);
    endScenario();
    return true;
}

// The runs of damaged tiles per tile row, as boxes of pixels.
void tileRuns(const DamageTiles& tiles, std::vector<pixman_box32_t>& runs)
{
    // Clearing keeps the capacity, so the space reserved in mergeDamage serves each iteration.
    runs.clear();
    for (std::int32_t ty = 0; ty < tiles.tilesY; ++ty) {
        const std::uint8_t* row = tiles.damaged.data() + static_cast<std::size_t>(ty) * tiles.tilesX;
        // A run that starts at tilesX or beyond means the row holds no more damage; otherwise the
        // search resumes at the end of the run just found.
        for (TileRun run = nextTileRun(row, tiles.tilesX, 0); run.first < tiles.tilesX; run = nextTileRun(row, tiles.tilesX, run.end)) {
            const PixelBox box = runBox(tiles, ty, run);
            runs.push_back({box.x0, box.y0, box.x1, box.y1});
        }
    }
}

void regionRects(pixman_region32_t& region, std::vector<DamageRect>& rects)
{
    int count = 0;
    // The boxes belong to the region, so they are copied out before it is released below. They
    // hold two corners, while a DamageRect holds a corner and a size: x1 = 64 and x2 = 192 give a
    // width of 128.
    const pixman_box32_t* boxes = pixman_region32_rectangles(&region, &count);
    rects.clear();
    for (int i = 0; i < count; ++i)
        rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1});
    pixman_region32_fini(&region);
}

void pixmanFromRuns(const DamageTiles& tiles, std::vector<pixman_box32_t>& runs, std::vector<DamageRect>& rects)
{
    tileRuns(tiles, runs);
    pixman_region32_t region;
    pixman_region32_init_rects(&region, runs.data(), static_cast<int>(runs.size()));
    regionRects(region, rects);
}

// Grows one region from empty, with the region as both source and destination of each union. The
// cost of building the runs is part of the time, as in pixmanFromRuns.
void pixmanByUnion(const DamageTiles& tiles, std::vector<pixman_box32_t>& runs, std::vector<DamageRect>& rects)
{
    tileRuns(tiles, runs);
    pixman_region32_t region;
    pixman_region32_init(&region);
    for (const pixman_box32_t& run : runs)
        pixman_region32_union_rect(&region, &region, run.x1, run.y1, static_cast<unsigned>(run.x2 - run.x1),
                                   static_cast<unsigned>(run.y2 - run.y1));
    regionRects(region, rects);
}

// Whether the rectangles cover exactly the damaged tiles, each pixel once.
bool coversTheTiles(const DamageTiles& tiles, const std::vector<DamageRect>& rects)
{
    std::vector<std::uint8_t> covered(static_cast<std::size_t>(tiles.width) * tiles.height, 0);
    // The count before the increment must be 0, so a pixel covered by two rectangles fails at
    // once.
    for (const DamageRect& rect : rects)
        for (std::int32_t y = rect.y; y < rect.y + rect.height; ++y)
            for (std::int32_t x = rect.x; x < rect.x + rect.width; ++x)
                if (covered[static_cast<std::size_t>(y) * tiles.width + x]++ != 0) return false;
    for (std::int32_t y = 0; y < tiles.height; ++y)
        for (std::int32_t x = 0; x < tiles.width; ++x) {
            // Dividing by TileSide finds the pixel's tile. The comparison works both ways: a
            // damaged pixel left out and an undamaged pixel covered both fail.
            const bool damaged = tiles.damaged[static_cast<std::size_t>(y / TileSide) * tiles.tilesX + x / TileSide] != 0;
            if (damaged != (covered[static_cast<std::size_t>(y) * tiles.width + x] != 0)) return false;
        }
    return true;
}

enum class Merge { TileRuns, PixmanFromRuns, PixmanByUnion };
// Indexed by the value of Merge, so the names must keep the order of the enumerators.
const char* const MergeNames[] = {"TileRuns", "PixmanFromRuns", "PixmanByUnion"};

// TileRuns leaves its result in tiles.rects and does not touch runs or rects; the pixman ways fill
// rects instead. Callers must read the result from the matching place.
void merge(Merge how, DamageTiles& tiles, std::vector<pixman_box32_t>& runs, std::vector<DamageRect>& rects)
{
    if (how == Merge::TileRuns) {
        collectRects(tiles);
        return;
    }
    if (how == Merge::PixmanFromRuns)
        pixmanFromRuns(tiles, runs, rects);
    else
        pixmanByUnion(tiles, runs, rects);
}

void mergeDamage(benchmark::State& state, Merge how, std::size_t index)
{
    // A copy of its own, because collectRects writes into the tiles and the stored case serves
    // other benchmarks too.
    DamageTiles tiles = damageCases[index].tiles;
    std::vector<pixman_box32_t> runs;
    std::vector<DamageRect> rects;
    // A run holds at least one tile, so the number of tiles is an upper bound for the runs and
    // they do not reallocate while the clock runs.
    runs.reserve(tiles.damaged.size());
    rects.reserve(tiles.damaged.size());
    for (auto _ : state) {
        merge(how, tiles, runs, rects);
        benchmark::DoNotOptimize(how == Merge::TileRuns ? tiles.rects.data() : rects.data());
    }
    const std::vector<DamageRect>& made = how == Merge::TileRuns ? tiles.rects : rects;
    // Checked after the loop, on the result of the last iteration, so that the check is not timed.
    if (!coversTheTiles(tiles, made)) state.SkipWithError("the rectangles do not cover the damaged tiles");
    std::int64_t pixels = 0;
    // With each damaged pixel covered once, this sum is the damaged area and is the same for all
    // three ways; only the number of rectangles can differ.
    for (const DamageRect& rect : made) pixels += std::int64_t{rect.width} * rect.height;
    state.counters["rects"] = static_cast<double>(made.size());
    state.counters["pixels"] = static_cast<double>(pixels);
}

// Used both to register a benchmark and to find its median again, so the two cannot drift apart.
std::string benchmarkName(Merge how, const DamageCase& damage)
{
    return std::string(MergeNames[static_cast<int>(how)]) + "/" + damage.name;
}

void printRatios(const MedianReporter& reporter)
{
    std::printf("\nMedians (us) and pixman's time over ours; rectangles presented\n");
    std::printf("%-24s %9s %9s %9s %8s %8s %7s %7s\n", "frame", "ours", "pxm-runs", "pxm-union", "runs/us", "union/us",
                "rects", "pxm");
    for (const DamageCase& damage : damageCases) {
        // The library appends "/real_time" to the name of a benchmark registered with UseRealTime,
        // so the lookup needs it as well.
        const auto median = [&](Merge how) { return reporter.find(benchmarkName(how, damage) + "/real_time"); };
        const double ours = median(Merge::TileRuns);
        const double fromRuns = median(Merge::PixmanFromRuns);
        const double byUnion = median(Merge::PixmanByUnion);
        // Without a positive time there is nothing to divide by, so the case gets no row.
        if (ours <= 0.0) continue;
        // The merges are done once more here, untimed, just to count the rectangles for the table.
        DamageTiles tiles = damage.tiles;
        std::vector<pixman_box32_t> runs;
        std::vector<DamageRect> rects;
        collectRects(tiles);
        pixmanFromRuns(tiles, runs, rects);
        // Ratios above 1 mean that pixman took longer: 2 us for ours and 3 us for pixman print as
        // 1.50x.
        std::printf("%-24s %9.3f %9.3f %9.3f %7.2fx %7.2fx %7zu %7zu\n", damage.name.c_str(), ours, fromRuns, byUnion,
                    fromRuns / ours, byUnion / ours, tiles.rects.size(), rects.size());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // The cases must exist before registration, which loops over them: two sizes with four frames
    // each give 8 cases, and three ways of merging make 24 benchmarks.
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        if (!captureCases(width, height)) {
            std::fprintf(stderr, "the headless scenario did not start at %d x %d\n", width, height);
            return 1;
        }
    for (std::size_t i = 0; i < damageCases.size(); ++i)
        for (const Merge how : {Merge::TileRuns, Merge::PixmanFromRuns, Merge::PixmanByUnion})
            benchmark::RegisterBenchmark(benchmarkName(how, damageCases[i]).c_str(), mergeDamage, how, i)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reads the medians that the reporter gathered, so it has to follow the run.
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
