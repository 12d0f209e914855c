// Cutting a byte stream into whole blocks, whatever chunks it arrives in.

#include "BlockCutter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr std::size_t BlockBytes = 4410;

// A stream whose bytes say where they are, so a lost, repeated or moved byte shows.
std::vector<std::uint8_t> numbered(std::size_t bytes)
{
    std::vector<std::uint8_t> stream(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        stream[i] = static_cast<std::uint8_t>((i * 7 + i / 251) & 0xff);
    return stream;
}

struct Collected {
    std::vector<std::uint8_t> bytes;
    std::size_t blocks = 0;
    bool allWhole = true;
    tessaril::BlockCutter::Taker taker()
    {
        return [this](std::span<const std::uint8_t> block) {
            allWhole = allWhole && block.size() == BlockBytes;
            bytes.insert(bytes.end(), block.begin(), block.end());
            ++blocks;
        };
    }
};

struct ChunkPattern {
    const char* name;
    std::vector<std::size_t> chunks;  // repeated until the stream is used up
    friend void PrintTo(const ChunkPattern& pattern, std::ostream* out) { *out << pattern.name; }
};

class BlockCutterChunks : public testing::TestWithParam<ChunkPattern> {};

std::vector<std::size_t> randomChunks()
{
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> size(1, 3 * BlockBytes);
    std::vector<std::size_t> chunks(200);
    for (std::size_t& c : chunks)
        c = size(random);
    return chunks;
}

} // namespace

TEST_P(BlockCutterChunks, BlocksAreTheStreamInOrderAndWhole)
{
    const std::size_t streamBytes = 10 * BlockBytes + 1234;  // ends inside a block
    const std::vector<std::uint8_t> stream = numbered(streamBytes);
    tessaril::BlockCutter cutter(BlockBytes);
    Collected got;

    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const std::size_t n = std::min(GetParam().chunks[i % GetParam().chunks.size()], stream.size() - at);
        EXPECT_EQ(cutter.feed(std::span(stream).subspan(at, n), SIZE_MAX, got.taker()), n);
        at += n;
    }

    EXPECT_TRUE(got.allWhole);
    EXPECT_EQ(got.blocks, 10u);
    EXPECT_EQ(cutter.pending(), 1234u);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), stream.begin()));
}

INSTANTIATE_TEST_SUITE_P(Patterns, BlockCutterChunks,
                         testing::Values(ChunkPattern{"OneByte", {1}}, ChunkPattern{"BlockLessOne", {4409}},
                                         ChunkPattern{"Block", {4410}}, ChunkPattern{"BlockAndOne", {4411}},
                                         ChunkPattern{"ServerFragments", {4096, 4096, 512, 1}},
                                         ChunkPattern{"Random", randomChunks()}),
                         [](const testing::TestParamInfo<ChunkPattern>& info) { return info.param.name; });

// A hole in the stream: the block it interrupted is dropped, the next byte starts a block.
TEST(BlockCutter, LossMidBlockDropsTheUnfinishedBlock)
{
    const std::vector<std::uint8_t> stream = numbered(4 * BlockBytes);
    tessaril::BlockCutter cutter(BlockBytes);
    Collected got;

    cutter.feed(std::span(stream).first(BlockBytes + 1000), SIZE_MAX, got.taker());
    EXPECT_EQ(cutter.pending(), 1000u);
    cutter.restart();
    EXPECT_EQ(cutter.pending(), 0u);
    cutter.feed(std::span(stream).subspan(2 * BlockBytes), SIZE_MAX, got.taker());

    ASSERT_EQ(got.blocks, 3u);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.begin() + BlockBytes, stream.begin()));
    EXPECT_TRUE(std::equal(got.bytes.begin() + BlockBytes, got.bytes.end(), stream.begin() + 2 * BlockBytes));
}

// Whoever takes the blocks has room for only so many: the cutter stops right after the last
// one it may hand on and says how far it got, so the rest can be fed again later.
TEST(BlockCutter, StopsAtTheBlockLimitAndResumesWhereItStopped)
{
    const std::vector<std::uint8_t> stream = numbered(5 * BlockBytes + 10);
    tessaril::BlockCutter cutter(BlockBytes);
    Collected got;

    std::size_t at = cutter.feed(std::span(stream).subspan(100), 0, got.taker());
    EXPECT_EQ(at, 0u);
    at = cutter.feed(stream, 2, got.taker());
    EXPECT_EQ(at, 2 * BlockBytes);
    EXPECT_EQ(got.blocks, 2u);
    EXPECT_EQ(cutter.pending(), 0u);
    at += cutter.feed(std::span(stream).subspan(at), SIZE_MAX, got.taker());
    EXPECT_EQ(at, stream.size());
    EXPECT_EQ(got.blocks, 5u);
    EXPECT_TRUE(std::equal(got.bytes.begin(), got.bytes.end(), stream.begin()));
}
