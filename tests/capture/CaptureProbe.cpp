// The sound input as the window uses it, reporting on standard output one line for each thing
// it does, for tests that drive a sound server from outside the program (the Windows build
// under wine):
//   open                           the input is open (and waits for something to record)
//   started                        a record stream began
//   lost                           a started recording ended by itself
//   cannot REASON                  an attempt failed: NoServer, NoDevice, AccessDenied,
//                                  DeviceInUse, PlaybackUnsupported or Other
//   block N HASH L1 ... L20        block N (from 1): FNV-1a of its bytes in hex, its levels
// With --playback it records what is played instead of the input. It runs until its
// standard input closes.

#include "BandAnalyser.h"
#include "BandTable.h"
#include "WaveInput.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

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

} // namespace

int main(int argc, char* argv[])
{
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
    if (argc > 1 && std::string(argv[1]) == "--playback")
        input.Source = tessaril::SourceKind::Playback;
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
