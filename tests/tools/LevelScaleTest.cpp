// The colour scale of a picture: silence alone at the bottom, everyday levels linear, tones
// compressed, and every louder level higher up to the top.

#include "LevelScale.h"

#include <gtest/gtest.h>

using namespace tessaril;

TEST(LevelScale, PutsSilenceAloneAtTheBottomAndLouderAlwaysHigher)
{
    EXPECT_EQ(LevelScale::position(0), 0.0);
    EXPECT_EQ(LevelScale::position(-3), 0.0);
    EXPECT_GE(LevelScale::position(1), 0.1) << "the quietest sound looks like silence";
    for (int level = 1; level <= LevelScale::Top; ++level)
        EXPECT_GT(LevelScale::position(level), LevelScale::position(level - 1)) << level;
    EXPECT_EQ(LevelScale::position(LevelScale::Top), 1.0);
    EXPECT_EQ(LevelScale::position(1000000), 1.0);
}

TEST(LevelScale, IsLinearUpToTheMetersFullScale)
{
    const double step = LevelScale::position(2) - LevelScale::position(1);
    for (int level = 2; level <= LevelScale::LinearTop; ++level)
        EXPECT_NEAR(LevelScale::position(level) - LevelScale::position(level - 1), step, 1e-12) << level;
    // Above it, the tones of 58-94 still get apart from each other.
    EXPECT_GT(LevelScale::position(94) - LevelScale::position(58), 0.1);
}
