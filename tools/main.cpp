// tessaril-analyze: the twenty band levels of every 100 ms block of a sound file or raw stream.

#include "CommandLine.h"
#include "InputError.h"
#include "LevelWriter.h"
#include "RawSource.h"
#include "SoundFileSource.h"
#include "StreamAnalyser.h"
#include "UsageError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include <sys/stat.h>

using namespace tessaril;

namespace {

constexpr int ExitInputError = 1;  // also output errors
constexpr int ExitUsageError = 2;
constexpr std::size_t OutputBufferBytes = 1 << 20;  // levels go out in large writes

void complain(const std::string& message)
{
    std::fprintf(stderr, "tessaril-analyze: %s\n", message.c_str());
}

// Closes standard output, reporting a failed write; a reader that went away is no failure.
int finishOutput(int writeError)
{
    if (std::fclose(stdout) != 0 && writeError == 0)
        writeError = errno != 0 ? errno : EIO;
    if (writeError == 0 || writeError == EPIPE)
        return 0;
    complain(std::string("write error: ") + std::strerror(writeError));
    return ExitInputError;
}

// A file is analysed as fast as it can be read and its levels go out in large writes. A
// live stream (a pipe from a recorder, a FIFO, a device) gets each block's line as soon as
// the block is complete.
bool isLiveInput(const CommandLine& commandLine)
{
    struct stat status {};
    const bool fromStdin = commandLine.input.empty() || commandLine.input == "-";
    const int result = fromStdin ? ::fstat(0, &status) : ::stat(commandLine.input.c_str(), &status);
    return result == 0 && !S_ISREG(status.st_mode);
}

int analyse(const CommandLine& commandLine)
{
    if (isLiveInput(commandLine))
        std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::unique_ptr<SampleSource> source;
    if (commandLine.raw)
        source = RawSource::open(commandLine.input);
    else
        source = SoundFileSource::open(commandLine.input);

    LevelWriter writer(stdout, commandLine.csv ? LevelWriter::Format::Csv : LevelWriter::Format::Plain);
    StreamAnalyser analyser;
    const StreamAnalyser::Summary summary = analyser.run(*source, writer);
    if (!summary.written)
        return finishOutput(writer.error());  // nobody to tell about leftovers
    writer.flush();

    if (summary.samples == 0) {
        complain(source->name() + ": no samples");
        finishOutput(writer.error());
        return ExitInputError;
    }
    if (summary.leftover == 1)
        complain("1 sample after the last whole block was not analysed");
    else if (summary.leftover > 1)
        complain(std::to_string(summary.leftover) + " samples after the last whole block were not analysed");
    return finishOutput(writer.error());
}

} // namespace

// Read by LeakSanitizer in sanitizer builds: libvorbis, under libsndfile, loses its
// vorbis_info on some broken Ogg streams. The leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

int main(int argc, char** argv)
{
    // A reader that stops early (head) turns into EPIPE on write, handled quietly.
    std::signal(SIGPIPE, SIG_IGN);
    static char outputBuffer[OutputBufferBytes];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    CommandLine commandLine;
    try {
        commandLine = CommandLine::parse(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    } catch (const UsageError& error) {
        complain(error.what());
        return ExitUsageError;
    }

    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fwrite(CommandLine::usage().data(), 1, CommandLine::usage().size(), stdout);
        return finishOutput(0);
    case CommandLine::Action::Version:
        std::fwrite(CommandLine::version().data(), 1, CommandLine::version().size(), stdout);
        return finishOutput(0);
    case CommandLine::Action::Analyse:
        break;
    }

    try {
        return analyse(commandLine);
    } catch (const InputError& error) {
        complain(error.what());
        finishOutput(0);
        return ExitInputError;
    }
}
