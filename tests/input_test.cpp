// Keyboard snapshot and relative mouse, driven through the headless backend.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/internal/event_queue.h"

namespace {

// SDL scancodes are the USB HID keyboard usage IDs.
struct KeyCase {
    // The key's name, printed when its case fails.
    const char* key;
    std::int32_t usbUsage;
    std::int32_t pcScanCode;
};

// Rows without a named constant give the PC code as a plain number. Codes from 128 up belong to
// keys whose scan code carries the extended prefix: the low seven bits plus 128, so Up is 72 + 128
// = 200 and keypad Enter is 28 + 128 = 156.
constexpr KeyCase KeyCases[] = {
    {"Escape", 41, ScanEscape},
    {"minus", 45, ScanMinus},
    {"equals", 46, ScanEquals},
    {"O", 18, ScanO},
    {"A", 4, 30},
    {"Space", 44, 57},
    {"F12", 69, 88},
    {"Up", 82, 200},
    {"keypad Enter", 88, 156},
    {"right Ctrl", 228, 157},
    {"1", 30, 2},
    {"0", 39, 11},
    {"non-US backslash", 100, 86},
    {"Menu", 101, 221},
    {"keypad .", 99, 83},
    {"Pause", 72, 197},
};

TEST(ScanCodes, KeysMapToTheirPcScanCodes)
{
    for (const KeyCase& key : KeyCases) EXPECT_EQ(scanCodeForSdlScancode(key.usbUsage), key.pcScanCode) << key.key;
}

TEST(ScanCodes, TheStandardKeyboardMapsOneToOne)
{
    // Every key of a 104/105-key board, each PC code reached from exactly one key.
    std::set<std::int32_t> expected;
    // 83 contiguous codes plus the 22 listed below make 105 expected codes. A key mapped to a code
    // in a gap, such as 84 or 85, makes the sets differ.
    for (std::int32_t code = 1; code <= 83; ++code) expected.insert(code);
    for (std::int32_t code :
         {86, 87, 88, 156, 157, 181, 183, 184, 197, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211, 219, 220, 221})
        expected.insert(code);

    // Covers SDL's whole scancode range, so a scancode that belongs to no key of the board must
    // map to 0 or it would add a code here.
    constexpr std::int32_t SdlScancodeCount = 512;
    // A multiset keeps duplicates. The set comparison alone would pass if two keys gave the same
    // code; then this would hold 106 entries against 105.
    std::multiset<std::int32_t> mapped;
    for (std::int32_t sdl = 0; sdl < SdlScancodeCount; ++sdl)
        if (const std::int32_t code = scanCodeForSdlScancode(sdl); code != 0) mapped.insert(code);
    EXPECT_EQ(std::set<std::int32_t>(mapped.begin(), mapped.end()), expected);
    EXPECT_EQ(mapped.size(), expected.size()) << "two SDL keys share a PC scan code";
    // Scancode 0 is SDL's "unknown" key. It and a negative value must give 0, the "no key" answer
    // that the loop above filters on.
    EXPECT_EQ(scanCodeForSdlScancode(0), 0);
    EXPECT_EQ(scanCodeForSdlScancode(-1), 0);
}

class HeadlessInput : public ::testing::Test {
protected:
    // The backend is chosen before the devices are initialised on it. Bounds come before the
    // position because the position is clamped to them; (50, 40) is the start from which the mouse
    // tests count.
    void SetUp() override
    {
        selectHeadlessBackend(HeadlessSetup{});
        ASSERT_TRUE(initKeyboard());
        ASSERT_TRUE(initMouse());
        setMouseBounds(100, 80);
        setMousePosition(50, 40);
    }
    void TearDown() override { releasePlatform(); }
};

// One frame of a release sequence: what the snapshot finds and what the query says.
enum class Snapshot { Down, Up, Unreadable };
// One snapshot and at most one query. When queried is false, released is not looked at.
struct ReleaseFrame {
    Snapshot snapshot;
    bool queried;
    bool released;  // expected answer of the query
};
struct ReleaseCase {
    const char* name;
    std::vector<ReleaseFrame> frames;
};

class KeyRelease : public HeadlessInput, public ::testing::WithParamInterface<ReleaseCase> {};

// Plays the frames in order against one keyboard, so what an earlier query remembered carries into
// later frames. Each sequence starts from a fresh setup.
TEST_P(KeyRelease, ReportsTheFirstUpAfterADown)
{
    std::int32_t frameIndex = 0;
    for (const ReleaseFrame& frame : GetParam().frames) {
        ScriptedInput input;
        // Unreadable frames have the key down: the keyboard must still show nothing.
        input.keys[ScanO] = frame.snapshot != Snapshot::Up;
        input.foreground = frame.snapshot != Snapshot::Unreadable;
        scriptInput(input);
        // readKeyboard returns false for a frame that could not be read, here because the program
        // is not in the foreground.
        EXPECT_EQ(readKeyboard(), frame.snapshot != Snapshot::Unreadable) << "frame " << frameIndex;
        // keyHeld looks at the current snapshot only. Asking it first must not disturb what
        // keyReleased remembers.
        EXPECT_EQ(keyHeld(ScanO), frame.snapshot == Snapshot::Down) << "frame " << frameIndex;
        if (frame.queried) {
            EXPECT_EQ(keyReleased(ScanO), frame.released) << "frame " << frameIndex;
        }
        ++frameIndex;
    }
}

constexpr bool Q = true;  // queried
constexpr bool Skip = false;

// A query answers true when the key is up now and was down at the previous query that could read
// it. In UnreadableFrameReportsNothing the middle query answers false without forgetting the down
// state, so the next Up still reports true. In MemoryMovesOnlyWithTheQuery the last queried state
// is Down, hence true; in DownSeenOnlyBetweenQueries it is Up, hence false.
const ReleaseCase ReleaseCases[] = {
    {"DownThenUp", {{Snapshot::Down, Q, false}, {Snapshot::Up, Q, true}, {Snapshot::Up, Q, false}}},
    {"HeldLongReleasesOnce",
     {{Snapshot::Down, Q, false},
      {Snapshot::Down, Q, false},
      {Snapshot::Down, Q, false},
      {Snapshot::Up, Q, true},
      {Snapshot::Up, Q, false}}},
    // Pressed and let go between two snapshots: no snapshot ever sees it down.
    {"TapBetweenSnapshots", {{Snapshot::Up, Q, false}, {Snapshot::Up, Q, false}}},
    {"UnreadableFrameReportsNothing",
     {{Snapshot::Down, Q, false}, {Snapshot::Unreadable, Q, false}, {Snapshot::Up, Q, true}}},
    {"UnreadableHidesAHeldKey", {{Snapshot::Unreadable, Q, false}, {Snapshot::Up, Q, false}}},
    // The memory belongs to the query, not to the snapshots in between.
    {"MemoryMovesOnlyWithTheQuery",
     {{Snapshot::Down, Q, false}, {Snapshot::Up, Skip, false}, {Snapshot::Down, Skip, false}, {Snapshot::Up, Q, true}}},
    {"DownSeenOnlyBetweenQueries", {{Snapshot::Up, Q, false}, {Snapshot::Down, Skip, false}, {Snapshot::Up, Q, false}}},
};

// Googletest accepts only letters, digits and underscores in these names, and they must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Sequences, KeyRelease, ::testing::ValuesIn(ReleaseCases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

TEST_F(HeadlessInput, SecondQueryInAFrameSeesItsOwnMemory)
{
    ScriptedInput input;
    input.keys[ScanO] = true;
    scriptInput(input);
    readKeyboard();
    // The answer is not needed, but the call is: it makes the query remember the key as down.
    keyReleased(ScanO);
    scriptInput(ScriptedInput{});
    readKeyboard();
    EXPECT_TRUE(keyReleased(ScanO));
    // The query above has already stored the up state, so the same snapshot gives no second
    // release.
    EXPECT_FALSE(keyReleased(ScanO));
}

TEST_F(HeadlessInput, KeysPersistUntilScriptedAgainAndOutOfRangeCodesAreUp)
{
    ScriptedInput input;
    input.keys[ScanMinus] = true;
    // The highest valid code, to check the upper end of the key range against ScanCodeCount, which
    // is one past it.
    input.keys[ScanCodeCount - 1] = true;
    scriptInput(input);
    // Nothing is scripted again inside the loop, so each new snapshot must find the same keys
    // down.
    for (std::int32_t frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(readKeyboard());
        EXPECT_TRUE(keyHeld(ScanMinus));
        EXPECT_FALSE(keyHeld(ScanEquals));
        EXPECT_TRUE(keyHeld(ScanCodeCount - 1));
    }
    EXPECT_FALSE(keyHeld(-1));
    EXPECT_FALSE(keyHeld(ScanCodeCount));
    EXPECT_FALSE(keyReleased(ScanCodeCount));
}

TEST_F(HeadlessInput, NoSnapshotNoKeys)
{
    ScriptedInput input;
    input.keys[ScanEscape] = true;
    scriptInput(input);
    // The script only sets what a snapshot would find. Without a readKeyboard call the key still
    // counts as up.
    EXPECT_FALSE(keyHeld(ScanEscape));
}

struct ClampCase {
    const char* edge;
    std::int32_t moveX, moveY;
    std::int32_t x, y;
};

class MouseClamp : public HeadlessInput, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(MouseClamp, PositionStaysOnTheScreen)
{
    const ClampCase clamp = GetParam();
    ScriptedInput input;
    input.moveX = clamp.moveX;
    input.moveY = clamp.moveY;
    scriptInput(input);
    examineMouse();
    EXPECT_EQ(mouseReading().x, clamp.x);
    EXPECT_EQ(mouseReading().y, clamp.y);
}

// Moves start from (50, 40) inside 100 x 80, so the last valid position is (99, 79). The move (49,
// 39) lands on it exactly and must not be cut short; one of 500 is clamped to it.
INSTANTIATE_TEST_SUITE_P(Edges, MouseClamp,
                         ::testing::Values(ClampCase{"left", -500, 0, 0, 40}, ClampCase{"right", 500, 0, 99, 40},
                                           ClampCase{"top", 0, -500, 50, 0}, ClampCase{"bottom", 0, 500, 50, 79},
                                           ClampCase{"exactlyOnTheLastPixel", 49, 39, 99, 79},
                                           ClampCase{"inside", -7, 3, 43, 43}),
                         [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.edge); });

TEST_F(HeadlessInput, MotionIsConsumedByOneExamination)
{
    ScriptedInput input;
    input.moveX = 10;
    input.moveY = -5;
    scriptInput(input);
    examineMouse();
    // The second examination finds no movement left. If the motion were applied again, the result
    // would be (70, 30).
    examineMouse();
    EXPECT_EQ(mouseReading().x, 60);
    EXPECT_EQ(mouseReading().y, 35);
}

struct WheelCase {
    double notches;
    std::int32_t wheel;
};

class WheelTruncation : public HeadlessInput, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTruncation, WholeNotchesTowardZero)
{
    ScriptedInput input;
    input.wheel = GetParam().notches;
    scriptInput(input);
    examineMouse();
    EXPECT_EQ(mouseReading().wheel, GetParam().wheel);
    EXPECT_EQ(mouseReading().wheel, GetParam().wheel) << "reading twice gives the same value";
    examineMouse();
    EXPECT_EQ(mouseReading().wheel, 0) << "the wheel is consumed";
}

// -2.5 gives -2 where rounding down would give -3. 1e12 does not fit in 32 bits and must saturate
// at the largest value, since a plain cast of it to int32 is undefined.
INSTANTIATE_TEST_SUITE_P(Notches, WheelTruncation,
                         ::testing::Values(WheelCase{2.7, 2}, WheelCase{-0.9, 0}, WheelCase{-3.0, -3}, WheelCase{0.999, 0},
                                           WheelCase{-2.5, -2}, WheelCase{1e12, 2147483647}));

// If the fractions were carried over, 0.6 + 0.6 = 1.2 would show a notch in the second frame.
TEST_F(HeadlessInput, FractionOfANotchIsDroppedWithTheExamination)
{
    for (std::int32_t frame = 0; frame < 4; ++frame) {
        ScriptedInput input;
        input.wheel = 0.6;
        scriptInput(input);
        examineMouse();
        EXPECT_EQ(mouseReading().wheel, 0) << "frame " << frame;
    }
}

TEST_F(HeadlessInput, WheelEventsFromTheQueueCount)
{
    // Queued events add up before the examination: 2 - 5 = -3 notches, and the motion takes (50,
    // 40) to (46, 46).
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::MouseWheel, 0, 2));
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::MouseWheel, 0, -5));
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::MouseMotion, -4, 6));
    examineMouse();
    EXPECT_EQ(mouseReading().wheel, -3);
    EXPECT_EQ(mouseReading().x, 46);
    EXPECT_EQ(mouseReading().y, 46);
}

TEST_F(HeadlessInput, AwayFromTheForegroundNothingIsExamined)
{
    ScriptedInput input;
    input.leftButton = true;
    scriptInput(input);
    examineMouse();
    // Establishes a pressed button, so the later check can tell "kept" from "never set".
    ASSERT_TRUE(mouseReading().leftButton);

    input.foreground = false;
    input.moveX = 25;
    input.moveY = 25;
    input.wheel = 4.0;
    input.leftButton = false;
    scriptInput(input);
    examineMouse();
    EXPECT_EQ(mouseReading().x, 50);
    EXPECT_EQ(mouseReading().y, 40);
    EXPECT_EQ(mouseReading().wheel, 0);
    EXPECT_TRUE(mouseReading().leftButton) << "the button is not examined either";

    // Back in front: what happened while away is gone.
    input = ScriptedInput{};
    // This script has no movement and the button up, so a change of position or wheel could only
    // come from input kept from the time away.
    scriptInput(input);
    examineMouse();
    EXPECT_EQ(mouseReading().x, 50);
    EXPECT_EQ(mouseReading().y, 40);
    EXPECT_EQ(mouseReading().wheel, 0);
    EXPECT_FALSE(mouseReading().leftButton);
}

TEST_F(HeadlessInput, ButtonStatePersistsUntilScriptedAgain)
{
    ScriptedInput input;
    input.leftButton = true;
    scriptInput(input);
    examineMouse();
    examineMouse();
    EXPECT_TRUE(mouseReading().leftButton);
    scriptInput(ScriptedInput{});
    examineMouse();
    EXPECT_FALSE(mouseReading().leftButton);
}

// Placing the mouse starts its position afresh: movement made before (say while
// the loading bar was shown) is not added to the new position.
TEST_F(HeadlessInput, MotionBeforeThePositionIsSetIsNotAddedAfterIt)
{
    // Still in the queue when the position is set. If it were added later, x would be 10 + 30 + 5
    // = 45 instead of 15.
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::MouseMotion, 30, -20));
    setMousePosition(10, 10);
    ASSERT_TRUE(postSyntheticEvent(SyntheticEvent::MouseMotion, 5, 6));
    examineMouse();
    EXPECT_EQ(mouseReading().x, 15);
    EXPECT_EQ(mouseReading().y, 16);
}

TEST_F(HeadlessInput, PositionAndBoundsClamp)
{
    setMousePosition(-3, 500);
    EXPECT_EQ(mouseReading().x, 0);
    EXPECT_EQ(mouseReading().y, 79);
    setMousePosition(99, 0);
    // Shrinking the bounds moves the current position inside at once, without an examination: x
    // goes from 99 to 39, the last column of 40.
    setMouseBounds(40, 30);
    EXPECT_EQ(mouseReading().x, 39);
    EXPECT_EQ(mouseReading().y, 0);
}

}  // namespace
