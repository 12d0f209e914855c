#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace tessaril {

// A fixed number of blocks in rotation between the thread that records and the thread that
// analyses. The recording side fills free blocks and the other side empties them in the same
// order; when every block is full the recording side waits (the sound server holds the rest,
// and drops what its own buffer cannot hold). Nothing is allocated after construction.
class BlockQueue {
public:
    BlockQueue(std::size_t blocks, std::size_t blockBytes);

    // Copies a whole block in; false (and nothing copied) when every block is full.
    bool push(std::span<const std::uint8_t> block);
    // Copies the oldest block out into `into` (blockBytes long); false when there is none.
    bool pop(std::span<std::uint8_t> into);
    std::size_t freeBlocks() const;
    std::size_t queuedBlocks() const;

    std::size_t blockBytes() const { return bytesPerBlock; }

private:
    const std::size_t bytesPerBlock;
    const std::size_t capacity;
    mutable std::mutex lock;
    std::vector<std::uint8_t> storage;  // capacity blocks, back to back
    std::size_t head = 0;               // oldest full block
    std::size_t count = 0;              // full blocks
};

} // namespace tessaril
