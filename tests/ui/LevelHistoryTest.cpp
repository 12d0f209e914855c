// The window's history of levels on its own: every level back as it went in, the oldest chunk
// let go at the bound, a band's lines counted in characters, and a snapshot that stays as it was
// while the history goes on.

#include "LevelHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

tessaril::BandLevels row(std::int32_t first, std::int32_t step = 1)
{
    tessaril::BandLevels levels;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        levels[k] = first + step * (k - 1);
    return levels;
}

std::uint64_t characters(std::int32_t level)
{
    return std::to_string(level).size() + 1;
}

}  // namespace

// Levels that fit a byte and those kept beside it, at the edge between them and far past it.
TEST(LevelHistory, KeepsEveryLevelAsItCame)
{
    const std::vector<std::int32_t> levels{0, 1, 9, 10, 71, 94, 254, 255, 256, 378, 1000, 100000, -1};
    LevelHistory history(1000, 8);
    for (std::int32_t level : levels)
        history.add(row(level, 3));
    ASSERT_EQ(history.first(), 0u);
    ASSERT_EQ(history.end(), levels.size());
    for (std::size_t block = 0; block < levels.size(); ++block)
        for (int k = 1; k <= tessaril::BandCount; ++k)
            EXPECT_EQ(history.level(block, k), levels[block] + 3 * (k - 1)) << "block " << block << ", band " << k;
    EXPECT_EQ(history.levels(7), row(255, 3));
    EXPECT_EQ(history.highest(1, 0, levels.size()), 100000);
    EXPECT_EQ(history.highest(1, 0, 6), 94);
    EXPECT_EQ(history.highest(1, 3, 3), 0);  // no blocks
}

// Chunks of 4 blocks, at most 10 blocks: rounded up to 3 chunks, and the oldest goes whole.
TEST(LevelHistory, LetsTheOldestChunkGoAtTheBound)
{
    LevelHistory history(10, 4);
    for (std::int32_t block = 0; block < 12; ++block)
        history.add(row(block));
    EXPECT_EQ(history.first(), 0u);  // exactly full
    history.add(row(12));
    EXPECT_EQ(history.first(), 4u);
    EXPECT_EQ(history.end(), 13u);
    EXPECT_FALSE(history.holds(3));
    EXPECT_TRUE(history.holds(4));
    EXPECT_EQ(history.level(3, 1), 3);  // until the next block, for whatever still shows it
    EXPECT_EQ(history.lineCharacters(1, 0, 13), 10 * 2 + 3 * 3);
    for (std::int32_t block = 13; block < 40; ++block)
        history.add(row(block * 11));
    EXPECT_EQ(history.end(), 40u);
    EXPECT_EQ(history.first(), 28u);
    for (std::uint64_t block = history.first(); block < history.end(); ++block)
        EXPECT_EQ(history.level(block, 20), static_cast<std::int32_t>(block * 11 + 19));
}

// A band's lines counted in characters, whole chunks at once and the rest level by level, against
// counting them one by one; and the block holding a character, for every character.
TEST(LevelHistory, CountsABandsLinesInCharacters)
{
    LevelHistory history(64, 8);
    std::vector<std::int32_t> band5;
    for (std::int32_t block = 0; block < 83; ++block) {
        const std::int32_t level = (block * 37) % 400;  // one to three digits, some kept in full
        history.add(row(level - 4));
        band5.push_back(level);
    }
    const std::uint64_t first = history.first();
    ASSERT_GT(first, 0u);  // some chunks gone
    for (std::uint64_t from = first; from < history.end(); from += 3)
        for (std::uint64_t to = from; to <= history.end(); to += 5) {
            std::uint64_t expected = 0;
            for (std::uint64_t block = from; block < to; ++block)
                expected += characters(band5[block]);
            ASSERT_EQ(history.lineCharacters(5, from, to), expected) << from << ".." << to;
        }
    std::uint64_t offset = 0;
    for (std::uint64_t block = first; block < history.end(); ++block)
        for (std::uint64_t i = 0; i < characters(band5[block]); ++i, ++offset)
            ASSERT_EQ(history.blockAtCharacter(5, first, history.end(), offset), block) << "character " << offset;
    EXPECT_EQ(history.blockAtCharacter(5, first, history.end(), offset), history.end());
}

TEST(LevelHistory, ASnapshotStaysAsItWas)
{
    LevelHistory history(16, 4);
    for (std::int32_t block = 0; block < 10; ++block)
        history.add(row(block * 50));
    const LevelHistory::Snapshot frozen = history.snapshot();
    for (std::int32_t block = 10; block < 40; ++block)  // fills the chunk it copied, drops the rest
        history.add(row(7));
    ASSERT_EQ(history.first(), 24u);
    EXPECT_EQ(frozen.first(), 0u);
    EXPECT_EQ(frozen.end(), 10u);
    for (std::uint64_t block = 0; block < 10; ++block)
        EXPECT_EQ(frozen.levels(block), row(static_cast<std::int32_t>(block) * 50));
}

// A day of blocks takes about a byte a level.
TEST(LevelHistory, ADayTakesAByteALevel)
{
    constexpr std::uint64_t Day = 24 * 3600 * tessaril::BlocksPerSecond;
    LevelHistory history;
    for (std::uint64_t block = 0; block < Day; ++block)
        history.add(row(static_cast<std::int32_t>(block % 90)));
    EXPECT_EQ(history.first(), 0u);
    const double bytesALevel = static_cast<double>(history.bytes()) / (Day * tessaril::BandCount);
    EXPECT_LT(bytesALevel, 1.01);
    EXPECT_GE(bytesALevel, 1.0);
    std::printf("24 hours of blocks: %.1f MB\n", static_cast<double>(history.bytes()) / 1e6);
}
