#pragma once

#include "BandTable.h"
#include "SampleSource.h"

#include <cstdint>
#include <span>

namespace tessaril {

// Cuts a sample stream into whole 4410-sample blocks and counts what is left at the end.
// The only place that gathers a source's pieces into whole blocks.
class BlockReader {
public:
    explicit BlockReader(SampleSource& source) : source(source) {}

    // Fills block with the next whole block; false at the end of the input.
    bool next(std::span<std::uint8_t, BlockSamples> block);

    std::uint64_t samplesRead() const { return samples; }
    // Samples after the last whole block, known once next() has returned false.
    std::size_t leftover() const { return remainder; }

private:
    SampleSource& source;
    std::uint64_t samples = 0;
    std::size_t remainder = 0;
};

} // namespace tessaril
