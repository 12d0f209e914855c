// Blocks in rotation between the recording thread and the event loop's thread.

#include "BlockQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<std::uint8_t> blockOf(std::uint8_t value, std::size_t bytes = 8)
{
    return std::vector<std::uint8_t>(bytes, value);
}

} // namespace

TEST(BlockQueue, FirstInFirstOutAndRefusesWhenFull)
{
    tessaril::BlockQueue queue(2, 8);
    std::vector<std::uint8_t> out(8);
    EXPECT_FALSE(queue.pop(out));
    EXPECT_TRUE(queue.push(blockOf(1)));
    EXPECT_TRUE(queue.push(blockOf(2)));
    EXPECT_FALSE(queue.push(blockOf(3)));  // full: nothing is overwritten
    EXPECT_EQ(queue.freeBlocks(), 0u);
    EXPECT_EQ(queue.queuedBlocks(), 2u);

    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out, blockOf(1));
    EXPECT_TRUE(queue.push(blockOf(4)));  // wraps round the storage
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out, blockOf(2));
    ASSERT_TRUE(queue.pop(out));
    EXPECT_EQ(out, blockOf(4));
    EXPECT_FALSE(queue.pop(out));
    EXPECT_EQ(queue.freeBlocks(), 2u);
}

TEST(BlockQueue, RefusesBlocksOfTheWrongSize)
{
    tessaril::BlockQueue queue(2, 8);
    std::vector<std::uint8_t> small(4);
    EXPECT_FALSE(queue.push(blockOf(1, 7)));
    EXPECT_TRUE(queue.push(blockOf(1)));
    EXPECT_FALSE(queue.pop(small));
    EXPECT_EQ(queue.queuedBlocks(), 1u);
}

// One thread pushes numbered blocks as fast as there is room, another takes them: every
// block arrives once, whole and in order (run under ThreadSanitizer or ASan for races).
TEST(BlockQueue, TwoThreadsPassEveryBlockInOrder)
{
    constexpr int Blocks = 20000;
    tessaril::BlockQueue queue(3, 64);
    std::thread producer([&queue] {
        for (int n = 0; n < Blocks;) {
            if (queue.push(blockOf(static_cast<std::uint8_t>(n), 64)))
                ++n;
            else
                std::this_thread::yield();
        }
    });
    std::vector<std::uint8_t> out(64);
    int received = 0;
    bool inOrder = true;
    while (received < Blocks) {
        if (!queue.pop(out)) {
            std::this_thread::yield();
            continue;
        }
        inOrder = inOrder && out == blockOf(static_cast<std::uint8_t>(received), 64);
        ++received;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.queuedBlocks(), 0u);
}
