#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaril {

// Turns sound in the form a sound system mixes in (interleaved frames of 32-bit float, 16-bit
// or 8-bit samples, any number of channels) into unsigned 8-bit mono, 128 the zero line. The
// channels of a frame are averaged; a float sample x becomes floor(x × 128) + 128, clipped to
// 0..255, the rule that keeps 8-bit sound that went through float exact; a 16-bit sample s
// becomes (s >> 8) + 128.
class MixConverter {
public:
    enum class Sample { Float32, Int16, UInt8 };

    MixConverter(Sample sample, int channels);

    // Appends one byte per whole frame of `frames` to `out`.
    void convert(std::span<const std::uint8_t> frames, std::vector<std::uint8_t>& out) const;
    // Appends one float per whole frame of `frames` to `out`, the channels' mean at full scale
    // ±1: a 16-bit sample s is s / 32768, an 8-bit one (u - 128) / 128. For sound that is
    // worked on (resampled) before it becomes 8 bits.
    void toMono(std::span<const std::uint8_t> frames, std::vector<float>& out) const;
    // The float rule for one sample.
    static std::uint8_t eightBit(double x);
    // The nearest 8-bit sample: for sound computed from other samples (resampled), so that
    // 8-bit sound that went through float and was resampled comes back as it was.
    static std::uint8_t nearestEightBit(double x);
    std::size_t frameBytes() const { return bytesPerFrame; }

private:
    Sample sample;
    int channels;
    std::size_t bytesPerFrame;
};

} // namespace tessaril
