#pragma once

#include "BandTable.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaril {

// The cosine and sine coefficients of every band, each window zero-padded to whole
// vector lanes, built once for the life of the process.
class CoefficientTable {
public:
    struct Band {
        const std::int16_t* cosine;
        const std::int16_t* sine;
        std::size_t paddedLength;
    };

    static const CoefficientTable& instance();

    const Band& band(int number) const { return bands[static_cast<std::size_t>(number - 1)]; }

private:
    explicit CoefficientTable(std::size_t lanes);

    std::vector<std::int16_t> storage;
    std::array<Band, BandCount> bands{};
};

} // namespace tessaril
