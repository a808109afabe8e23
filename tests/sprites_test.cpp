/*
 * Exercises the sprite table through its public calls and checks the result in the stored Sprite
 * records: pixels, displayed size, rotation and revision. The table is shared state addressed by
 * slot number, so the fixtures empty it after a test. Pixels are changed between
 * beginDrawingOnSprite and endDrawing, then read back with spriteImage or findSprite. The overlap
 * tests work on displayed sizes, and the memory tests select a headless backend with a pixel limit
 * before they create anything.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>

#include "platform/drawing.h"
#include "platform/display.h"
#include "platform/headless/headless.h"
#include "platform/internal/sprite_store.h"
#include "platform/sprites.h"

namespace {

// Tests reuse slot numbers such as 4, 1000 and 10000, so a sprite left behind would change the
// next test. GoogleTest runs TearDown even after an ASSERT has ended the test body early.
struct SpriteTable : ::testing::Test {
    void TearDown() override { releaseSprites(); }
};

TEST_F(SpriteTable, CreatedSpriteIsTransparentBlackAtItsPixelSizeUnturned)
{
    ASSERT_TRUE(createSprite(1000, 3, 2));
    const SpriteImage* image = spriteImage(1000);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->pixels, std::vector<Color>(6, TransparentBlack));
    EXPECT_EQ(spriteDisplaySize(1000).width, 3);
    EXPECT_EQ(spriteDisplaySize(1000).height, 2);
    EXPECT_EQ(spriteRotation(1000), 0.0);
    // Unequal revisions mean the image still has to be uploaded, so a new sprite must start out
    // that way.
    EXPECT_NE(findSprite(1000)->revision, findSprite(1000)->uploadedRevision);
}

TEST_F(SpriteTable, RejectsEmptySizesAndLeavesTheSlotAlone)
{
    ASSERT_TRUE(createSprite(7, 4, 4));
    // Each bad size is tried on occupied slot 7 and on empty slot 8: a refusal must neither
    // disturb an existing sprite nor leave a new entry behind.
    const struct {
        std::int32_t width, height;
    } emptySizes[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -3}, {0, 0}};
    for (const auto& size : emptySizes) {
        EXPECT_FALSE(createSprite(7, size.width, size.height)) << size.width << " x " << size.height;
        EXPECT_FALSE(createSprite(8, size.width, size.height));
    }
    EXPECT_EQ(spriteImage(7)->width, 4);
    EXPECT_FALSE(spriteExists(8));
}

TEST_F(SpriteTable, SparseSlotsAreIndependent)
{
    const SpriteSlot slots[] = {0, 19, 1000, 1001, 5000, 10000, 10001, 10002};
    // Widths run from 1 to 8 in slot order, so a slot that returned a neighbour's image would show
    // the wrong width.
    std::int32_t side = 1;
    for (const SpriteSlot slot : slots) ASSERT_TRUE(createSprite(slot, side++, 1));
    side = 1;
    for (const SpriteSlot slot : slots) EXPECT_EQ(spriteImage(slot)->width, side++) << slot;
    EXPECT_FALSE(spriteExists(1));
    EXPECT_EQ(findSprite(20), nullptr);
}

TEST_F(SpriteTable, ReplacementClearsPixelsSizeAndRotationAndAdvancesTheRevision)
{
    ASSERT_TRUE(createSprite(3, 2, 2));
    ASSERT_TRUE(beginDrawingOnSprite(3));
    // With all channels written, the old pixels hold 0x80112233 including its alpha, so nothing in
    // them could pass for TransparentBlack after the replacement.
    setDrawMode(DrawAllChannels);
    setFrontColor(0x80112233u);
    drawBox(0, 0, 2, 2);
    endDrawing();
    setSpriteDisplaySize(3, 40, 50);
    rotateSprite(3, 12.5);
    Sprite* before = findSprite(3);
    before->uploadedRevision = before->revision;  // as if the renderer had uploaded it
    const std::uint64_t oldRevision = before->revision;

    ASSERT_TRUE(createSprite(3, 5, 1));
    const Sprite* after = findSprite(3);
    EXPECT_EQ(after->image.pixels, std::vector<Color>(5, TransparentBlack));
    EXPECT_EQ(after->displayed.width, 5);
    EXPECT_EQ(after->displayed.height, 1);
    EXPECT_EQ(after->rotationDegrees, 0.0);
    // The revision goes on from the old sprite's count. If it started again it could meet the
    // uploaded number, and the new image would look as if the renderer already had it.
    EXPECT_GT(after->revision, oldRevision);
    EXPECT_NE(after->revision, after->uploadedRevision);
}

TEST_F(SpriteTable, CopyTakesTheImageAtItsPixelSize)
{
    ASSERT_TRUE(createSprite(2, 3, 1));
    ASSERT_TRUE(beginDrawingOnSprite(2));
    setDrawMode(DrawAllChannels);
    setFrontColor(0xFF0000FFu);
    plot(1, 0);
    endDrawing();
    // The source's displayed size and rotation differ from a fresh sprite's, and the target starts
    // with other pixels and sizes, so the checks show which properties a copy takes and which it
    // resets.
    setSpriteDisplaySize(2, 30, 10);
    rotateSprite(2, 90.0);
    ASSERT_TRUE(createSprite(10002, 8, 8));
    setSpriteDisplaySize(10002, 100, 100);

    ASSERT_TRUE(copySprite(2, 10002));
    const std::vector<Color> expected = {0, 0xFF0000FFu, 0};
    EXPECT_EQ(spriteImage(10002)->pixels, expected);
    EXPECT_EQ(spriteImage(10002)->width, 3);
    EXPECT_EQ(spriteDisplaySize(10002).width, 3);
    EXPECT_EQ(spriteDisplaySize(10002).height, 1);
    EXPECT_EQ(spriteRotation(10002), 0.0);
    // A still copy: later drawing on the source leaves it alone.
    ASSERT_TRUE(beginDrawingOnSprite(2));
    plot(0, 0);
    endDrawing();
    EXPECT_EQ(spriteImage(10002)->pixels, expected);
}

TEST_F(SpriteTable, CopyFromAnEmptySlotFailsAndOntoItselfChangesNothing)
{
    ASSERT_TRUE(createSprite(4, 2, 2));
    setSpriteDisplaySize(4, 9, 9);
    EXPECT_FALSE(copySprite(5, 4));
    EXPECT_EQ(spriteImage(4)->width, 2);
    // The empty source counts before the equal slots do: copying 5 onto 5 fails, while copying 4
    // onto 4 below succeeds.
    EXPECT_FALSE(copySprite(5, 5));
    EXPECT_FALSE(spriteExists(5));
    const std::uint64_t revision = findSprite(4)->revision;
    EXPECT_TRUE(copySprite(4, 4));
    // A real copy would have reset the displayed size to the 2 x 2 pixel size, so 9 shows that
    // nothing was touched.
    EXPECT_EQ(spriteDisplaySize(4).width, 9);
    EXPECT_EQ(findSprite(4)->revision, revision);
}

TEST_F(SpriteTable, RotationAccumulatesAndEmptySlotsIgnoreSettings)
{
    ASSERT_TRUE(createSprite(1000, 4, 4));
    rotateSprite(1000, 0.1);
    rotateSprite(1000, 0.25);
    // 0.1 and 0.25 are added in binary floating point, so the sum is compared within a few units
    // in the last place.
    EXPECT_DOUBLE_EQ(spriteRotation(1000), 0.35);
    // Slot 6 was never created. Changing its settings must be harmless and must not create an
    // entry.
    rotateSprite(6, 5.0);
    setSpriteDisplaySize(6, 5, 5);
    markSpriteChanged(6);
    EXPECT_EQ(spriteRotation(6), 0.0);
    EXPECT_EQ(spriteDisplaySize(6).width, 0);
    EXPECT_FALSE(spriteExists(6));
}

TEST_F(SpriteTable, MarkChangedAdvancesTheRevision)
{
    ASSERT_TRUE(createSprite(1, 1, 1));
    const std::uint64_t revision = findSprite(1)->revision;
    markSpriteChanged(1);
    EXPECT_EQ(findSprite(1)->revision, revision + 1);
}

TEST_F(SpriteTable, ReleaseEmptiesTheTable)
{
    ASSERT_TRUE(createSprite(0, 1, 1));
    ASSERT_TRUE(createSprite(10000, 11, 11));
    releaseSprites();
    EXPECT_FALSE(spriteExists(0));
    EXPECT_FALSE(spriteExists(10000));
    EXPECT_EQ(spriteImage(10000), nullptr);
}

// Top-left positions of both boxes and the expected answer. With a at x 0 it covers columns 0 to
// 10 and misses b at 11; moved to x 1 it covers column 11 and overlaps.
struct OverlapCase {
    const char* name;
    std::int32_t ax, ay, bx, by;
    bool overlap;
};

// Sprite a is displayed 11 x 11 (the cursor box), b 20 x 10.
const OverlapCase OverlapCases[] = {
    {"right edge touches left edge", 0, 0, 11, 0, false},
    {"one column of overlap", 1, 0, 11, 0, true},
    {"bottom edge touches top edge", 0, 0, 0, 11, false},
    {"one row of overlap", 0, 1, 0, 11, true},
    {"b left of a, touching", 20, 0, 0, 0, false},
    {"b above a, touching", 0, 10, 0, 0, false},
    {"corner pixel shared", 10, 9, 0, 0, true},
    {"diagonal corners touch", 20, 10, 0, 0, false},
    {"a within the columns of b", 4, 0, 0, 0, true},
    {"far apart", 100, 100, 0, 0, false},
    {"negative positions", -5, -5, -10, -10, true},
    {"near the int32 limit does not wrap", INT_MAX - 5, 0, INT_MIN, 0, false},
    {"at the int32 limit still overlaps", INT_MAX - 5, 0, INT_MAX - 1, 0, true},
};

struct SpriteOverlap : ::testing::TestWithParam<OverlapCase> {
    void SetUp() override
    {
        ASSERT_TRUE(createSprite(10000, 11, 11));
        // The 2 x 2 image is far smaller than its 20 x 10 display, so a test against pixel sizes
        // would fail many cases.
        ASSERT_TRUE(createSprite(3, 2, 2));
        setSpriteDisplaySize(3, 20, 10);
    }
    void TearDown() override { releaseSprites(); }
};

TEST_P(SpriteOverlap, HalfOpenDisplayedBoxes)
{
    const OverlapCase& c = GetParam();
    // For a at INT_MAX - 5 the right edge is INT_MAX + 6, which an int32 cannot hold. The edge has
    // to be computed in a wider type, or b at INT_MAX - 1 would be missed.
    EXPECT_EQ(spritesOverlap(10000, c.ax, c.ay, 3, c.bx, c.by), c.overlap);
    // The same pair with the arguments swapped, since the answer may not depend on the order.
    EXPECT_EQ(spritesOverlap(3, c.bx, c.by, 10000, c.ax, c.ay), c.overlap);
}

INSTANTIATE_TEST_SUITE_P(Boxes, SpriteOverlap, ::testing::ValuesIn(OverlapCases),
                         [](const ::testing::TestParamInfo<OverlapCase>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) {
                                 // Test names may hold only letters, digits and underscores, so
                                 // blanks and commas are dropped. The cast is needed because
                                 // isalnum is undefined for negative char values.
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             }
                             return name;
                         });

TEST_F(SpriteTable, ContainmentOverlapsAndAnEmptySlotNeverDoes)
{
    ASSERT_TRUE(createSprite(10000, 11, 11));
    ASSERT_TRUE(createSprite(1000, 4, 4));
    setSpriteDisplaySize(1000, 300, 300);
    // The small box lies wholly inside the large one and no edges cross, which a check for
    // crossing edges would miss.
    EXPECT_TRUE(spritesOverlap(10000, 100, 100, 1000, 0, 0));
    EXPECT_TRUE(spritesOverlap(1000, 0, 0, 10000, 100, 100));
    EXPECT_FALSE(spritesOverlap(10000, 0, 0, 12, 0, 0));
    EXPECT_FALSE(spritesOverlap(12, 0, 0, 10000, 0, 0));
}

TEST_F(SpriteTable, OverlapUsesTheDisplayedSizeNotThePixelSize)
{
    ASSERT_TRUE(createSprite(0, 8, 8));
    ASSERT_TRUE(createSprite(10000, 11, 11));
    setSpriteDisplaySize(0, 3, 3);
    // Displayed 3 wide, sprite 0 covers columns 0 to 2 and stops short of x 3, although its image
    // is 8 wide. At 4 wide it covers column 3.
    EXPECT_FALSE(spritesOverlap(10000, 3, 0, 0, 0, 0));
    setSpriteDisplaySize(0, 4, 4);
    EXPECT_TRUE(spritesOverlap(10000, 3, 0, 0, 0, 0));
}

// ---- Out of memory -----------------------------------------------------------

struct SpriteMemory : ::testing::Test {
    void SetUp() override
    {
        HeadlessSetup setup;
        setup.maxSpritePixels = 100;  // 10 x 10 fits, 11 x 10 does not
        selectHeadlessBackend(setup);
    }
    void TearDown() override { releasePlatform(); }
};

TEST_F(SpriteMemory, ASpriteWithoutMemoryFailsAndLeavesTheSlotAsItWas)
{
    ASSERT_TRUE(createSprite(4, 10, 10));
    EXPECT_FALSE(spriteCreationFailed());
    // Both sizes need 110 pixels against a limit of 100; one is a replacement, the other a first
    // creation.
    EXPECT_FALSE(createSprite(4, 11, 10));
    EXPECT_FALSE(createSprite(5, 10, 11));
    EXPECT_TRUE(spriteCreationFailed());
    EXPECT_EQ(spriteImage(4)->width, 10);
    EXPECT_EQ(spriteImage(4)->height, 10);
    EXPECT_FALSE(spriteExists(5));
    // It stays failed, whatever fits afterwards, until the sprites are released.
    EXPECT_TRUE(createSprite(6, 2, 2));
    EXPECT_TRUE(spriteCreationFailed());
    releaseSprites();
    EXPECT_FALSE(spriteCreationFailed());
}

TEST_F(SpriteMemory, ACopyWithoutMemoryFailsAndLeavesTheTargetAsItWas)
{
    HeadlessSetup roomy;
    roomy.maxSpritePixels = 200;
    selectHeadlessBackend(roomy);
    // 20 x 10 is 200 pixels, exactly the limit, so the source can be made. Lowered to 199, the
    // limit refuses the same size when the copy asks for it.
    ASSERT_TRUE(createSprite(1, 20, 10));
    ASSERT_TRUE(createSprite(2, 3, 3));
    headlessMachine.setup.maxSpritePixels = 199;  // memory runs short after the source was made
    EXPECT_FALSE(copySprite(1, 2));
    EXPECT_TRUE(spriteCreationFailed());
    EXPECT_EQ(spriteImage(2)->width, 3);
}

}  // namespace
