// How sound that is not 8-bit mono at 44,100 Hz reaches the bands: other rates resampled,
// decoders that work in floating point converted by the tool's own rule, one channel alone.

#include "LibraryLevels.h"
#include "SoundFileWriter.h"
#include "TestSignals.h"
#include "ToolTest.h"

#include <sndfile.h>

#include <cmath>
#include <sstream>

using namespace tessaril;
using namespace tessaril::test;

namespace {

// Bands are counted from one here, so this level stands at index 8 of a row.
constexpr int Band9 = 9;  // 1 kHz

// Splits the tool's output into one row per line, each with exactly BandCount levels. A line with
// too few numbers leaves zeros at the end of its row, and surplus fields are ignored.
std::vector<std::vector<int>> levelRows(const std::string& out)
{
    std::vector<std::vector<int>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        rows.emplace_back(BandCount);
        for (int& level : rows.back())
            fields >> level;
    }
    return rows;
}

// The peak is 32767, so rounding stays within the range of short on both sides. At 8000 Hz a 1000
// Hz sine has eight samples per period, and sample 2 is the first peak, 32767.
std::vector<short> fullScaleSine(double frequency, int rate, double seconds)
{
    std::vector<short> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(std::lround(32767 * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate)));
    return samples;
}

class Rates : public ToolTestWithParam<int> {};

// Both files hold the same tone for the same time, so a difference in the 1 kHz band can come only
// from the change of rate.
TEST_P(Rates, OneKilohertzKeepsItsBandLevelWhenResampled)
{
    const int rate = GetParam();
    const std::string native = file("native.wav");
    const std::string other = file("other.wav");
    SoundFileWriter::writeShorts(native, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, fullScaleSine(1000, 44100, 2), 44100);
    SoundFileWriter::writeShorts(other, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, fullScaleSine(1000, rate, 2), rate);

    const ToolResult reference = tool.run({native});
    const ToolResult result = tool.run({other});

    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Compares just the first line of the messages. Without any newline, npos + 1 wraps to 0 and
    // the comparison gets an empty string, which fails as it should.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
              "tessaril-analyze: " + other + ": resampled from " + std::to_string(rate) + " Hz to 44100 Hz\n");
    const int expected = levelRows(reference.out).at(0)[Band9 - 1];
    const auto rows = levelRows(result.out);
    // Two seconds have to give 20 rows at whatever rate they were stored, so resampling may
    // neither lose nor add a block. The size is asserted before the loop looks at each block, the
    // first and last included.
    ASSERT_EQ(rows.size(), 20u);
    for (std::size_t block = 0; block < rows.size(); ++block)
        EXPECT_NEAR(rows[block][Band9 - 1], expected, 4) << "block " << block;
}

// The rates lie on both sides of 44100 Hz. Even the lowest, 8000 Hz, can carry the 1 kHz tone,
// since its limit is 4000 Hz.
INSTANTIATE_TEST_SUITE_P(Resampled, Rates, testing::Values(48000, 22050, 96000, 8000),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

// Formats that libsndfile decodes to floating point give the lines of a float WAV holding
// the very samples the decoder gives: one rounding rule, whatever the container.
struct LossyCase {
    // Also becomes the end of the test's name, so it may hold only letters, digits and
    // underscores.
    std::string name;
    int format;
    int rate;
};

// Lets GoogleTest show the case by name in its messages instead of dumping the bytes of the
// struct.
void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.name; }

class FloatDecoded : public ToolTestWithParam<LossyCase> {};

// Encodes a stereo signal, decodes it here with libsndfile and stores the result as a float WAV.
// The tool then reads both files, and since the samples are the same, its output has to be the
// same too. Comparing with the signal before encoding would not work, because lossy encoding
// changes it.
TEST_P(FloatDecoded, FilesGiveTheLinesOfTheirDecodedSamplesInAFloatWav)
{
    const LossyCase& c = GetParam();
    if (!SoundFileWriter::canWrite(c.format, 2))
        GTEST_SKIP() << "libsndfile here cannot write " << c.name;
    NoiseSource noise(4);
    std::vector<short> stereo;
    // One second of sound: a 700 Hz sine on the left and noise on the right, so that swapped or
    // dropped channels would change the averaged samples less than they differ from each other.
    // Noise values are centred on 128 and scaled by 64, so 0 would give -8192 and 255 would give
    // 8128.
    for (std::size_t i = 0; i < static_cast<std::size_t>(c.rate); ++i) {
        stereo.push_back(static_cast<short>(9000 * std::sin(2 * M_PI * 700 * static_cast<double>(i) / c.rate)));
        stereo.push_back(static_cast<short>(64 * (noise.next() - 128)));
    }
    const std::string encoded = file("encoded");
    SoundFileWriter::writeShorts(encoded, c.format, 2, stereo, c.rate);

    SF_INFO info{};
    SNDFILE* in = sf_open(encoded.c_str(), SFM_READ, &info);
    ASSERT_NE(in, nullptr);
    // Leaves room for 2048 frames beyond the reported length, which is 4096 floats in stereo and
    // matches the read request below. The resize then trims the buffer to the frames really
    // returned.
    std::vector<float> decoded(static_cast<std::size_t>(info.frames) * 2 + 4096);
    decoded.resize(static_cast<std::size_t>(sf_readf_float(in, decoded.data(), info.frames + 2048)) * 2);
    sf_close(in);
    const std::string floatWav = file("decoded.wav");
    // Keeps the rate of the encoded file, so any resampling in the tool applies to both files
    // alike.
    SoundFileWriter::writeFloats(floatWav, SF_FORMAT_WAV | SF_FORMAT_FLOAT, decoded, c.rate, 2);

    const ToolResult fromEncoded = tool.run({encoded});
    const ToolResult fromFloat = tool.run({floatWav});

    ASSERT_EQ(fromEncoded.exitCode, 0) << fromEncoded.err;
    // Two empty outputs would be equal as well, so the comparison below needs this check.
    EXPECT_FALSE(fromEncoded.out.empty());
    EXPECT_EQ(fromEncoded.out, fromFloat.out);
}

// Opus gets 48000 Hz because the codec does not take 44100 Hz; that case therefore goes through
// resampling too.
INSTANTIATE_TEST_SUITE_P(Formats, FloatDecoded,
                         testing::Values(LossyCase{"Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
                                         LossyCase{"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
                                         LossyCase{"Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100}),
                         [](const auto& info) { return info.param.name; });

// Right is the inverted left: averaged they cancel to silence, alone each is heard.
class Channels : public ToolTest {};

TEST_F(Channels, ChannelsThatCancelAreHeardOneByOne)
{
    const auto left = tone(1000, 3 * BlockSamples, 100.0);
    std::vector<short> stereo;
    std::vector<std::uint8_t> right;
    // Mirrors each sample around 128: 28 is centred to -100, giving -25600 on the left, 25600 on
    // the right and 228 in the 8-bit copy. The tone has to stay within 1 to 255, as 0 would mirror
    // to 256, which fits neither type.
    for (const std::uint8_t sample : left) {
        const int centred = sample - 128;
        stereo.push_back(static_cast<short>(centred * 256));
        stereo.push_back(static_cast<short>(-centred * 256));
        right.push_back(static_cast<std::uint8_t>(128 - centred));
    }
    const std::string path = file("opposed.wav");
    SoundFileWriter::writeShorts(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, stereo);

    const ToolResult averaged = tool.run({path});
    const ToolResult first = tool.run({"--channel", "1", path});
    const ToolResult second = tool.run({"--channel=2", path});

    ASSERT_EQ(averaged.exitCode, 0) << averaged.err;
    // Silence in unsigned 8-bit samples is 128, not 0.
    EXPECT_EQ(averaged.out, libraryLines(std::vector<std::uint8_t>(3 * BlockSamples, 128)));
    EXPECT_EQ(first.out, libraryLines(left));
    EXPECT_EQ(second.out, libraryLines(right));
    // Shows that the tone does not happen to give the same lines as silence, which would make the
    // checks above meaningless.
    EXPECT_NE(first.out, averaged.out);
}

} // namespace
