// Sound files of every kind give the known band levels, exactly.

#include "LibraryLevels.h"
#include "SoundFileWriter.h"
#include "TestSignals.h"
#include "ToolTest.h"

#include <sndfile.h>

using namespace tessaril;
using namespace tessaril::test;

namespace {

// One output line per block, with 20 levels separated by spaces, the lowest band number first. The
// newline belongs to the text so that rows can be joined into a whole output.
const std::string Silence = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
// The row for a block held at either end of the range: 255 and 0 give the same levels, so the
// direction of the offset makes no difference.
const std::string ConstantOffset = "1 0 0 0 0 0 0 0 0 0 0 0 0 1 5 6 7 10 10 3\n";
// The peak of 71 stands in ninth place; the smaller numbers around it are part of the exact result
// too.
const std::string OneKilohertz = "0 0 1 0 3 0 8 17 71 0 10 0 7 3 3 0 4 2 5 3\n";

// A container and sample type to store the same 8-bit sound in; the name also ends up in the test
// name.
struct Container {
    std::string name;
    int format;
};

void PrintTo(const Container& c, std::ostream* os) { *os << c.name; }

class KnownLevels : public ToolTestWithParam<Container> {};

// Silence, a block at 255, a block at 0 and a full-scale 1 kHz tone, in that order.
TEST_P(KnownLevels, EveryContainerGivesTheKnownRows)
{
    const Container& container = GetParam();
    if (!SoundFileWriter::canWrite(container.format, 1))
        GTEST_SKIP() << "libsndfile here cannot write " << container.name;
    const std::string path = file("known");
    // Four whole blocks, so four rows come out and nothing is left over, which is why standard
    // error must be empty.
    SoundFileWriter::writeBytes(path, container.format,
                                joined({constantBlock(128), constantBlock(255), constantBlock(0), tone(1000)}));

    const ToolResult result = tool.run({path});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Silence + ConstantOffset + ConstantOffset + OneKilohertz);
    EXPECT_EQ(result.err, "");
}

// The signed, 16-bit and 24-bit types must give back the 8-bit values unchanged, since all cases
// are compared with the same rows.
INSTANTIATE_TEST_SUITE_P(Containers, KnownLevels,
                         testing::Values(Container{"WavUnsigned8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
                                         Container{"AiffSigned8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
                                         Container{"FlacSigned8", SF_FORMAT_FLAC | SF_FORMAT_PCM_S8},
                                         Container{"Wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                         Container{"Flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                         Container{"Caf24", SF_FORMAT_CAF | SF_FORMAT_PCM_24}),
                         [](const auto& info) { return info.param.name; });

class ToolLevels : public ToolTest {};

TEST_F(ToolLevels, EachBandPeaksAtItsOwnFrequency)
{
    // Indexed by band number minus one. Each entry is the level a band shows for a tone at its own
    // frequency, not the levels of one output line.
    const std::vector<int> ownLevel = {58, 58, 58, 71, 71, 71, 71, 71, 71, 80,
                                       80, 80, 80, 80, 79, 80, 92, 93, 94, 91};
    std::vector<std::uint8_t> samples;
    // One block per band in table order, so output line k belongs to entry k of the table.
    for (const BandSpec& band : BandTable) {
        const auto block = tone(band.frequency);
        samples.insert(samples.end(), block.begin(), block.end());
    }
    const std::string path = file("bands.wav");
    SoundFileWriter::writeBytes(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, samples);

    const ToolResult result = tool.run({path});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    for (const BandSpec& band : BandTable) {
        ASSERT_TRUE(std::getline(lines, line)) << "no line for band " << band.band;
        std::istringstream fields(line);
        // The levels start at zero, so a line with too few numbers leaves zeros, which cannot
        // match an expected level of 58 or more.
        std::vector<int> levels(BandCount);
        for (int& level : levels)
            fields >> level;
        EXPECT_EQ(levels[static_cast<std::size_t>(band.band - 1)], ownLevel[static_cast<std::size_t>(band.band - 1)])
            << band.caption << " tone, line: " << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "extra line: " << line;
}

// Blocks whose phase does not restart, noise, and a leftover: the tool is the library block by block.
TEST_F(ToolLevels, LongFileMatchesTheLibraryBlockByBlock)
{
    NoiseSource noise(7);
    // The 100 extra samples push everything after the first tone off the block boundaries, so some
    // blocks hold the end of one sound and the start of the next.
    const auto samples = joined({tone(440, 3 * BlockSamples + 100, 90.0), noise.block(5 * BlockSamples),
                                 tone(5000, 2 * BlockSamples, 127.0, 17), noise.block(123)});
    const std::string path = file("long.wav");
    SoundFileWriter::writeBytes(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, samples);

    const ToolResult result = tool.run({path});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, libraryLines(samples));
    // The parts add up to 13330 + 22050 + 8820 + 123 = 44323 samples: ten blocks of 4410 and a
    // leftover of 223, which is the 100 and the 123 together.
    const std::size_t leftover = samples.size() % BlockSamples;
    EXPECT_EQ(result.err, "tessaril-analyze: " + std::to_string(leftover)
                              + " samples after the last whole block were not analysed\n");
}

// A chunk after the sound (here a LIST chunk with a title) is not taken for samples.
TEST_F(ToolLevels, ChunksAfterTheSoundAreNotSamples)
{
    const std::string path = file("titled.wav");
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        const auto block = tone(1000);
        // The raw write stores the bytes as they are, already in the unsigned 8-bit form the
        // format asks for.
        ASSERT_EQ(sf_write_raw(out, block.data(), static_cast<sf_count_t>(block.size())),
                  static_cast<sf_count_t>(block.size()));
        // Set after the samples are written, the title is stored behind them; set earlier, it
        // would go into the header and the test would lose its point.
        sf_set_string(out, SF_STR_TITLE, "a title long enough to fill more than a few samples");
        // Closing completes the header and writes the title, so it must happen before the tool
        // reads the file.
        sf_close(out);
    }

    const ToolResult result = tool.run({path});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, OneKilohertz);
    // The title is much shorter than a block, so taking it for samples would not add a row; it
    // would show only as a message about leftover samples here.
    EXPECT_EQ(result.err, "");
}

// Floating point has full scale at +-1.0 and is clipped beyond it: +2.0 and -2.0 as full
// scale (wrapping round would give something else), the tone as if it were 8-bit.
TEST_F(ToolLevels, FloatIsScaledToFullScaleAndClipped)
{
    std::vector<float> samples(BlockSamples, 2.0f);
    // Growing the vector keeps the first block at +2.0 and fills only the new second block with
    // -2.0.
    samples.resize(2 * BlockSamples, -2.0f);
    // Undoes the scaling to full scale, so that the tone comes back exactly: 255 becomes 127/128,
    // and that times 128 plus 128 is 255 again.
    for (const std::uint8_t sample : tone(1000))
        samples.push_back(static_cast<float>(sample - 128) / 128.0f);
    const std::string path = file("loud.wav");
    SoundFileWriter::writeFloats(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, samples);

    const ToolResult result = tool.run({path});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Clipped, +2.0 becomes 255 and -2.0 becomes 0, and both of these give the same offset row.
    EXPECT_EQ(result.out, ConstantOffset + ConstantOffset + OneKilohertz);
}

} // namespace
