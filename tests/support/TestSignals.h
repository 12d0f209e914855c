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

// Sounds whose levels differ far from one block to the next in many bands, a block a number:
// rows from different blocks cannot pass for one another, and meters are always on their way.
inline const std::vector<std::uint8_t>& varyingBlock(std::size_t number)
{
    static const std::vector<std::vector<std::uint8_t>> sounds{
        constantBlock(128),     tone(1000.0), tone(250.0, 4410, 40.0),   tone(4000.0, 4410, 90.0),
        NoiseSource(7).block(), tone(64.0),   tone(16000.0, 4410, 60.0),
    };
    return sounds[(number * 3 + number / 7) % sounds.size()];
}

// Tones far apart, each lighting one band well above all others; a block holds a whole number
// of their periods, so a block's tone repeated is the tone going on.
inline constexpr double LowTone = 250;  // band 4, "250Hz"
inline constexpr int LowBand = 4;
inline constexpr double MidTone = 1000;  // band 9, "1KHz"
inline constexpr int MidBand = 9;
inline constexpr double HighTone = 2000;  // band 12, "2KHz"
inline constexpr int HighBand = 12;

// `seconds` of a tone at a moderate level, as a player plays it.
inline std::vector<std::uint8_t> toneFor(double frequency, int seconds)
{
    return tone(frequency, static_cast<std::size_t>(seconds) * 44100, 60);
}

} // namespace tessaril::test
