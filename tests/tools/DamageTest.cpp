// A damaged file ends the run with status 1 and one line that says what is wrong with it,
// after the levels of the whole blocks that could be read before the damage.

#include "SoundFileWriter.h"
#include "TestSignals.h"
#include "ToolTest.h"

#include <sndfile.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

using namespace tessaril;
using namespace tessaril::test;

namespace {

constexpr std::size_t SoundFrames = 3 * 44100;  // 3.0 s declared by every intact file

// A tone with noise on it, so that every encoder has something to spend its bytes on.
std::vector<short> sound()
{
    NoiseSource noise(21);
    std::vector<short> samples(SoundFrames);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(12000 * std::sin(2 * M_PI * 440 * static_cast<double>(i) / 44100)
                                        + 40 * (noise.next() - 128));
    return samples;
}

using Bytes = std::vector<char>;

Bytes readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes cutTo(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// 16 bytes in the middle of the file overwritten.
Bytes overwritten(Bytes bytes)
{
    for (std::size_t i = 0; i < 16; ++i)
        bytes[bytes.size() / 2 + i] = static_cast<char>(bytes[bytes.size() / 2 + i] ^ 0x5a);
    return bytes;
}

// A message against its pattern: '#' stands for a number of seconds, '*' for any words.
bool matches(std::string_view text, std::string_view pattern)
{
    if (pattern.empty())
        return text.empty();
    if (pattern[0] == '#' || pattern[0] == '*') {
        const auto fits = [&](char c) { return pattern[0] == '*' ? c != '\n' : (std::isdigit(c) || c == '.'); };
        for (std::size_t n = 1; n <= text.size() && fits(text[n - 1]); ++n)
            if (matches(text.substr(n), pattern.substr(1)))
                return true;
        return false;
    }
    return !text.empty() && text[0] == pattern[0] && matches(text.substr(1), pattern.substr(1));
}

struct DamageCase {
    std::string name;
    int format;
    std::function<Bytes(Bytes)> damage;
    std::string message;  // what follows "tessaril-analyze: FILE: ", a pattern for matches()
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedFiles : public ToolTestWithParam<DamageCase> {};

TEST_P(DamagedFiles, EndInOneLineAfterTheBlocksBeforeTheDamage)
{
    const DamageCase& c = GetParam();
    if (!SoundFileWriter::canWrite(c.format, 1))
        GTEST_SKIP() << "libsndfile here cannot write " << c.name;
    const std::string intact = file("intact");
    SoundFileWriter::writeShorts(intact, c.format, 1, sound());
    const std::string damaged = file("damaged");
    const Bytes bytes = c.damage(readBytes(intact));
    std::ofstream(damaged, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const ToolResult whole = tool.run({intact});
    const ToolResult result = tool.run({damaged});

    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(isOneMessageLine(result.err));
    EXPECT_TRUE(matches(result.err, "tessaril-analyze: " + damaged + ": " + c.message + "\n")) << result.err;
    EXPECT_EQ(whole.out.substr(0, result.out.size()), result.out) << "the lines before the damage differ";
    EXPECT_TRUE(result.out.empty() || result.out.back() == '\n');
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFiles,
    testing::Values(
        DamageCase{"OverwrittenFlac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, overwritten,
                   "damaged (*) after # s"},
        DamageCase{"TruncatedFlac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                   [](Bytes b) { return cutTo(b, b.size() * 4 / 10); }, "ends early: 3.0 s declared, # s read"},
        // 30,000 bytes: a 44-byte header and 14,978 frames.
        DamageCase{"TruncatedWav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, [](Bytes b) { return cutTo(b, 30000); },
                   "ends early: 3.0 s declared, 0.34 s read"},
        DamageCase{"TruncatedAiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, [](Bytes b) { return cutTo(b, 30000); },
                   "ends early: 3.0 s declared, 0.34 s read"},
        DamageCase{"TruncatedOgg", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                   [](Bytes b) { return cutTo(b, b.size() * 4 / 10); },
                   "ends early: cut off before the end of its stream, # s read"},
        DamageCase{"OverwrittenOgg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, overwritten,
                   "damaged (part of the stream is missing) after # s"}),
    [](const auto& info) { return info.param.name; });

// Formats whose decoder seeks cannot come through a pipe: the tool says so instead of
// passing on the decoder's confusion.
struct SeekingCase {
    std::string name;
    int format;
};

void PrintTo(const SeekingCase& c, std::ostream* os) { *os << c.name; }

class SeekingFormatOnAPipe : public ToolTestWithParam<SeekingCase> {};

TEST_P(SeekingFormatOnAPipe, IsRefusedInClearWords)
{
    const SeekingCase& c = GetParam();
    const std::string path = file("sound");
    SoundFileWriter::writeShorts(path, c.format, 1, sound());
    ToolInput input;
    const Bytes bytes = readBytes(path);
    input.pipe = std::vector<std::uint8_t>(bytes.begin(), bytes.end());

    const ToolResult result = tool.run({"-"}, input);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "tessaril-analyze: standard input: " + c.name
                              + " needs a seekable file, not a pipe; give the file's name instead\n");
}

INSTANTIATE_TEST_SUITE_P(Formats, SeekingFormatOnAPipe,
                         testing::Values(SeekingCase{"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                                         SeekingCase{"CAF", SF_FORMAT_CAF | SF_FORMAT_PCM_16}),
                         [](const auto& info) { return info.param.name; });

} // namespace
