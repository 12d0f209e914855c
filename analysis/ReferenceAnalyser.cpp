/*
 * Computes each level directly, sample by sample, without a table. It shares the coefficient and
 * rounding functions with the fast path, so equal sums give equal levels.
 */
#include "ReferenceAnalyser.h"

#include "BandTable.h"
#include "Coefficients.h"
#include "Rounding.h"

#include <cstddef>

namespace tessaril::ReferenceAnalyser {

std::int32_t bandLevel(std::span<const std::uint8_t> block, const BandSpec& band)
{
    // 32 bits are enough: the longest window reaches at most 4100 * 128 * 100 = 52,480,000.
    std::int32_t cosineSum = 0;
    std::int32_t sineSum = 0;
    for (int i = 0; i < band.length; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const int x = index < block.size() ? block[index] - ZeroLine : 0;
        cosineSum += x * cosineCoefficient(i, band.frequency);
        sineSum += x * sineCoefficient(i, band.frequency);
    }
    return levelFromSums(cosineSum, sineSum, band.divisor, band.scale);
}

void analyse(std::span<const std::uint8_t> block, BandLevels& levels)
{
    for (const BandSpec& band : BandTable)
        levels[band.band] = bandLevel(block, band);
}

} // namespace tessaril::ReferenceAnalyser
