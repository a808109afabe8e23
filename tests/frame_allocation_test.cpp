// A steady frame allocates nothing on the heap: this binary replaces the
// global operator new and counts every call while frames run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/scenario.h"

namespace {

std::atomic<std::int64_t> allocations{0};

void* allocate(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

struct SteadyCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    bool ringsAndSelection;
};

class SteadyFrame : public ::testing::TestWithParam<SteadyCase> {
protected:
    void TearDown() override { endScenario(); }
};

std::int64_t allocationsDuring(std::int32_t frames, const ScriptedInput& input)
{
    const std::int64_t before = allocations.load();
    stepFrames(frames, input);
    return allocations.load() - before;
}

TEST_P(SteadyFrame, AllocatesNothing)
{
    const SteadyCase& steady = GetParam();
    ASSERT_TRUE(startHeadlessScenario(headlessDesktop(steady.width, steady.height), 5, {"15"}));
    if (steady.ringsAndSelection) {
        stepFrame(keysHeld({ScanO}));
        stepFrame(ScriptedInput{});
        ScriptedInput press;
        press.leftButton = true;
        stepFrame(press);  // the mouse starts over the sun
    }
    // Warm up: caches fill, the backdrop settles, a once-per-second text changes.
    stepFrames(90, ScriptedInput{});
    EXPECT_EQ(allocationsDuring(90, ScriptedInput{}), 0);
    // A moving cursor is a steady frame too.
    ScriptedInput wander;
    wander.moveX = 3;
    wander.moveY = 1;
    EXPECT_EQ(allocationsDuring(30, wander), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, SteadyFrame,
                         ::testing::Values(SteadyCase{"Plain", 640, 480, false}, SteadyCase{"RingsAndSun", 641, 479, true}),
                         [](const ::testing::TestParamInfo<SteadyCase>& info) { return std::string(info.param.name); });

}  // namespace
