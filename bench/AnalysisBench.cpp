// The cost of analysing one 100 ms block: the production path (coefficient tables, vectorised
// correlation) against the plain form that recomputes every coefficient per block.

#include "BandAnalyser.h"
#include "ReferenceAnalyser.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The amplitudes add up to 100 at most, so every sample stays between 28 and 228 and the cast to a
// byte cannot wrap; the first sample, where all three sines are zero, is 128.
std::vector<std::uint8_t> musicLikeBlock()
{
    std::vector<std::uint8_t> block(tessaril::BlockSamples);
    for (std::size_t i = 0; i < block.size(); ++i) {
        const double t = static_cast<double>(i) / tessaril::SampleRate;
        const double v = 50 * std::sin(2 * 3.14159265358979 * 220 * t) + 30 * std::sin(2 * 3.14159265358979 * 1760 * t)
                         + 20 * std::sin(2 * 3.14159265358979 * 7040 * t);
        block[i] = static_cast<std::uint8_t>(128 + std::lround(v));
    }
    return block;
}

void BM_AnalyseBlock(benchmark::State& state)
{
    // Block and analyser are built before the loop, so their setup stays out of the measured time.
    const auto block = musicLikeBlock();
    tessaril::BandAnalyser analyser;
    tessaril::BandLevels levels;
    for (auto _ : state) {
        analyser.analyse(block, levels);
        // Without these two calls the compiler could drop the analysis, as nothing reads the
        // levels.
        benchmark::DoNotOptimize(levels);
        benchmark::ClobberMemory();
    }
    // One item is one block, so at 100 ms a block, 10 items per second would be real time.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseBlock);

void BM_AnalyseBlockRecompute(benchmark::State& state)
{
    // The same input as in BM_AnalyseBlock, so the two timings differ only by the analysis.
    const auto block = musicLikeBlock();
    tessaril::BandLevels levels;
    for (auto _ : state) {
        tessaril::ReferenceAnalyser::analyse(block, levels);
        benchmark::DoNotOptimize(levels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseBlockRecompute);

} // namespace

BENCHMARK_MAIN();
