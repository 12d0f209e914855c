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

std::uint8_t fromFloat(double x)
{
    return static_cast<std::uint8_t>(std::clamp(std::floor(x * 128.0) + 128.0, 0.0, 255.0));
}

} // namespace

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
                std::memcpy(&x, frame + 4 * c, 4);
                sum += x;
            }
            out.push_back(fromFloat(sum / channels));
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

} // namespace tessaril
