#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tessaril {

// Changes the sample rate of a continuous mono stream of float samples (full scale ±1), for a
// sound system that delivers its mix at another rate than the analysis takes. A polyphase
// windowed-sinc filter: each output sample lies at an exact rational position between input
// samples (out/in reduced to L/M, one table row per phase), low-passed below the lower of the
// two Nyquist frequencies with a Kaiser window; each row sums to one, so constant sound stays
// constant. Output sample k is the input's sound at time k / outRate: nothing is shifted, the
// output only waits for the few input samples the filter reaches ahead. The stream is
// continuous across calls of convert() in pieces of any size until reset(). The tables are
// made once; convert() allocates nothing beyond `out`'s capacity.
class RateConverter {
public:
    // A converter from `inRate` to `outRate` samples per second; none when the two rates
    // need more than MaxPhases phases (no standard mix rate to 44,100 does).
    static std::optional<RateConverter> between(int inRate, int outRate);

    // Appends the output samples that `in` completes to `out`.
    void convert(std::span<const float> in, std::vector<float>& out);
    // Forgets the sound so far: what follows does not join it (a new stream, sound dropped).
    void reset();

    // Output samples that `inSamples` input samples can give at most.
    std::size_t outputFor(std::size_t inSamples) const;

    // out/in reduced to L/M with L above this needs too big a table.
    static constexpr int MaxPhases = 1024;

private:
    RateConverter(int phases, int step, int halfTaps, double cutoff);

    int phases;                       // L: output samples per M input samples
    int step;                         // M
    int halfTaps;                     // H: the filter reaches H input samples either side
    int taps;                         // 2H coefficients a phase
    std::vector<float> coefficients;  // phases rows of taps
    std::vector<float> history;       // the last `taps` inputs, kept twice over so a window is contiguous
    int write = 0;                    // where the next input goes in history's first half
    int phase = 0;                    // the next output lies phase/L past its base input
    int ahead = 0;                    // inputs still to come before the next output's window is whole
};

} // namespace tessaril
