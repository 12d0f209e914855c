// What the tool prints: plain and CSV lines, the leftover note, help and version, and
// behaviour when standard output fails or goes away.

#include "LevelWriter.h"
#include "LibraryLevels.h"
#include "TestSignals.h"
#include "ToolTest.h"

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <sstream>

using namespace tessaril;
using namespace tessaril::test;

namespace {

// The size is the line count: text ending in a newline gets no extra empty entry, and empty text
// gives none. A last line without its newline still counts, so a test that cares about whole lines
// must check the last character too.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Splits one CSV record as RFC 4180 reads it: quoted fields may hold commas and doubled quotes.
std::vector<std::string> csvFields(const std::string& record)
{
    // One empty field to start with, so back() is valid at once and a record with 21 commas
    // outside quotes gives 22 fields. An empty record gives one empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        const char c = record[i];
        // This must come before the plain quote test: inside quotes a doubled quote stands for one
        // character and must not end the quoting. The second quote of the pair is skipped below.
        if (quoted && c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            // A comma inside quotes fails this test and falls through to be kept as text, so
            // "b,c.raw" in quotes stays one field.
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

class Csv : public ToolTest {};

TEST_F(Csv, HeaderNamesBandsByFrequencyAndRowsCarryBlockAndTime)
{
    NoiseSource noise(5);
    std::vector<std::uint8_t> samples;
    for (int b = 0; b < 124; ++b) {
        // Odd blocks are noise, even ones tones. As b is even for the tones, b % 20 takes the
        // table's entries 0, 2, 4 up to 18.
        const auto block = b % 2 ? noise.block() : tone(BandTable[static_cast<std::size_t>(b % 20)].frequency);
        samples.insert(samples.end(), block.begin(), block.end());
    }
    const std::string path = writeRaw("many.raw", samples);

    // The same file goes through both formats, so the plain lines serve as the expected levels for
    // the CSV rows.
    const ToolResult csv = tool.run({"--csv", "--raw", path});
    const ToolResult plain = tool.run({"--raw", path});

    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto csvLines = lines(csv.out);
    const auto plainLines = lines(plain.out);
    ASSERT_EQ(csvLines.size(), 125u);
    ASSERT_EQ(plainLines.size(), 124u);

    const std::vector<std::string> header = {"block",  "time_s", "64Hz",   "125Hz",  "180Hz",   "250Hz",
                                             "360Hz",  "500Hz",  "630Hz",  "800Hz",  "1000Hz",  "1200Hz",
                                             "1600Hz", "2000Hz", "2500Hz", "3200Hz", "4000Hz",  "6300Hz",
                                             "8000Hz", "10000Hz", "12000Hz", "16000Hz"};
    EXPECT_EQ(csvFields(csvLines[0]), header);
    // awk -F, and cut -d, split every line as a CSV reader does: no quotes anywhere.
    for (const std::string& line : csvLines)
        ASSERT_EQ(std::count(line.begin(), line.end(), ','), 21) << line;

    // A row's time is its block number divided by ten, the start of the block. The pairs sit
    // around the carries, 9 to 10 and 99, and end at the last block, 123.
    const std::vector<std::pair<std::size_t, std::string>> times = {
        {0, "0.0"}, {1, "0.1"}, {9, "0.9"}, {10, "1.0"}, {99, "9.9"}, {123, "12.3"}};
    for (const auto& [block, time] : times) {
        // Row 0 is the header, so block n is at n + 1.
        const auto fields = csvFields(csvLines[block + 1]);
        ASSERT_EQ(fields.size(), 22u) << csvLines[block + 1];
        EXPECT_EQ(fields[0], std::to_string(block));
        EXPECT_EQ(fields[1], time);
        std::string levels = fields[2];
        // Fields 2 to 21 joined by spaces must give the plain line of the same block exactly.
        for (std::size_t i = 3; i < fields.size(); ++i)
            levels += " " + fields[i];
        EXPECT_EQ(levels, plainLines[block]) << "block " << block;
    }
}

// Block numbers of hours of sound still give exact tenths of a second.
TEST(LevelWriterTimes, StayExactForLongSounds)
{
    // Only the start of each row is compared, up to the comma after the time, which shows that the
    // number ends there. The last block number does not fit in 32 bits, and its time needs twelve
    // digits.
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {36000, "36000,3600.0,"}, {863999, "863999,86399.9,"}, {123456789012ull, "123456789012,12345678901.2,"}};
    for (const auto& [block, start] : cases) {
        std::FILE* out = std::tmpfile();
        {
            // The writer has a scope of its own, so it is gone before the file is read back and
            // closed.
            LevelWriter writer(out, LevelWriter::Format::Csv);
            writer.write(block, BandLevels{});
            writer.flush();
        }
        // Changing from writing to reading on one stream needs a reposition in between.
        std::rewind(out);
        std::string text(start.size(), '\0');
        // Cut to what was really read, so that output that is too short fails the comparison as it
        // is, without trailing null characters.
        text.resize(std::fread(text.data(), 1, text.size(), out));
        std::fclose(out);
        EXPECT_EQ(text, start);
    }
}

// lines is the number of whole blocks in samples, and note is all that standard error may hold,
// empty when nothing is left over.
struct LeftoverCase {
    std::string name;
    std::size_t samples;
    std::size_t lines;
    std::string note;
};

// GoogleTest finds this by the argument's type and shows the case's name in its messages instead
// of the raw bytes.
void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class Leftover : public ToolTestWithParam<LeftoverCase> {};

TEST_P(Leftover, IsNotAnalysedAndNotedOnStandardError)
{
    const LeftoverCase& c = GetParam();
    NoiseSource noise(9);
    const std::string path = writeRaw("input.raw", noise.block(c.samples));

    const ToolResult result = tool.run({"--raw", path});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(lines(result.out).size(), c.lines);
    EXPECT_EQ(result.err, c.note);
}

// A block is 4410 samples, as OneShort's note shows. Many has 2 * 4410 + 123 = 8943 samples: two
// lines, 123 left over. One checks the singular wording, and the last two print no level line at
// all.
INSTANTIATE_TEST_SUITE_P(
    Ends, Leftover,
    testing::Values(LeftoverCase{"WholeBlocks", 2 * BlockSamples, 2, ""},
                    LeftoverCase{"Many", 2 * BlockSamples + 123, 2,
                                 "tessaril-analyze: 123 samples after the last whole block were not analysed\n"},
                    LeftoverCase{"One", BlockSamples + 1, 1,
                                 "tessaril-analyze: 1 sample after the last whole block was not analysed\n"},
                    LeftoverCase{"ShorterThanABlock", 100, 0,
                                 "tessaril-analyze: 100 samples after the last whole block were not analysed\n"},
                    LeftoverCase{"OneShort", BlockSamples - 1, 0,
                                 "tessaril-analyze: 4409 samples after the last whole block were not analysed\n"}),
    [](const auto& info) { return info.param.name; });

class Output : public ToolTest {};

TEST_F(Output, HelpAndVersionGoToStandardOutput)
{
    const ToolResult help = tool.run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(help.out.rfind("usage: tessaril-analyze", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const ToolResult version = tool.run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tessaril-analyze 0.2.0\n");
}

TEST_F(Output, FullDiskIsAWriteError)
{
    // On Linux each write to /dev/full fails with ENOSPC, whose text ends the expected message.
    const std::string path = writeRaw("input.raw", constantBlock(200, 3 * BlockSamples));

    const ToolResult result = tool.runInto("/dev/full", {"--raw", path});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tessaril-analyze: write error: No space left on device\n");
}

// head -1 on endless input: the tool ends by itself, quietly, once its reader has gone,
// with the status of a program that SIGPIPE ended.
TEST_F(Output, ReaderClosingThePipeEndsTheRunQuietly)
{
    ToolInput endless;
    // Zero bytes are a constant offset from the silent value 128, so the line expected below is
    // not all zeros.
    endless.file = "/dev/zero";

    const ToolResult result = tool.runReadingFirstLine({"--raw"}, endless);

    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "1 0 0 0 0 0 0 0 0 0 0 0 0 1 5 6 7 10 10 3\n");
    // No signal may have ended the process: the tool has to exit by itself with 128 + 13 = 141.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, 128 + SIGPIPE);
    EXPECT_EQ(result.err, "");
}

// A recorder piping live sound in: each block's line comes out while the pipe is still open,
// not when a large output buffer happens to fill.
TEST(LiveOutput, EachBlockIsPrintedAsSoonAsItIsComplete)
{
    int toTool[2];
    int fromTool[2];
    ASSERT_EQ(::pipe(toTool), 0);
    ASSERT_EQ(::pipe(fromTool), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added, so both copies to 0 and 1 must come before the
    // originals are closed.
    posix_spawn_file_actions_adddup2(&actions, toTool[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromTool[1], 1);
    // The child must not keep toTool[1]: holding the write end of its own input, it would wait for
    // an end of file that cannot come.
    for (int fd : {toTool[0], toTool[1], fromTool[0], fromTool[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    const std::string path = ToolProcess::toolPath();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), const_cast<char*>("--raw"), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 means success.
    ASSERT_EQ(::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toTool[0]);
    ::close(fromTool[1]);

    const auto block = constantBlock(255, BlockSamples);
    // One block and no more, with the write end left open, so neither further input nor an end of
    // file can be what brings the line out.
    ASSERT_EQ(::write(toTool[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));

    std::string line;
    pollfd ready{fromTool[0], POLLIN, 0};
    // A line may arrive in pieces, so reading goes on until the newline. If nothing comes for 30
    // seconds, poll returns 0 and the comparison below fails instead of the test hanging.
    while (line.find('\n') == std::string::npos && ::poll(&ready, 1, 30000) > 0) {
        char buffer[256];
        const ssize_t got = ::read(fromTool[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(toTool[1]);
    ::close(fromTool[0]);
    // Closing the write end has given the tool its end of input, without which this wait might not
    // return.
    int status = 0;
    ::waitpid(pid, &status, 0);

    EXPECT_EQ(line, "1 0 0 0 0 0 0 0 0 0 0 0 0 1 5 6 7 10 10 3\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

namespace {

// A stop signal while levels are going into a file: the file ends with a whole row and the
// status is 128 + the signal. The input is a long run of silence (a sparse file), so the
// tool is still busy when the first megabyte of rows has been written.
class Interrupted : public ToolTestWithParam<int> {};

TEST_P(Interrupted, RunLeavesWholeRowsAndSaysWhichSignal)
{
    const int signal = GetParam();
    const std::string input = file("long.raw");
    // resize_file needs an existing file, hence the empty one written first. 64 GiB at 4410 bytes
    // a block is about 15.6 million rows.
    std::filesystem::resize_file(std::filesystem::path(writeRaw("long.raw", {})), std::uintmax_t{64} << 30);
    const std::string output = file("levels.csv");

    const ToolResult result = tool.runSignalled(output, {"--csv", "--raw", input}, {}, 1, signal);

    EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
    EXPECT_EQ(result.err, "");
    // back() on an empty string is undefined, so the test stops here if nothing was written.
    ASSERT_FALSE(result.out.empty());
    // Needed beside the comma count: a row cut inside its last level would still have 21 commas.
    EXPECT_EQ(result.out.back(), '\n');
    for (const std::string& line : lines(result.out))
        ASSERT_EQ(std::count(line.begin(), line.end(), ','), 21) << line;
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return info.param == SIGINT ? "Sigint" : "Sigterm"; });

// Several files in one run: each file's blocks counted from 0, each line naming its file.
TEST_F(Output, SeveralFilesNameTheirLines)
{
    const std::string a = writeRaw("a.raw", constantBlock(255, 2 * BlockSamples));
    // The comma in this name makes the CSV row quote it, while the plain line shows it as it is.
    const std::string b = writeRaw("b,c.raw", constantBlock(128, BlockSamples));
    const std::string offset = "1,0,0,0,0,0,0,0,0,0,0,0,0,1,5,6,7,10,10,3";
    const std::string silence = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";

    const ToolResult csv = tool.run({"--csv", "--raw", a, b});
    const ToolResult plain = tool.run({"--raw", a, b});

    EXPECT_EQ(csv.exitCode, 0) << csv.err;
    // One header for the whole run, and the second file's row starts again at block 0 and time
    // 0.0.
    EXPECT_EQ(csv.out, LevelWriter::csvHeader(true) + "\n0,0.0," + offset + "," + a + "\n1,0.1," + offset + "," + a
                           + "\n0,0.0," + silence + ",\"" + b + "\"\n");
    std::string spaced = offset;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    EXPECT_EQ(lines(plain.out), (std::vector<std::string>{a + ": " + spaced, a + ": " + spaced,
                                                          b + ": 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}));
}

// A missing file among several: the others are still analysed, the status says one failed.
TEST_F(Output, AMissingFileAmongSeveralFailsTheRunButNotTheOthers)
{
    const std::string a = writeRaw("a.raw", constantBlock(255, BlockSamples));

    // The missing file comes first, so the second one is reached only if the run goes on after the
    // failure.
    const ToolResult result = tool.run({"--raw", file("none.raw"), a});

    EXPECT_EQ(result.exitCode, 1);
    // The line still carries its file's name, although only one of the two files gave any output.
    EXPECT_EQ(result.out, a + ": 1 0 0 0 0 0 0 0 0 0 0 0 0 1 5 6 7 10 10 3\n");
    EXPECT_EQ(result.err, "tessaril-analyze: " + file("none.raw") + ": No such file or directory\n");
}

} // namespace
