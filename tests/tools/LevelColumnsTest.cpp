// A picture's columns: which blocks each column covers, and that a column keeps the loudest
// level of its blocks, band by band, with a known length and without one.

#include "LevelColumns.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tessaril;

namespace {

// Every band of block b at the level b + 1, so a column's level names the last block it took.
BandLevels levelsOfBlock(std::uint64_t block)
{
    BandLevels levels;
    levels.values.fill(static_cast<std::int32_t>(block + 1));
    return levels;
}

struct MappingCase {
    std::string name;
    std::size_t maxColumns;
    std::optional<std::uint64_t> declaredBlocks;
    std::uint64_t blocks;                       // written
    std::vector<std::uint64_t> lastBlockOfEach;  // the last block in each filled column
};

void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class Mapping : public testing::TestWithParam<MappingCase> {};

TEST_P(Mapping, EachColumnHoldsTheLoudestOfItsBlocks)
{
    const MappingCase& c = GetParam();
    LevelColumns columns(c.maxColumns, c.declaredBlocks);
    for (std::uint64_t b = 0; b < c.blocks; ++b)
        ASSERT_TRUE(columns.write(b, levelsOfBlock(b)));

    ASSERT_EQ(columns.filled(), c.lastBlockOfEach.size());
    for (std::size_t i = 0; i < columns.filled(); ++i)
        EXPECT_EQ(columns.column(i)[1], static_cast<std::int32_t>(c.lastBlockOfEach[i] + 1)) << "column " << i;
    EXPECT_EQ(columns.blocks(), c.blocks);
    EXPECT_GE(columns.drawnBlocks(), static_cast<double>(c.blocks));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mapping,
    testing::Values(
        MappingCase{"FewerBlocksThanColumnsGetOneEach", 8, 5, 5, {0, 1, 2, 3, 4}},
        MappingCase{"KnownLengthSplitEvenly", 3, 6, 6, {1, 3, 5}},
        MappingCase{"KnownLengthSplitUnevenly", 3, 7, 7, {2, 4, 6}},
        MappingCase{"DamagedFileFillsOnlyWhatWasRead", 3, 9, 4, {2, 3}},
        MappingCase{"UnknownLengthOneBlockAColumnWhileItFits", 4, std::nullopt, 4, {0, 1, 2, 3}},
        MappingCase{"UnknownLengthMergesPairsOnceFull", 4, std::nullopt, 5, {1, 3, 4}},
        MappingCase{"UnknownLengthMergesAgain", 4, std::nullopt, 9, {3, 7, 8}},
        MappingCase{"OddColumnCountMergesTheLastAlone", 3, std::nullopt, 4, {1, 3}},
        MappingCase{"InputLongerThanDeclared", 2, 2, 3, {1, 2}}),
    [](const auto& info) { return info.param.name; });

TEST(LevelColumns, KeepOneLoudBlockAmongManyQuietOnes)
{
    LevelColumns columns(10, 36000);
    BandLevels quiet;
    quiet.values.fill(1);
    BandLevels click = quiet;
    click[9] = 80;
    for (std::uint64_t b = 0; b < 36000; ++b)
        columns.write(b, b == 17017 ? click : quiet);

    for (std::size_t i = 0; i < columns.filled(); ++i)
        EXPECT_EQ(columns.column(i)[9], i == 4 ? 80 : 1) << "column " << i;
    EXPECT_EQ(columns.column(4)[8], 1);
}

TEST(LevelColumns, SayHowManyBlocksAColumnCovers)
{
    EXPECT_EQ(LevelColumns(1200, 36000).fewestBlocksPerColumn(), 30u);
    EXPECT_EQ(LevelColumns(1200, 36000).mostBlocksPerColumn(), 30u);
    EXPECT_EQ(LevelColumns(3, 7).fewestBlocksPerColumn(), 2u);
    EXPECT_EQ(LevelColumns(3, 7).mostBlocksPerColumn(), 3u);
    EXPECT_EQ(LevelColumns(1200, 20).mostBlocksPerColumn(), 1u);
}

} // namespace
