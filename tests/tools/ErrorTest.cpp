// Every way the input or the command line can be wrong: one line on standard error, no
// levels, and the exit status that says whose fault it is.

#include "SoundFileWriter.h"
#include "TestSignals.h"
#include "ToolTest.h"

#include <sndfile.h>

#include <filesystem>
#include <functional>

using namespace tessaril;
using namespace tessaril::test;

namespace {

// One refusal: how to set up the input, and the status and message that must follow. The arguments
// are made by a function because the directory is known only once the test runs, while the table
// is built before that.
struct ErrorCase {
    std::string name;
    // Prepares the input in the directory and returns the arguments.
    std::function<std::vector<std::string>(ToolTest& test, const std::string& dir)> arguments;
    // 1 when the input cannot be used, 2 when the command line itself is wrong.
    int exitCode;
    std::string message;  // the line without the "tessaril-analyze: " prefix; DIR is the directory
};

// Shows the case by name in GoogleTest's messages; the struct holds a function, which has no
// readable form.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class Errors : public ToolTestWithParam<ErrorCase> {};

TEST_P(Errors, GiveOneLineAndTheirExitStatus)
{
    const ErrorCase& c = GetParam();
    const std::string dir = directory.path();
    // This call also writes the files the case needs, so it has to come before the tool is run.
    const auto arguments = c.arguments(*this, dir);

    const ToolResult result = tool.run(arguments);

    // The directory goes along because the messages in the table say DIR where the tool prints the
    // real path.
    expectRefusal(result, c.exitCode, c.message, dir);
}

// The cases with status 1 come first, then those with status 2. The latter name files such as
// x.wav and a.wav that the table never creates, so they also show that the command line is judged
// before a file is opened: otherwise the missing file would be reported with status 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Errors,
    testing::Values(
        ErrorCase{"MissingFile", [](ToolTest&, const std::string& d) { return std::vector<std::string>{d + "/none.wav"}; },
                  1, "DIR/none.wav: No such file or directory"},
        ErrorCase{"Directory", [](ToolTest&, const std::string& d) { return std::vector<std::string>{d}; }, 1,
                  "DIR: is a directory"},
        ErrorCase{"RawDirectory",
                  [](ToolTest&, const std::string& d) { return std::vector<std::string>{"--raw", d}; }, 1,
                  "DIR: is a directory"},
        ErrorCase{"GarbageNamedWav",
                  [](ToolTest&, const std::string& d) {
                      // The fixed seed gives the same 3000 bytes on every run, so whether they
                      // happen to resemble a known format cannot vary between runs.
                      NoiseSource noise(1);
                      const auto bytes = noise.block(3000);
                      // The stream is a temporary that closes at the end of this statement, so the
                      // bytes are in the file before the arguments are returned.
                      std::ofstream(d + "/noise.wav", std::ios::binary)
                          .write(reinterpret_cast<const char*>(bytes.data()), 3000);
                      return std::vector<std::string>{d + "/noise.wav"};
                  },
                  1, "DIR/noise.wav: not a sound file that can be read (Format not recognised)"},
        ErrorCase{"OtherSampleRateNotToBeResampled",
                  [](ToolTest&, const std::string& d) {
                      // The file is sound in every other way; only its rate of 48000 Hz, declared
                      // in the last argument, conflicts with --no-resample.
                      SoundFileWriter::writeBytes(d + "/48k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, tone(1000),
                                                  48000);
                      return std::vector<std::string>{"--no-resample", d + "/48k.wav"};
                  },
                  1, "DIR/48k.wav: sample rate 48000 Hz, and --no-resample takes 44100 Hz only"},
        ErrorCase{"ChannelTheFileLacks",
                  [](ToolTest&, const std::string& d) {
                      // 8820 zeros in two channels are 4410 frames, one whole block, so the file
                      // has enough sound and is refused only for its channel count. Channels count
                      // from 1, which makes 3 the lowest number a stereo file lacks.
                      SoundFileWriter::writeShorts(d + "/stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2,
                                                   std::vector<short>(8820));
                      return std::vector<std::string>{"--channel", "3", d + "/stereo.wav"};
                  },
                  1, "DIR/stereo.wav: no channel 3, it has 2"},
        ErrorCase{"ZeroBytesNamedWav",
                  [](ToolTest&, const std::string& d) {
                      // Opening the stream is enough to create the file, with no bytes and so no
                      // header. The message therefore says there is no sound in it, unlike the
                      // case below of a valid file without samples.
                      std::ofstream(d + "/nothing.wav");
                      return std::vector<std::string>{d + "/nothing.wav"};
                  },
                  1, "DIR/nothing.wav: empty, no sound in it"},
        ErrorCase{"EmptyRawInput",
                  [](ToolTest&, const std::string&) { return std::vector<std::string>{"--csv", "--raw"}; },
                  1, "standard input: empty, no samples in it"},
        ErrorCase{"SoundFileWithoutSamples",
                  [](ToolTest&, const std::string& d) {
                      // Writing an empty list of samples still produces a WAV header, so the file
                      // opens as a sound file and is refused only because nothing follows the
                      // header.
                      SoundFileWriter::writeBytes(d + "/empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, {});
                      return std::vector<std::string>{d + "/empty.wav"};
                  },
                  1, "DIR/empty.wav: empty, no samples in it"},
        ErrorCase{"UnknownOption",
                  [](ToolTest&, const std::string&) { return std::vector<std::string>{"--loud", "x.wav"}; }, 2,
                  "unknown option '--loud'; try 'tessaril-analyze --help'"},
        ErrorCase{"StandardInputTwice",
                  [](ToolTest&, const std::string&) { return std::vector<std::string>{"--raw", "-", "-"}; }, 2,
                  "standard input named twice; it can be read only once"},
        ErrorCase{"ChannelNotANumber",
                  [](ToolTest&, const std::string&) { return std::vector<std::string>{"--channel", "left", "a.wav"}; },
                  2, "--channel needs a channel number, counted from 1; try 'tessaril-analyze --help'"},
        ErrorCase{"NoInput", [](ToolTest&, const std::string&) { return std::vector<std::string>{"--csv"}; }, 2,
                  "no input file; give a sound file, or --raw to read samples from standard input"}),
    [](const auto& info) { return info.param.name; });

} // namespace
