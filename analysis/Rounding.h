#pragma once

#include <cmath>
#include <cstdint>

namespace tessaril {

// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4). std::round would take ties away
// from zero and shift some levels and coefficients by one.
inline std::int32_t roundHalfEven(double value)
{
    const double down = std::floor(value);
    const double diff = value - down;
    double result = down;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(down, 2.0) != 0.0))
        result = down + 1.0;
    return static_cast<std::int32_t>(result);
}

// The level of a band from its two correlation sums: (|A| + |B|) / d / s, rounded.
inline std::int32_t levelFromSums(std::int32_t cosineSum, std::int32_t sineSum, int divisor, int scale)
{
    const auto magnitude = static_cast<double>(std::abs(static_cast<std::int64_t>(cosineSum))
                                               + std::abs(static_cast<std::int64_t>(sineSum)));
    return roundHalfEven(magnitude / divisor / scale);
}

} // namespace tessaril
