/*
 * Checks that last indexes 19 and 384 give 20 and 385 entries, and that resetWorld empties
 * planets.
 */
#include <gtest/gtest.h>

#include "world/world.h"

TEST(WorldTables, AllocationZeroFillsAndSizesFromTheLastIndexes)
{
    allocateWorldTables(19, 384);
    EXPECT_EQ(planets.size(), 20u);
    EXPECT_EQ(backgroundStars.size(), 385u);
    EXPECT_EQ(planets[19].orbitRadius, 0);
    EXPECT_TRUE(planets[19].name.empty());
    resetWorld();
    EXPECT_TRUE(planets.empty());
}
