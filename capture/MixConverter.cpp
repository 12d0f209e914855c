/*
 * Reduces interleaved frames to one mono value each, either as unsigned 8-bit samples or as
 * floats. The constructor fixes the sample form and the frame size, and both conversions step
 * through the input by that size, leaving out an incomplete frame at the end. They append to the
 * caller's vector and keep nothing between calls, so a frame split across two calls is not joined.
 */
#include "MixConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessaril {

namespace {

std::size_t sampleBytes(MixConverter::Sample sample)
{
    switch (sample) {
    case MixConverter::Sample::Float32:
        return 4;
    case MixConverter::Sample::Int16:
        return 2;
    case MixConverter::Sample::UInt8:
        break;
    }
    return 1;
}

constexpr double Steps = 128.0;  // 8-bit steps from the zero line to full scale

} // namespace

// The clamp must come before the cast, because full scale does not fit a byte: 1.0 gives 256, held
// to 255, while -1.0 gives 0.
std::uint8_t MixConverter::eightBit(double x)
{
    return static_cast<std::uint8_t>(std::clamp(std::floor(x * Steps) + Steps, 0.0, 255.0));
}

// Half a step added before the floor rounds to nearest: 0.0077 is 0.9856 steps, which eightBit()
// turns into 128 and this into 129.
std::uint8_t MixConverter::nearestEightBit(double x)
{
    return eightBit(x + 0.5 / Steps);
}

// The frame size uses the member, already raised to at least 1, and not the parameter, so no later
// division is by zero.
MixConverter::MixConverter(Sample sample, int channels)
    : sample(sample), channels(std::max(channels, 1)),
      bytesPerFrame(sampleBytes(sample) * static_cast<std::size_t>(this->channels))
{
}

void MixConverter::convert(std::span<const std::uint8_t> frames, std::vector<std::uint8_t>& out) const
{
    const std::size_t count = frames.size() / bytesPerFrame;
    out.reserve(out.size() + count);
    for (std::size_t f = 0; f < count; ++f) {
        const std::uint8_t* frame = frames.data() + f * bytesPerFrame;
        switch (sample) {
        case Sample::Float32: {
            double sum = 0;
            for (int c = 0; c < channels; ++c) {
                float x = 0;
                // Copied bytewise because the input bytes need not be aligned for a float.
                std::memcpy(&x, frame + 4 * c, 4);
                sum += x;
            }
            out.push_back(eightBit(sum / channels));
            break;
        }
        case Sample::Int16: {
            int sum = 0;
            for (int c = 0; c < channels; ++c) {
                std::int16_t s = 0;
                std::memcpy(&s, frame + 2 * c, 2);
                sum += s;
            }
            // Rounded down, as an arithmetic shift rounds the single channel.
            const int mean = sum >= 0 ? sum / channels : -((-sum + channels - 1) / channels);
            // The mean stays within 16 bits, so the shift gives -128..127: -300 becomes -2, then
            // 126.
            out.push_back(static_cast<std::uint8_t>((mean >> 8) + 128));
            break;
        }
        case Sample::UInt8: {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += frame[c];
            out.push_back(static_cast<std::uint8_t>(sum / channels));
            break;
        }
        }
    }
}

void MixConverter::toMono(std::span<const std::uint8_t> frames, std::vector<float>& out) const
{
    const std::size_t count = frames.size() / bytesPerFrame;
    for (std::size_t f = 0; f < count; ++f) {
        const std::uint8_t* frame = frames.data() + f * bytesPerFrame;
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            switch (sample) {
            case Sample::Float32: {
                float x = 0;
                std::memcpy(&x, frame + 4 * c, 4);
                sum += x;
                break;
            }
            case Sample::Int16: {
                std::int16_t s = 0;
                std::memcpy(&s, frame + 2 * c, 2);
                sum += s / 32768.0;
                break;
            }
            case Sample::UInt8:
                // For one channel eightBit() undoes this exactly: 192 becomes 0.5, then 192 again.
                sum += (frame[c] - Steps) / Steps;
                break;
            }
        }
        out.push_back(static_cast<float>(sum / channels));
    }
}

} // namespace tessaril
