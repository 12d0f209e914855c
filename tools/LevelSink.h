#pragma once

#include "BandLevels.h"

#include <cstdint>

namespace tessaril {

// Where StreamAnalyser puts each block's levels: printed lines, or the columns of a picture.
class LevelSink {
public:
    virtual ~LevelSink() = default;

    // Once, when the input's first sample has been read.
    virtual bool writeHeader() = 0;
    // False when the run must stop here: the output failed or a stop signal came.
    virtual bool write(std::uint64_t block, const BandLevels& levels) = 0;
};

} // namespace tessaril
