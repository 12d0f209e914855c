#pragma once

#include "BandLevels.h"
#include "BandTable.h"

#include <array>
#include <cstdint>
#include <span>

namespace tessaril {

// Computes the twenty band levels of one block of unsigned 8-bit samples (128 = silence).
//
// Each band correlates the first n samples of the block with round(100 cos) and
// round(100 sin) of its frequency in 32-bit integers; the level is
// round((|A| + |B|) / d / s), ties to even. The coefficients depend only on band and
// index, so they are computed once, at first use, into 16-bit tables shared by every
// analyser; a block costs about 24,000 multiply-accumulates and no allocation.
//
// Only the first 4100 samples are read (the longest window), and never more than
// block.size(): samples that a short block lacks count as silence. The results are
// bit for bit those of ReferenceAnalyser.
class BandAnalyser {
public:
    BandAnalyser();

    void analyse(std::span<const std::uint8_t> block, BandLevels& levels);

    // Every window length rounded up to a whole number of vector lanes; the padding
    // coefficients are zero.
    static constexpr std::size_t Lanes = 16;
    static constexpr std::size_t PaddedSamples = (AnalysedSamples + Lanes - 1) / Lanes * Lanes;

private:
    alignas(64) std::array<std::int16_t, PaddedSamples> signedSamples{};  // block - 128, zero past the end
};

} // namespace tessaril
