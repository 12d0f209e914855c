#pragma once

#include <soxr.h>

#include <span>
#include <vector>

namespace tessaril {

// Mono floating-point sound from any sample rate to 44,100 Hz with libsoxr, a piece at a
// time: memory stays at one piece however long the sound is, and the output is aligned
// with the input (the filter's delay is taken out).
class Resampler {
public:
    explicit Resampler(double inputRate);
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // The output for the next piece of input; valid until the next call.
    std::span<const float> process(std::span<const float> input);
    // The output still held in the filter once the input has ended.
    std::span<const float> finish();

private:
    void run(const float* input, std::size_t length);

    soxr_t resampler = nullptr;  // owned
    std::vector<float> piece;    // output of one soxr_process call
    std::vector<float> output;   // output of one process() or finish()
};

} // namespace tessaril
