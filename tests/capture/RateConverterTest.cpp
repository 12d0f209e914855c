// Sound mixed at another rate, brought to the analysis' 44,100 Hz: tones keep their bands and
// levels, the stream is one across packets, and constant 8-bit sound comes back as it was.

#include "RateConverter.h"
#include "BandAnalyser.h"
#include "BandTable.h"
#include "MixConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

using tessaril::MixConverter;
using tessaril::RateConverter;

namespace {

constexpr int OutRate = tessaril::SampleRate;
// Standard mix rates of Windows' audio engine.
const std::vector<int> MixRates{8000, 11025, 16000, 22050, 24000, 32000, 48000, 88200, 96000, 176400, 192000, 384000};

// A tone as 8-bit samples at `rate`, as a pipe source or a microphone's converter gives it.
std::vector<std::uint8_t> eightBitTone(double frequency, int rate, std::size_t samples)
{
    std::vector<std::uint8_t> tone(samples);
    for (std::size_t i = 0; i < samples; ++i)
        tone[i] = static_cast<std::uint8_t>(
            128 + std::lround(127 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate)));
    return tone;
}

// `in` through the converter in packets of changing sizes, the last one cut short.
std::vector<float> converted(RateConverter& converter, const std::vector<float>& in)
{
    static const std::size_t packetSizes[] = {441, 1, 480, 7, 1024, 160, 13};
    std::vector<float> out;
    std::size_t at = 0;
    for (std::size_t k = 0; at < in.size(); ++k) {
        const std::size_t size = std::min(packetSizes[k % std::size(packetSizes)], in.size() - at);
        converter.convert({in.data() + at, size}, out);
        at += size;
    }
    return out;
}

// 8-bit mono as WASAPI's mix delivers it: the float it comes as, resampled, back to 8 bits.
std::vector<std::uint8_t> resampledEightBit(RateConverter& converter, const std::vector<std::uint8_t>& in)
{
    std::vector<float> mono;
    MixConverter(MixConverter::Sample::UInt8, 1).toMono(in, mono);
    std::vector<std::uint8_t> out;
    for (const float x : converted(converter, mono))
        out.push_back(MixConverter::nearestEightBit(x));
    return out;
}

tessaril::BandLevels levelsOf(const std::vector<std::uint8_t>& sound, std::size_t from)
{
    tessaril::BandAnalyser analyser;
    tessaril::BandLevels levels;
    analyser.analyse({sound.data() + from, tessaril::BlockSamples}, levels);
    return levels;
}

int loudestBand(const tessaril::BandLevels& levels)
{
    return static_cast<int>(std::max_element(levels.values.begin(), levels.values.end()) - levels.values.begin()) + 1;
}

// Output samples at the start that the silence assumed before the stream still reaches, and
// at the end that wait for input yet to come: the filter's reach, with some room.
std::size_t filterReach(int rate)
{
    return static_cast<std::size_t>(std::ceil(40.0 * OutRate / std::min(rate, OutRate)));
}

std::vector<float> noise(std::size_t samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> sound(samples);
    for (float& x : sound)
        x = uniform(random);
    return sound;
}

} // namespace

// A tone recorded at a mix rate and resampled gives, block for block, the levels of the same
// tone recorded at 44,100: its own band the loudest, every band's level within one step of it.
TEST(RateConverter, TonesKeepTheirBandsAndLevels)
{
    struct Tone {
        int band;
        int rate;
    };
    std::vector<Tone> tones;
    for (const int rate : {48000, 96000, 32000})
        for (const int band : {1, 4, 9, 13, 15, 17, 19, 20})
            if (tessaril::bandSpec(band).frequency < 0.45 * std::min(rate, OutRate))
                tones.push_back({band, rate});

    for (const Tone& tone : tones) {
        const double frequency = tessaril::bandSpec(tone.band).frequency;
        SCOPED_TRACE(std::to_string(tone.rate) + " Hz mix, " + std::to_string(static_cast<int>(frequency))
                     + " Hz tone");
        const std::vector<std::uint8_t> direct = eightBitTone(frequency, OutRate, OutRate);
        auto converter = RateConverter::between(tone.rate, OutRate);
        const std::vector<std::uint8_t> resampled =
            resampledEightBit(*converter, eightBitTone(frequency, tone.rate, tone.rate));
        ASSERT_GE(resampled.size(), 5 * tessaril::BlockSamples);
        for (std::size_t block = 1; block < 5; ++block) {
            const std::size_t from = block * tessaril::BlockSamples;
            const tessaril::BandLevels want = levelsOf(direct, from);
            const tessaril::BandLevels got = levelsOf(resampled, from);
            EXPECT_EQ(loudestBand(got), tone.band);
            for (int band = 1; band <= tessaril::BandCount; ++band)
                EXPECT_LE(std::abs(got[band] - want[band]), 1)
                    << "band " << band << ": " << got[band] << " where 44,100 Hz gives " << want[band];
        }
    }
}

// Sound above what 44,100 Hz can hold (its Nyquist frequency, 22,050 Hz) is filtered away, not
// folded back into the bands: full-scale tones well inside the filter's stop band at the high
// mix rates come out within a step of silence in every band.
TEST(RateConverter, ToneAboveTheOutputsNyquistIsSilence)
{
    for (const int rate : {88200, 96000, 192000}) {
        for (const double frequency : {24000.0, 30000.0, 40000.0}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz mix, " + std::to_string(static_cast<int>(frequency)) + " Hz tone");
            auto converter = RateConverter::between(rate, OutRate);
            ASSERT_TRUE(converter);
            const std::vector<std::uint8_t> out =
                resampledEightBit(*converter, eightBitTone(frequency, rate, static_cast<std::size_t>(rate)));
            for (std::size_t from = filterReach(rate); from + tessaril::BlockSamples <= out.size();
                 from += tessaril::BlockSamples) {
                const tessaril::BandLevels got = levelsOf(out, from);
                for (int band = 1; band <= tessaril::BandCount; ++band)
                    EXPECT_LE(got[band], 1) << "band " << band << " at sample " << from;
            }
        }
    }
}

// Constant 8-bit sound at any mix rate comes back as the same bytes once the filter has
// left the silence before the stream's start behind (20 ms of each value).
TEST(RateConverter, ConstantSoundComesBackExactly)
{
    for (const int rate : MixRates) {
        auto converter = RateConverter::between(rate, OutRate);
        for (int value = 0; value < 256; ++value) {
            converter->reset();
            const std::vector<std::uint8_t> out =
                resampledEightBit(*converter, std::vector<std::uint8_t>(static_cast<std::size_t>(rate / 50),
                                                                        static_cast<std::uint8_t>(value)));
            const std::size_t settled = filterReach(rate);
            ASSERT_GT(out.size(), settled);
            EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(settled), out.end(),
                                    [&](std::uint8_t x) { return x == value; }))
                << value << " at " << rate << " Hz";
        }
    }
}

// The output is one stream whatever the packets: cut anywhere it is the same sound, sample
// for sample, as converted whole; reset() starts it as a new converter would.
TEST(RateConverter, PacketsMakeOneStreamUntilReset)
{
    const std::vector<float> sound = noise(20000, 1);
    auto whole = RateConverter::between(48000, OutRate);
    std::vector<float> wholeOut;
    whole->convert(sound, wholeOut);

    auto pieces = RateConverter::between(48000, OutRate);
    EXPECT_EQ(converted(*pieces, sound), wholeOut);

    std::vector<float> before;
    pieces->convert(noise(777, 2), before);
    pieces->reset();
    EXPECT_EQ(converted(*pieces, sound), wholeOut);
}

// Every standard mix rate gives 44,100 samples a second, less only the samples the filter
// still waits for; a ratio that would need too big a table is refused.
TEST(RateConverter, KeepsTheRate)
{
    for (const int rate : MixRates) {
        auto converter = RateConverter::between(rate, OutRate);
        ASSERT_TRUE(converter) << rate;
        const std::vector<float> twoSeconds(static_cast<std::size_t>(rate) * 2, 0.25f);
        const std::vector<float> out = converted(*converter, twoSeconds);
        const std::size_t waiting = filterReach(rate);
        EXPECT_LE(out.size(), static_cast<std::size_t>(OutRate) * 2) << rate;
        EXPECT_GE(out.size(), static_cast<std::size_t>(OutRate) * 2 - waiting) << rate;
        EXPECT_LE(out.size(), converter->outputFor(twoSeconds.size())) << rate;
    }
    EXPECT_FALSE(RateConverter::between(44101, OutRate));
    EXPECT_FALSE(RateConverter::between(0, OutRate));
}
