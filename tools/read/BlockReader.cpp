#include "BlockReader.h"

namespace tessaril {

bool BlockReader::next(std::span<std::uint8_t, BlockSamples> block)
{
    // Sources hand out what they have; a block is whole once enough pieces have come.
    std::size_t filled = 0;
    while (filled < block.size()) {
        const std::size_t got = source.read(block.subspan(filled));
        if (got == 0)
            break;
        filled += got;
    }
    samples += filled;
    remainder = filled < block.size() ? filled : 0;
    return filled == block.size();
}

} // namespace tessaril
