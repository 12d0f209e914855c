// The peak marks as a function of blocks and time, on a simulated clock: up at once to a block
// higher than the mark, held for a second and a half, then down one step a fall tick to what is
// still that recent; clamped to the meters' range.

#include "PeakMarks.h"
#include "LevelHistory.h"
#include "MeterStepper.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr int Band = 9;

struct Block {
    std::int64_t atMs;
    int level;  // band 9's; the other bands stay silent
};

struct Case {
    const char* name;
    std::vector<Block> blocks;
    std::vector<std::pair<std::int64_t, int>> marks;  // (time, mark then)
};

class PeakMarksCase : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(PeakMarksCase, FollowsTheBlocksAndTheTime)
{
    const Case& c = GetParam();
    LevelHistory history;
    PeakMarks marks(history, 0, 20, 0);
    std::size_t next = 0;
    for (const auto& [atMs, expected] : c.marks) {
        while (next < c.blocks.size() && c.blocks[next].atMs <= atMs) {
            tessaril::BandLevels levels;
            levels[Band] = c.blocks[next].level;
            history.add(levels);
            marks.blockAdded(c.blocks[next].atMs);
            ++next;
        }
        marks.catchUp(atMs);
        EXPECT_EQ(marks.mark(Band), expected) << c.name << ", at " << atMs << " ms";
        EXPECT_EQ(marks.mark(1), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PeakMarks, PeakMarksCase,
    testing::Values(
        Case{"one block: held 1.5 s, then down a step every 5 ms",
             {{100, 14}},
             {{100, 14}, {1599, 14}, {1600, 13}, {1604, 13}, {1605, 12}, {1610, 11}, {1660, 1}, {1665, 0}, {9000, 0}}},
        Case{"a level past the range is held at the top", {{0, 71}}, {{0, 20}, {1499, 20}, {1500, 19}, {1600, 0}}},
        Case{"a higher block lifts the mark at once and holds it anew",
             {{0, 5}, {1000, 12}},
             {{999, 5}, {1000, 12}, {2499, 12}, {2500, 11}, {2535, 4}, {2560, 0}}},
        Case{"a lower block: the mark falls to it and no further while it is recent",
             {{0, 15}, {1000, 6}},
             {{1499, 15}, {1500, 14}, {1545, 6}, {2499, 6}, {2500, 5}, {2525, 0}}},
        Case{"blocks at the same level hold it for as long as they come",
             {{0, 8}, {100, 8}, {200, 8}, {300, 8}},
             {{1799, 8}, {1800, 7}, {1835, 0}}},
        Case{"nothing heard: the marks stay down", {}, {{0, 0}, {5000, 0}}}),
    [](const testing::TestParamInfo<Case>& info) {
        // The case's words, in a form a test name takes.
        std::string name;
        bool upper = true;
        for (const char* c = info.param.name; *c; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
                upper = false;
            } else {
                upper = true;
            }
        }
        return name;
    });

// When the marks next move without a new block, so that nothing is worked out before then.
TEST(PeakMarks, SaysWhenAMarkNextMoves)
{
    LevelHistory history;
    PeakMarks marks(history, 0, 20, 0);
    EXPECT_FALSE(marks.nextMove());
    tessaril::BandLevels levels;
    levels[Band] = 9;
    history.add(levels);
    marks.blockAdded(10);
    EXPECT_FALSE(marks.falling());
    ASSERT_TRUE(marks.nextMove());
    EXPECT_EQ(*marks.nextMove(), 1510);  // the first fall tick after the block's last recent moment
    marks.catchUp(1510);
    EXPECT_EQ(marks.mark(Band), 8);
    EXPECT_TRUE(marks.falling());
    marks.catchUp(2000);
    EXPECT_FALSE(marks.falling());
    EXPECT_FALSE(marks.nextMove());
}

// Marks worked out every millisecond and marks worked out only when a block comes and now and then
// agree at every moment they are both read.
TEST(PeakMarks, AreTheSameHoweverOftenWorkedOut)
{
    LevelHistory history;
    PeakMarks often(history, 0, 20, 0);
    PeakMarks seldom(history, 0, 20, 0);
    for (std::int64_t ms = 1; ms <= 20000; ++ms) {
        if (ms % 97 == 0) {
            tessaril::BandLevels levels;
            for (int k = 1; k <= tessaril::BandCount; ++k)
                levels[k] = static_cast<int>((ms * (k + 3)) % 31);
            history.add(levels);
            often.blockAdded(ms);
            seldom.blockAdded(ms);
        }
        often.catchUp(ms);
        if (ms % 1234 == 0 || ms % 3001 == 0) {
            seldom.catchUp(ms);
            for (int k = 1; k <= tessaril::BandCount; ++k)
                ASSERT_EQ(seldom.mark(k), often.mark(k)) << "band " << k << " at " << ms << " ms";
        }
    }
}
