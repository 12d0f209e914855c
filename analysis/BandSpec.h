#pragma once

#include <string_view>

namespace tessaril {

// One row of the band table: a single frequency correlated over a fixed window.
struct BandSpec {
    int band;                  // 1..20, ascending frequency; numbers the band's controls too
    int frequency;             // Hz
    int length;                // samples correlated, indices 0..length-1 of the block
    int divisor;               // always length - 1
    int scale;                 // final normalisation, per band group
    std::string_view caption;  // shown above the band's meter
};

} // namespace tessaril
