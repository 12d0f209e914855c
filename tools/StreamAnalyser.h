#pragma once

#include "BandAnalyser.h"
#include "LevelSink.h"
#include "SampleSource.h"

#include <cstdint>

namespace tessaril {

// Runs a whole input through the band analysis, block by block, into a LevelSink
// (printed lines or a picture's columns).
// Memory stays at one block however long the input is. The CSV header goes out with the
// first sample, so an empty input (an error) prints nothing; a printing sink prints it once a run.
class StreamAnalyser {
public:
    struct Summary {
        std::uint64_t blocks = 0;   // whole blocks analysed and written
        std::uint64_t samples = 0;  // samples read, the leftover included
        std::size_t leftover = 0;   // samples after the last whole block, not analysed
        bool written = true;        // false if output failed or a stop signal came; the run stopped there
    };

    // Throws InputError if the source fails or turns out damaged; what was written stays written.
    Summary run(SampleSource& source, LevelSink& sink);

private:
    BandAnalyser analyser;
};

} // namespace tessaril
