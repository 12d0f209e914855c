// Wider samples and several channels become the unsigned 8-bit mono the bands are computed on.

#include "LibraryLevels.h"
#include "SoundFileSource.h"
#include "SoundFileWriter.h"
#include "TestSignals.h"
#include "ToolTest.h"

#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <iterator>

using namespace tessaril;
using namespace tessaril::test;

namespace {

// Frames of 16-bit samples: the edges of the rounding first, then noise.
std::vector<short> framesFor(int channels, std::size_t frames, std::uint64_t seed)
{
    // A row holds one value per channel for up to three channels, and a narrower case uses only
    // the front of it. The rows catch rounding toward zero: in stereo {-1, 0} has the mean -0.5,
    // which rounds down to -1 and gives byte 127, where truncation would give 128. {-512, 0} gives
    // -256 and byte 127, while {-513, 0} gives -257 and byte 126.
    const std::vector<std::vector<short>> edges = {
        {-32768, -32768, -32768}, {32767, 32767, 32767}, {-1, 0, 0},   {1, 0, 0},       {-1, -1, 1},
        {-32768, 32767, 0},       {-512, 0, 0},          {-513, 0, 0}, {255, 256, -257}, {-257, -256, 0},
    };
    std::vector<short> samples;
    // The end of the copied range is begin plus channels, so channels must not exceed the three
    // values of a row.
    for (const auto& edge : edges)
        samples.insert(samples.end(), edge.begin(), edge.begin() + channels);
    NoiseSource noise(seed);
    // The ten edge frames count towards the total, so a request for fewer than ten frames still
    // returns ten.
    while (samples.size() < frames * static_cast<std::size_t>(channels))
        samples.push_back(static_cast<short>(noise.next() << 8 | noise.next()));
    return samples;
}

// What the tool should make of the frames, worked out the plain way: the mean rounded down,
// then its top eight bits as an unsigned byte.
std::vector<std::uint8_t> expectedBytes(const std::vector<short>& samples, int channels)
{
    std::vector<std::uint8_t> bytes;
    // The condition asks for a complete frame, so samples left over at the end that do not fill
    // one are ignored.
    for (std::size_t f = 0; f + static_cast<std::size_t>(channels) <= samples.size(); f += static_cast<std::size_t>(channels)) {
        double sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[f + static_cast<std::size_t>(c)];
        // Floor is needed because integer division rounds toward zero: three channels of -1, -1, 1
        // have the mean -1/3, which must become -1 and not 0.
        const double mean = std::floor(sum / channels);
        // Floor again, for negative means: -32768 gives -128 and byte 0, -1 gives -1 and byte 127,
        // and 32767 gives 127 and byte 255.
        bytes.push_back(static_cast<std::uint8_t>(std::floor(mean / 256.0) + 128));
    }
    return bytes;
}

// The name becomes the suffix of the test name, so it must be unique and hold only letters, digits
// and underscores. The format is libsndfile's container and sample type combined, and channels is
// at most 3 because of framesFor().
struct WideCase {
    std::string name;
    int format;
    int channels;
};

// GoogleTest finds this by argument type and prints the name in its messages instead of the bytes
// of the struct.
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class WideSamples : public ToolTestWithParam<WideCase> {};

TEST_P(WideSamples, ReaderGivesTheMeanRoundedDownAsUnsignedBytes)
{
    const WideCase& c = GetParam();
    if (!SoundFileWriter::canWrite(c.format, c.channels))
        GTEST_SKIP() << "libsndfile here cannot write " << c.name;
    // 500 frames past one block, so the length is not a multiple of the block size.
    const auto samples = framesFor(c.channels, BlockSamples + 500, 11);
    const std::string path = file("wide");
    SoundFileWriter::writeShorts(path, c.format, c.channels, samples);

    const auto source = SoundFileSource::open(path);
    // The buffer has room for 500 more samples than the file holds. Cut to the count that read()
    // returns, it differs in length from the expected bytes if that single call gives too few or
    // too many.
    std::vector<std::uint8_t> bytes(BlockSamples + 1000);
    bytes.resize(source->read(bytes));

    EXPECT_EQ(bytes, expectedBytes(samples, c.channels));
}

TEST_P(WideSamples, ToolGivesTheLibraryLevelsOfTheConvertedBytes)
{
    const WideCase& c = GetParam();
    if (!SoundFileWriter::canWrite(c.format, c.channels))
        GTEST_SKIP() << "libsndfile here cannot write " << c.name;
    // Exactly three blocks, so no samples are left over.
    const auto samples = framesFor(c.channels, 3 * BlockSamples, 12);
    const std::string path = file("wide");
    SoundFileWriter::writeShorts(path, c.format, c.channels, samples);

    const ToolResult result = tool.run({path});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, libraryLines(expectedBytes(samples, c.channels)));
}

INSTANTIATE_TEST_SUITE_P(Files, WideSamples,
                         testing::Values(WideCase{"Wav16Mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1},
                                         WideCase{"Wav16Stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
                                         WideCase{"Wav16ThreeChannels", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3},
                                         WideCase{"Flac16Stereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2}),
                         [](const auto& info) { return info.param.name; });

// The same sound reaches the tool through each way of giving it input.
struct InputCase {
    std::string name;
    std::vector<std::string> arguments;  // "FILE" stands for the prepared file
    bool fileOnStandardInput;            // else the file is named on the command line
    bool soundFile;                      // a WAV file, else raw bytes
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class InputWays : public ToolTestWithParam<InputCase> {};

TEST_P(InputWays, GiveTheSameLevels)
{
    const InputCase& c = GetParam();
    NoiseSource noise(3);
    // Three whole blocks and 10 samples more; those 10 are the ones counted in the expected
    // message below.
    const auto samples = joined({tone(250, 2 * BlockSamples), noise.block(BlockSamples), noise.block(10)});
    std::string path = file("input");
    if (c.soundFile)
        SoundFileWriter::writeBytes(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, samples);
    else
        writeRaw("input", samples);

    // Only an argument that is exactly FILE is replaced, so options and the dash reach the tool
    // unchanged.
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments)
        arguments.push_back(a == "FILE" ? path : a);
    ToolInput input;
    if (c.fileOnStandardInput) {
        std::ifstream in(path, std::ios::binary);
        // The stream buffer iterator copies every byte, whitespace included, so a WAV file goes
        // into the pipe with its header.
        input.pipe = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    const ToolResult result = tool.run(arguments, input);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, libraryLines(samples));
    EXPECT_EQ(result.err, "tessaril-analyze: 10 samples after the last whole block were not analysed\n");
}

// Only WavPipeDash goes without --raw, so there the tool has to recognise the WAV header from the
// pipe. The cases that read standard input do not mention FILE.
INSTANTIATE_TEST_SUITE_P(Ways, InputWays,
                         testing::Values(InputCase{"RawFile", {"--raw", "FILE"}, false, false},
                                         InputCase{"RawPipeNoFile", {"--raw"}, true, false},
                                         InputCase{"RawPipeDash", {"--raw", "-"}, true, false},
                                         InputCase{"WavPipeDash", {"-"}, true, true},
                                         InputCase{"OptionAfterFile", {"FILE", "--raw"}, false, false},
                                         InputCase{"DashDashThenFile", {"--raw", "--", "FILE"}, false, false}),
                         [](const auto& info) { return info.param.name; });

} // namespace
