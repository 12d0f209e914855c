// Sound in the form a sound system mixes it, turned into the 8-bit mono the analyser takes.

#include "MixConverter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using tessaril::MixConverter;

namespace {

template <typename T> std::vector<std::uint8_t> bytesOf(const std::vector<T>& samples)
{
    std::vector<std::uint8_t> bytes(samples.size() * sizeof(T));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<std::uint8_t> converted(MixConverter::Sample sample, int channels, const std::vector<std::uint8_t>& in)
{
    std::vector<std::uint8_t> out;
    MixConverter(sample, channels).convert(in, out);
    return out;
}

} // namespace

TEST(MixConverter, FloatFollowsTheFloorRuleAndClips)
{
    // Every 8-bit value that went through float (v - 128) / 128 comes back as it was.
    std::vector<float> exact;
    for (int v = 0; v < 256; ++v)
        exact.push_back(static_cast<float>(v - 128) / 128.0f);
    std::vector<std::uint8_t> expected;
    for (int v = 0; v < 256; ++v)
        expected.push_back(static_cast<std::uint8_t>(v));
    EXPECT_EQ(converted(MixConverter::Sample::Float32, 1, bytesOf(exact)), expected);

    const std::vector<float> edges{-1.5f, -1.0f, -0.0039f, 0.0f, 0.0039f, 0.999f, 1.0f, 7.0f};
    const std::vector<std::uint8_t> edgeBytes{0, 0, 127, 128, 128, 255, 255, 255};
    EXPECT_EQ(converted(MixConverter::Sample::Float32, 1, bytesOf(edges)), edgeBytes);
}

TEST(MixConverter, ChannelsAreAveragedBeforeConversion)
{
    // Stereo frames: (0.5, 0.5), (1.0, -1.0), (0.25, 0.0)
    const std::vector<float> stereo{0.5f, 0.5f, 1.0f, -1.0f, 0.25f, 0.0f};
    EXPECT_EQ(converted(MixConverter::Sample::Float32, 2, bytesOf(stereo)), (std::vector<std::uint8_t>{192, 128, 144}));

    const std::vector<std::int16_t> shorts{256, 256, -32768, -32768, 32767, 32767, -1, 0};
    EXPECT_EQ(converted(MixConverter::Sample::Int16, 2, bytesOf(shorts)),
              (std::vector<std::uint8_t>{129, 0, 255, 127}));

    EXPECT_EQ(converted(MixConverter::Sample::UInt8, 2, {10, 20, 255, 254}), (std::vector<std::uint8_t>{15, 254}));
}

TEST(MixConverter, APartFrameAtTheEndIsLeftOut)
{
    const std::vector<float> oneAndAHalf{0.0f, 0.0f, 0.5f};
    EXPECT_EQ(converted(MixConverter::Sample::Float32, 2, bytesOf(oneAndAHalf)), (std::vector<std::uint8_t>{128}));
}

// Sound to be resampled first: mono float at full scale ±1, and back to 8 bits by the nearest
// step, so that every 8-bit value comes back as it was, whatever form it came in.
TEST(MixConverter, MonoFloatAndBackToTheNearestStep)
{
    std::vector<std::uint8_t> everyValue;
    for (int v = 0; v < 256; ++v)
        everyValue.push_back(static_cast<std::uint8_t>(v));
    std::vector<std::int16_t> shorts;
    std::vector<float> floats;
    for (const std::uint8_t v : everyValue) {
        shorts.push_back(static_cast<std::int16_t>((v - 128) * 256));
        floats.push_back(static_cast<float>(v - 128) / 128.0f);
    }
    const struct {
        const char* name;
        MixConverter::Sample sample;
        std::vector<std::uint8_t> frames;
    } forms[] = {{"8-bit", MixConverter::Sample::UInt8, everyValue},
                 {"16-bit", MixConverter::Sample::Int16, bytesOf(shorts)},
                 {"float", MixConverter::Sample::Float32, bytesOf(floats)}};
    for (const auto& form : forms) {
        std::vector<float> mono;
        MixConverter(form.sample, 1).toMono(form.frames, mono);
        EXPECT_EQ(mono, floats) << form.name;
        std::vector<std::uint8_t> back;
        for (const float x : mono)
            back.push_back(MixConverter::nearestEightBit(x - 0.4f / 128));  // a resampler's small error
        EXPECT_EQ(back, everyValue) << form.name;
    }

    // Stereo (0.5, -0.25) and (1.0, 0.0): the channels' mean.
    std::vector<float> mono;
    MixConverter(MixConverter::Sample::Float32, 2).toMono(bytesOf(std::vector<float>{0.5f, -0.25f, 1.0f, 0.0f}), mono);
    EXPECT_EQ(mono, (std::vector<float>{0.125f, 0.5f}));
}
