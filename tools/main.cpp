// tessaril-analyze: the twenty band levels of every 100 ms block of sound files or a raw stream,
// printed as lines or drawn as a picture.

#include "CommandLine.h"
#include "Errors.h"
#include "LevelColumns.h"
#include "LevelPicture.h"
#include "LevelWriter.h"
#include "LiveLevels.h"
#include "PictureApplication.h"
#include "PictureFile.h"
#include "RawSource.h"
#include "RunEnd.h"
#include "SoundFileSource.h"
#include "StopSignals.h"
#include "StreamAnalyser.h"

#include "BandTable.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>

using namespace tessaril;

namespace {

// Help and version go through stdio; a failed write is still an error.
int printText(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fclose(stdout) == 0)
        return ExitStatus::Done;
    complain(std::string("write error: ") + std::strerror(errno));
    return ExitStatus::OutputFailed;
}

// A file is analysed as fast as it can be read and its levels go out in large writes. A
// live stream (a pipe from a recorder, a FIFO, a device) gets each block's line as soon as
// the block is complete.
bool isLiveInput(const std::string& input)
{
    struct stat status {};
    const int result = input == "-" ? ::fstat(0, &status) : ::stat(input.c_str(), &status);
    return result == 0 && !S_ISREG(status.st_mode);
}

std::string displayName(const std::string& input)
{
    return input == "-" ? std::string(StandardInputName) : input;
}

std::unique_ptr<SampleSource> openInput(const CommandLine& commandLine, const std::string& input)
{
    if (commandLine.raw) {
        if (commandLine.channel > 1)
            throw InputError(displayName(input) + ": no channel " + std::to_string(commandLine.channel)
                             + ", raw samples are mono");
        return RawSource::open(input);
    }
    auto source = SoundFileSource::open(input, {commandLine.channel, commandLine.resample});
    if (source->resampledFrom() != 0)
        complain(source->name() + ": resampled from " + std::to_string(source->resampledFrom()) + " Hz to "
                 + std::to_string(SampleRate) + " Hz");
    return source;
}

void noteLeftover(const std::string& name, bool several, std::size_t leftover)
{
    if (leftover == 0)
        return;
    const std::string prefix = several ? name + ": " : std::string();
    if (leftover == 1)
        complain(prefix + "1 sample after the last whole block was not analysed");
    else
        complain(prefix + std::to_string(leftover) + " samples after the last whole block were not analysed");
}

int analyse(const CommandLine& commandLine)
{
    const bool several = commandLine.inputs.size() > 1;
    LevelWriter writer(stdout, commandLine.csv ? LevelWriter::Format::Csv : LevelWriter::Format::Plain, several);
    StreamAnalyser analyser;
    bool allInputsRead = true;
    for (const std::string& input : commandLine.inputs) {
        if (StopSignals::received() != 0)
            break;
        const std::string name = displayName(input);
        writer.setInput(name);
        writer.setFlushEachLine(isLiveInput(input));
        try {
            const auto source = openInput(commandLine, input);
            const StreamAnalyser::Summary summary = analyser.run(*source, writer);
            if (!summary.written || StopSignals::received() != 0)
                break;  // stopped: the rest goes untold
            writer.flush();
            if (summary.samples == 0) {
                complain(name + ": empty, no samples in it");
                allInputsRead = false;
            }
            noteLeftover(name, several, summary.leftover);
        } catch (const InputError& error) {
            // The lines of the whole blocks before the damage come first.
            writer.flush();
            complain(error.what());
            allInputsRead = false;
        }
    }
    return endOfRun(writer, allInputsRead);
}

// --png: the input's levels drawn as a picture instead of printed. Only the columns are kept,
// however long the input; the picture appears once whole, also after damage, never after a
// stop signal.
int drawPicture(const CommandLine& commandLine)
{
    const PictureApplication application;
    if (!application.hasFonts())
        complain("no fonts found (fontconfig): the picture's text comes out as empty boxes");
    const std::string& input = commandLine.inputs.front();
    const std::string name = displayName(input);
    std::optional<PictureFile> picture;
    std::unique_ptr<SampleSource> source;
    try {
        picture.emplace(commandLine.png);  // an unwritable path is said before any sound is read
        source = openInput(commandLine, input);
    } catch (const OutputError& error) {
        complain(error.what());
        return ExitStatus::OutputFailed;
    } catch (const InputError& error) {
        complain(error.what());
        return ExitStatus::InputFailed;
    }

    const int width = commandLine.width > 0 ? commandLine.width : CommandLine::DefaultWidth;
    std::optional<std::uint64_t> declaredBlocks;
    if (const auto samples = source->declaredSamples())
        declaredBlocks = *samples / BlockSamples;
    LevelColumns columns(static_cast<std::size_t>(width), declaredBlocks);
    StreamAnalyser analyser;
    StreamAnalyser::Summary summary;
    bool damaged = false;
    try {
        summary = analyser.run(*source, columns);
    } catch (const InputError& error) {
        complain(error.what());
        damaged = true;
    }
    if (const int signal = StopSignals::received(); signal != 0)
        return ExitStatus::SignalBase + signal;
    if (columns.blocks() == 0) {
        if (!damaged)
            complain(summary.samples == 0 ? name + ": empty, no samples in it"
                                          : name + ": shorter than one block of 100 ms, no picture drawn");
        return ExitStatus::InputFailed;
    }
    if (!damaged)
        noteLeftover(name, false, summary.leftover);

    const QImage image = LevelPicture::draw(columns, width, {name, damaged});
    if (const int signal = StopSignals::received(); signal != 0)
        return ExitStatus::SignalBase + signal;
    try {
        picture->save(image);
    } catch (const OutputError& error) {
        complain(error.what());
        return ExitStatus::OutputFailed;
    }
    return damaged ? ExitStatus::InputFailed : ExitStatus::Done;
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
    StopSignals::install();

    CommandLine commandLine;
    try {
        commandLine = CommandLine::parse(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    } catch (const UsageError& error) {
        complain(error.what());
        return ExitStatus::UsageWrong;
    }

    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return printText(CommandLine::usage());
    case CommandLine::Action::Version:
        return printText(CommandLine::version());
    case CommandLine::Action::Analyse:
        break;
    }
    if (commandLine.live)
        return printLiveLevels(commandLine);
    return commandLine.png.empty() ? analyse(commandLine) : drawPicture(commandLine);
}
