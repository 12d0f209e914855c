/*
 * A ring of equal slots in one flat buffer, whose head and count change only under one mutex, so
 * one thread can push while another pops.
 */
#include "BlockQueue.h"

#include <algorithm>
#include <cstring>

namespace tessaril {

// At least one slot keeps the modulo in push() and pop() from dividing by zero.
BlockQueue::BlockQueue(std::size_t blocks, std::size_t blockBytes)
    : bytesPerBlock(blockBytes), capacity(std::max<std::size_t>(blocks, 1)), storage(capacity * blockBytes)
{
}

bool BlockQueue::push(std::span<const std::uint8_t> block)
{
    const std::scoped_lock guard(lock);
    if (count == capacity || block.size() != bytesPerBlock)
        return false;
    // With capacity 4, head 3 and count 2, the new block goes to slot 1.
    const std::size_t slot = (head + count) % capacity;
    std::memcpy(storage.data() + slot * bytesPerBlock, block.data(), bytesPerBlock);
    ++count;
    return true;
}

bool BlockQueue::pop(std::span<std::uint8_t> into)
{
    const std::scoped_lock guard(lock);
    if (count == 0 || into.size() != bytesPerBlock)
        return false;
    std::memcpy(into.data(), storage.data() + head * bytesPerBlock, bytesPerBlock);
    head = (head + 1) % capacity;
    --count;
    return true;
}

std::size_t BlockQueue::freeBlocks() const
{
    const std::scoped_lock guard(lock);
    // With a single pushing thread, this can only grow until that thread pushes again.
    return capacity - count;
}

std::size_t BlockQueue::queuedBlocks() const
{
    const std::scoped_lock guard(lock);
    return count;
}

} // namespace tessaril
