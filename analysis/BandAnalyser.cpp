#include "BandAnalyser.h"

#include "CoefficientTable.h"
#include "Rounding.h"

#include <algorithm>

// The correlation loop is cloned for AVX2 where the compiler and loader support it
// (GNU ifunc); every x86-64 runs the baseline SSE2 clone otherwise. Not under ThreadSanitizer:
// the loader runs the clone resolver before the sanitizer's runtime is up, and the resolver
// crashes in the runtime's hooks. Integer sums are the same on either path.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define TESSARIL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSARIL_VECTOR_CLONES
#endif

namespace tessaril {

namespace {

struct Sums {
    std::int32_t cosine;
    std::int32_t sine;
};

// 16-bit samples times 16-bit coefficients summed in 32 bits: the shape that compilers
// turn into multiply-add instructions (pmaddwd). length is a whole number of lanes.
TESSARIL_VECTOR_CLONES
Sums correlate(const std::int16_t* samples, const std::int16_t* cosine, const std::int16_t* sine,
               std::size_t length)
{
    std::int32_t a = 0;
    std::int32_t b = 0;
    for (std::size_t i = 0; i < length; ++i) {
        a += static_cast<std::int32_t>(samples[i]) * cosine[i];
        b += static_cast<std::int32_t>(samples[i]) * sine[i];
    }
    return {a, b};
}

} // namespace

BandAnalyser::BandAnalyser()
{
    CoefficientTable::instance();  // build the tables now rather than on the first block
}

void BandAnalyser::analyse(std::span<const std::uint8_t> block, BandLevels& levels)
{
    // Every window starts at sample 0, so the shift to signed is done once per block.
    const std::size_t available = std::min(block.size(), AnalysedSamples);
    for (std::size_t i = 0; i < available; ++i)
        signedSamples[i] = static_cast<std::int16_t>(block[i] - ZeroLine);
    std::fill(signedSamples.begin() + static_cast<std::ptrdiff_t>(available), signedSamples.end(),
              std::int16_t{0});

    const CoefficientTable& table = CoefficientTable::instance();
    for (const BandSpec& spec : BandTable) {
        const CoefficientTable::Band& band = table.band(spec.band);
        const Sums sums = correlate(signedSamples.data(), band.cosine, band.sine, band.paddedLength);
        levels[spec.band] = levelFromSums(sums.cosine, sums.sine, spec.divisor, spec.scale);
    }
}

} // namespace tessaril
