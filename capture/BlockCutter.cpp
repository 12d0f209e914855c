/*
 * Collects bytes in one reused buffer and lends it to the taker at each fill, so the span's
 * contents last only until more bytes are copied in.
 */
#include "BlockCutter.h"

#include <algorithm>
#include <cstring>

namespace tessaril {

BlockCutter::BlockCutter(std::size_t blockBytes) : block(blockBytes) {}

std::size_t BlockCutter::feed(std::span<const std::uint8_t> bytes, std::size_t maxBlocks, const Taker& take)
{
    std::size_t taken = 0;
    std::size_t completed = 0;
    // With a block size of zero, n would stay 0 and the loop never end.
    while (taken < bytes.size() && completed < maxBlocks && !block.empty()) {
        const std::size_t n = std::min(block.size() - fill, bytes.size() - taken);
        std::memcpy(block.data() + fill, bytes.data() + taken, n);
        fill += n;
        taken += n;
        if (fill == block.size()) {
            // Reset before the call, so pending() already reads 0 inside the taker.
            fill = 0;
            ++completed;
            take(block);
        }
    }
    return taken;
}

} // namespace tessaril
