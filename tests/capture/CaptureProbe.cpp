// The sound input as the window uses it, reporting on standard output one line for each thing
// it does, for tests that drive a sound server from outside the program (the Windows build
// under wine):
//   open                           the input is open (and waits for something to record)
//   started                        a record stream began
//   lost                           a started recording ended by itself
//   cannot REASON                  an attempt failed: NoServer, NoDevice, AccessDenied,
//                                  DeviceInUse, PlaybackUnsupported or Other
//   block N HASH L1 ... L20        block N (from 1): FNV-1a of its bytes in hex, its levels
// With --playback it records what is played instead of the input; with --source KIND:NAME
// (KIND input, output or program, NAME as --list prints it) that source. It runs until its
// standard input closes.
//
// With --list it prints what can be recorded, as the build's source watch first tells it, and
// ends:
//   KIND<TAB>NAME<TAB>SHOWN        one line a source (KIND input, output or program)
//   missing<TAB>WHY                why a kind is not offered, if one is not
//   unreachable                    the sound system did not answer

#include "BandAnalyser.h"
#include "BandTable.h"
#include "ListingWatch.h"
#include "WaveInput.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::uint32_t fnv1a(const std::uint8_t* data, int size)
{
    std::uint32_t hash = 2166136261u;
    for (int i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

void say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* nameOf(tessaril::Trouble why)
{
    using tessaril::Trouble;
    switch (why) {
    case Trouble::None: return "None";
    case Trouble::NoServer: return "NoServer";
    case Trouble::NoDevice: return "NoDevice";
    case Trouble::AccessDenied: return "AccessDenied";
    case Trouble::DeviceInUse: return "DeviceInUse";
    case Trouble::PlaybackUnsupported: return "PlaybackUnsupported";
    case Trouble::Other: break;
    }
    return "Other";
}

// Prints the first listing the watch tells; false when none came in time.
bool list()
{
    constexpr auto AnswerLimit = std::chrono::seconds(20);
    std::mutex lock;
    std::condition_variable told;
    std::optional<tessaril::SourceListing> first;
    const std::unique_ptr<tessaril::ListingWatch> watch = tessaril::makeListingWatch();
    const bool started = watch->start({}, [&](const tessaril::SourceListing& listing) {
        const std::lock_guard<std::mutex> hold(lock);
        if (!first) {
            first = listing;
            told.notify_all();
        }
    });
    if (!started)
        return false;
    {
        std::unique_lock<std::mutex> hold(lock);
        told.wait_for(hold, AnswerLimit, [&] { return first.has_value(); });
    }
    watch->stop();
    if (!first)
        return false;
    if (!first->reachable)
        say("unreachable");
    for (const tessaril::SoundSource& source : first->sources)
        say(std::string(tessaril::namesOf(source.kind).word) + "\t" + source.name + "\t" + source.shown);
    if (!first->missing.empty())
        say("missing\t" + first->missing);
    return true;
}

// "KIND:NAME" as a source; none for a kind no word names.
std::optional<tessaril::SoundSource> sourceNamed(const std::string& text)
{
    const std::size_t colon = text.find(':');
    const std::optional<tessaril::SourceKind> kind =
        tessaril::kindNamed(colon == std::string::npos ? text : text.substr(0, colon));
    if (!kind)
        return std::nullopt;
    return tessaril::SoundSource(*kind, colon == std::string::npos ? std::string() : text.substr(colon + 1));
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--list")
        return list() ? 0 : 1;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tessaril"));

    tessaril::WaveInput input;
    input.samples = tessaril::SampleRate;
    input.BufferSize = static_cast<int>(tessaril::BlockSamples);
    tessaril::BandAnalyser analyser;
    tessaril::BandLevels levels;
    int blocks = 0;
    input.OnData = [&](QObject*, const std::uint8_t* data, int size) {
        analyser.analyse({data, static_cast<std::size_t>(size)}, levels);
        std::ostringstream line;
        line << "block " << ++blocks << " " << std::hex << std::setw(8) << std::setfill('0') << fnv1a(data, size)
             << std::dec;
        for (int band = 1; band <= tessaril::BandCount; ++band)
            line << " " << levels[band];
        say(line.str());
    };
    QObject::connect(&input, &tessaril::WaveInput::recordingStarted, [] { say("started"); });
    QObject::connect(&input, &tessaril::WaveInput::lost, [] { say("lost"); });
    QObject::connect(&input, &tessaril::WaveInput::cannotRecord,
                     [](tessaril::Trouble why) { say(std::string("cannot ") + nameOf(why)); });
    if (!args.empty() && args[0] == "--playback")
        input.source = tessaril::SourceKind::Playback;
    if (args.size() > 1 && args[0] == "--source") {
        const std::optional<tessaril::SoundSource> source = sourceNamed(args[1]);
        if (!source) {
            say("cannot open");
            return 2;
        }
        input.source = *source;
    }
    if (!input.open()) {
        say("cannot open");
        return 1;
    }
    say("open");

    // Standard input closing is the signal to end: a thread waits for it.
    QThread* watcher = QThread::create([] {
        std::string ignored;
        while (std::getline(std::cin, ignored)) {
        }
    });
    QObject::connect(watcher, &QThread::finished, &app, &QCoreApplication::quit);
    watcher->start();
    const int status = app.exec();
    input.close();
    watcher->wait();
    delete watcher;
    return status;
}
