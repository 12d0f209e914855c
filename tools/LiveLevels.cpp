/*
 * Picks a source, records it and prints the levels of each block while a Qt event loop runs. The
 * capture hands its samples to a callback that analyses them and writes a line at once, so nothing
 * queues up here. Changes in the capture's state go to standard error and do not end the run. A
 * failed write, the block limit and a stop signal each close the input and quit the loop.
 */
#include "LiveLevels.h"

#include "BandAnalyser.h"
#include "BandTable.h"
#include "Errors.h"
#include "LevelWriter.h"
#include "RunEnd.h"
#include "SourceLookup.h"
#include "StopSignals.h"
#include "Trouble.h"
#include "WaveInput.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

namespace tessaril {

namespace {

// How the analyser shows itself to the sound server: under its own name, as part of the program.
ClientIdentity identity()
{
    return {"tessaril-analyze", TESSARIL_APP_ID, TESSARIL_VERSION, ""};
}

// Why nothing is printed, in a line of standard error.
std::string reasonText(Trouble why, const SoundSource& source)
{
    const std::string name = shownName(source);
    switch (why) {
    case Trouble::None:
        return "recording " + name;
    case Trouble::NoServer:
        return "waiting for the sound server to start";
    case Trouble::NoDevice:
        if (source.kind == SourceKind::Program)
            return name + " is not playing";
        // Past this test the source follows the default, so the last message has no name to give.
        if (!source.followsDefault())
            return name + " is not there; waiting for it";
        return source.kind == SourceKind::Playback ? "no sound output to listen to" : "no sound input";
    case Trouble::AccessDenied:
        return "the system does not let this program record " + name;
    case Trouble::DeviceInUse:
        return name + " is in use by another program";
    case Trouble::PlaybackUnsupported:
        return source.kind == SourceKind::Program ? "this system cannot record one program's sound"
                                                  : "this build cannot record what is played";
    case Trouble::Other:
        break;
    }
    return name + " cannot be recorded now; trying again";
}

// The source the command line asks for; nullopt, having said why, with the exit status in
// `failed`.
std::optional<SoundSource> chosenSource(const CommandLine& commandLine, int& failed)
{
    // Playback wins over a source name, and with neither the default-constructed source is used;
    // `failed` stays untouched on these paths.
    if (commandLine.playback)
        return SoundSource(SourceKind::Playback);
    if (commandLine.source.empty())
        return SoundSource();
    const SourceLookup::Result named = SourceLookup::find(commandLine.source, identity());
    if (named.outcome == SourceLookup::Outcome::Found)
        return named.source;
    complain(named.why);
    // A lookup without an answer exits with 1, as an input failure; any other miss exits with 2,
    // as a wrong command line.
    failed = named.outcome == SourceLookup::Outcome::NoAnswer ? ExitStatus::InputFailed : ExitStatus::UsageWrong;
    return std::nullopt;
}

}  // namespace

int printLiveLevels(const CommandLine& commandLine)
{
    // QCoreApplication keeps references to these, so they are declared before it and outlive it.
    int argc = 1;
    char name[] = "tessaril-analyze";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The capture's own warnings repeat what is said here; QT_LOGGING_RULES still shows them.
    QLoggingCategory::setFilterRules(QStringLiteral("tessaril.capture.warning=false"));

    int failed = ExitStatus::Done;
    const std::optional<SoundSource> source = chosenSource(commandLine, failed);
    if (!source)
        return failed;

    LevelWriter writer(stdout, commandLine.csv ? LevelWriter::Format::Csv : LevelWriter::Format::Plain);
    writer.setFlushEachLine(true);
    // The header goes out before recording starts, so a CSV reader has it even while the source is
    // still awaited.
    if (!writer.writeHeader())
        return endOfRun(writer, true);

    BandAnalyser analyser;
    BandLevels levels;
    std::uint64_t block = 0;
    WaveInput input;
    input.samples = SampleRate;
    // Each OnData call counts as one block, so the buffer must hold exactly one block's samples.
    input.BufferSize = static_cast<int>(BlockSamples);
    input.source = *source;
    input.client = identity();
    input.OnData = [&](QObject*, const std::uint8_t* data, int size) {
        analyser.analyse(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)), levels);
        // The line gets the number before the increment, the limit sees the count after it: with a
        // limit of 3, blocks 0, 1 and 2 are printed. A limit of 0 means none.
        if (!writer.write(block++, levels) || (commandLine.blocks != 0 && block >= commandLine.blocks)) {
            input.close();
            QCoreApplication::quit();
        }
    };
    Trouble told = Trouble::None;
    QObject::connect(&input, &WaveInput::cannotRecord, &app, [&](Trouble why) {
        // A repeated state is told once. Recovery arrives as None and is told too, so the same
        // trouble is reported again if it returns later.
        if (why == told)
            return;
        told = why;
        complain(reasonText(why, *source));
    });

    std::optional<QSocketNotifier> stop;
    if (StopSignals::wakeDescriptor() >= 0) {
        stop.emplace(StopSignals::wakeDescriptor(), QSocketNotifier::Read);
        QObject::connect(&*stop, &QSocketNotifier::activated, &app, [&] {
            input.close();
            QCoreApplication::quit();
        });
    }
    if (!input.open()) {
        complain("cannot record: no thread could be made for it");
        return ExitStatus::InputFailed;
    }
    // Quitting before exec() has no effect, so a signal that came during set-up must skip the loop
    // here.
    if (StopSignals::received() == 0)
        app.exec();
    // After either quit path this is the second close, so close() must bear being repeated.
    input.close();
    return endOfRun(writer, true);
}

}  // namespace tessaril
