// Any bytes, any length: the fast band analysis must agree with the plain one, level for level.

#include "BandAnalyser.h"
#include "ReferenceAnalyser.h"

#include <cstdio>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static tessaril::BandAnalyser analyser;
    const std::span<const std::uint8_t> block(data, size);
    tessaril::BandLevels fast;
    tessaril::BandLevels reference;
    analyser.analyse(block, fast);
    tessaril::ReferenceAnalyser::analyse(block, reference);
    if (fast != reference) {
        for (int band = 1; band <= tessaril::BandCount; ++band)
            std::fprintf(stderr, "band %d: fast %d, reference %d\n", band, fast[band], reference[band]);
        std::abort();
    }
    return 0;
}
