#pragma once

#include "BandLevels.h"
#include "BandSpec.h"

#include <cstdint>
#include <span>

namespace tessaril {

// The plain form of the analysis: every coefficient recomputed with std::cos/std::sin for
// every sample of every block. Slow (about 150x the table path) and kept as the yardstick
// that the fast path is tested and benchmarked against.
//
// Like BandAnalyser it reads at most the first 4100 samples and never past block.size();
// samples a short block lacks count as silence (128).
namespace ReferenceAnalyser {

std::int32_t bandLevel(std::span<const std::uint8_t> block, const BandSpec& band);
void analyse(std::span<const std::uint8_t> block, BandLevels& levels);

} // namespace ReferenceAnalyser
} // namespace tessaril
