#pragma once

#include "BandTable.h"

#include <array>
#include <cstdint>

namespace tessaril {

// The level of every band for the latest block, indexed by band number 1..20.
// All zero until the first block is analysed.
class BandLevels {
public:
    std::int32_t& operator[](int band) { return values[static_cast<std::size_t>(band - 1)]; }
    std::int32_t operator[](int band) const { return values[static_cast<std::size_t>(band - 1)]; }

    bool operator==(const BandLevels&) const = default;

    std::array<std::int32_t, BandCount> values{};  // values[0] is band 1
};

} // namespace tessaril
