#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tessaril {

// Cuts a byte stream that arrives in chunks of any size into blocks of exactly blockBytes,
// in order. A block is handed on only when it is whole; the bytes of an unfinished block wait
// for the next chunk, or are dropped when the stream breaks off (restart()).
class BlockCutter {
public:
    using Taker = std::function<void(std::span<const std::uint8_t> block)>;

    explicit BlockCutter(std::size_t blockBytes);

    // Takes bytes from the front of `bytes` until they are used up or `maxBlocks` blocks have
    // been completed and handed to `take`; returns how many bytes it took. The rest is for a
    // later call, once whoever takes the blocks has room again.
    std::size_t feed(std::span<const std::uint8_t> bytes, std::size_t maxBlocks, const Taker& take);

    // The stream broke off (a hole, a new stream): the unfinished block is dropped, so the next
    // byte starts a new block.
    void restart() { fill = 0; }

    std::size_t blockBytes() const { return block.size(); }
    std::size_t pending() const { return fill; }  // bytes of the unfinished block

private:
    std::vector<std::uint8_t> block;
    std::size_t fill = 0;
};

} // namespace tessaril
