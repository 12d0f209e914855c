#pragma once

// Exact test sound, generated in code: sound tools dither 8-bit output.

#include "Rounding.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace tessaril::test {

inline std::vector<std::uint8_t> constantBlock(std::uint8_t value, std::size_t samples = 4410)
{
    return std::vector<std::uint8_t>(samples, value);
}

// sample[i] = 128 + round(amplitude * sin(2 pi f i / 44100)), counted from the start of the stream.
inline std::vector<std::uint8_t> tone(double frequency, std::size_t samples = 4410, double amplitude = 127.0,
                                      std::size_t firstIndex = 0)
{
    std::vector<std::uint8_t> out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(firstIndex + i) / 44100.0;
        out[i] = static_cast<std::uint8_t>(128 + roundHalfEven(amplitude * std::sin(phase)));
    }
    return out;
}

// A deterministic pseudo-random stream (xorshift), so failures can be replayed.
class NoiseSource {
public:
    explicit NoiseSource(std::uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint8_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint8_t>(state >> 32);
    }
    std::vector<std::uint8_t> block(std::size_t samples = 4410)
    {
        std::vector<std::uint8_t> out(samples);
        for (auto& s : out)
            s = next();
        return out;
    }

private:
    std::uint64_t state;
};

} // namespace tessaril::test
