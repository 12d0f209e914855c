#pragma once

#include "BandTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessaril::SampleConversion {

// The rules that turn decoded sound into the unsigned 8-bit mono the bands are computed on.
// Every reader uses these, so a sound gives the same bytes whatever container it came in.

inline constexpr double FloatFullScale = 32768.0;  // +-1.0 maps onto the 16-bit range

// Floating point to 16 bits: floor(x * 32768), clipped at full scale, NaN taken as silence.
// A 16-bit sample s read as floating point (s / 32768) comes back as s exactly.
inline short fromFloat(double x)
{
    const double scaled = std::floor(x * FloatFullScale);
    return std::isnan(scaled) ? short{0} : static_cast<short>(std::clamp(scaled, -32768.0, 32767.0));
}

inline float toFloat(short s) { return static_cast<float>(s / FloatFullScale); }

// Floor division: the average of -1 and 0 is -1, as an arithmetic shift would round it.
inline std::int64_t averageRoundedDown(std::int64_t sum, int count)
{
    const std::int64_t quotient = sum / count;
    return (sum % count != 0 && sum < 0) ? quotient - 1 : quotient;
}

// The top eight bits of a 16-bit sample, on the unsigned bytes' zero line.
inline std::uint8_t toUnsignedByte(std::int64_t s) { return static_cast<std::uint8_t>((s >> 8) + ZeroLine); }

} // namespace tessaril::SampleConversion
