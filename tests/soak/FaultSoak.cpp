// The real window recording through faults: an hour (by default) of sound through a private
// PulseAudio while FaultDriver kills, hangs, ends and restarts the server, unplugs and
// re-plugs the default source and changes the default, at random intervals of 10–60 s.
//
// The window (TForm1) runs on Qt's offscreen platform with its own sound input opened
// directly (startt would show the disclaimer); a wrapper around WaveIn.OnData counts the
// blocks it logs and still hands every one to the window. SoakFeeder feeds a tone in real
// time into the default source's FIFO from a thread of its own.
//
// It reports the blocks fed and logged, the blocks lost around each fault and how long
// recording took to come back, the blocks lost elsewhere (must be none), the longest gap of
// the event loop, resident memory at start and end, and whether the program is still alive
// and recording at the end.
//
// usage: tessaril-soak --server DIR --script sound-server.sh [--minutes M] [--seed S]
// DIR is a server started by `sound-server.sh start DIR --sources 2`, with DIR/env in this
// program's environment (tests/soak/soak.sh does all of it).
// Exit status 0: every fault recovered, nothing lost elsewhere, alive at the end; 1: not;
// 2: bad arguments or no recording at the start.

#include "BlockTally.h"
#include "FaultDriver.h"
#include "LoopGapLog.h"
#include "ResidentMemory.h"
#include "SoakClock.h"
#include "SoakFeeder.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>

namespace {

constexpr double DefaultMinutes = 60.0;
constexpr std::int64_t FirstRecordingTimeoutMs = 20'000;
constexpr std::int64_t FaultReserveMs = 30'000;   // no fault begins in the last 30 s: time to recover
constexpr std::int64_t QuietAfterFeedMs = 1'000;  // the feed has drained once nothing was logged for this long
constexpr std::int64_t ProgressEveryMs = 60'000;
constexpr double ToneHz = 1000.0;  // 100 whole periods a block: every block the same
constexpr double ToneAmplitude = 100.0;
constexpr std::size_t BlockBytes = 4410;  // 100 ms, unsigned 8-bit mono at 44,100 Hz

// Microseconds some task of the machine waited for a CPU (Linux pressure stall information).
long long cpuWaitUs()
{
    std::ifstream pressure("/proc/pressure/cpu");
    for (std::string line; std::getline(pressure, line);)
        if (const auto at = line.find("total="); line.rfind("some", 0) == 0 && at != std::string::npos)
            return std::atoll(line.c_str() + at + 6);
    return -1;
}

// Runs the event loop until `done` holds or `timeoutMs` passed; true if it holds.
bool waitFor(const std::function<bool()>& done, std::int64_t timeoutMs)
{
    const std::int64_t deadline = soakMs() + timeoutMs;
    while (!done()) {
        if (soakMs() > deadline)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct Options {
    QString serverDir;
    QString script;
    double minutes = DefaultMinutes;
    std::uint32_t seed = std::random_device{}();
};

bool parse(int argc, char* argv[], Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--server")
            options.serverDir = QString::fromLocal8Bit(value);
        else if (name == "--script")
            options.script = QString::fromLocal8Bit(value);
        else if (name == "--minutes")
            options.minutes = std::atof(value);
        else if (name == "--seed")
            options.seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
        else
            return false;
    }
    return argc % 2 == 1 && !options.serverDir.isEmpty() && !options.script.isEmpty() && options.minutes > 0;
}

bool inside(const std::vector<FaultDriver::Fault>& faults, std::int64_t ms)
{
    return std::any_of(faults.begin(), faults.end(),
                       [ms](const FaultDriver::Fault& f) { return ms >= f.startMs && ms <= f.endMs; });
}

}  // namespace

int main(int argc, char* argv[])
{
    soakMs();  // times in the report count from here
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --server DIR --script sound-server.sh [--minutes M] [--seed S]\n", argv[0]);
        return 2;
    }
    const auto durationMs = static_cast<std::int64_t>(options.minutes * 60'000.0);
    int sources = 2;
    {
        QFile file(options.serverDir + QStringLiteral("/sources"));
        if (file.open(QIODevice::ReadOnly))
            sources = std::max(1, file.readAll().trimmed().toInt());
    }
    std::printf("fault soak: %.1f min, seed %u, server %s, %d sources\n", options.minutes, options.seed,
                qPrintable(options.serverDir), sources);

    TForm1 form;
    form.show();
    QCoreApplication::processEvents();

    BlockTally tally;
    const tessaril::WaveInput::DataEvent windowHandler = form.WaveIn.OnData;
    form.WaveIn.OnData = [&](QObject* sender, const std::uint8_t* data, int size) {
        windowHandler(sender, data, size);
        const auto& levels = form.BandLevels.values;
        tally.blockLogged(soakMs(), std::all_of(levels.begin(), levels.end(), [](std::int32_t v) { return v == 0; }));
    };
    QObject::connect(&form.WaveIn, &tessaril::WaveInput::lost, [&] { tally.recordingLost(soakMs()); });
    QObject::connect(&form.WaveIn, &tessaril::WaveInput::recordingStarted, [&] { tally.recordingStarted(soakMs()); });

    if (!form.WaveIn.open()) {
        std::printf("the sound input did not open\n");
        return 2;
    }
    if (!waitFor([&] { return form.WaveIn.isRecording(); }, FirstRecordingTimeoutMs)) {
        std::printf("no recording within %lld s\n", static_cast<long long>(FirstRecordingTimeoutMs / 1000));
        return 2;
    }

    FaultDriver::Settings settings{options.script, options.serverDir, sources, options.seed, 0};
    const std::int64_t startMs = soakMs();
    const std::int64_t endMs = startMs + durationMs;
    settings.lastFaultStartMs = endMs - FaultReserveMs;

    SoakFeeder feeder(tessaril::test::tone(ToneHz, BlockBytes, ToneAmplitude), tally.logged());
    FaultDriver driver(settings, feeder, tally);
    LoopGapLog gaps;
    const long rssStartKb = residentKb();
    const long long cpuWaitStartUs = cpuWaitUs();
    gaps.start();
    feeder.start(driver.fifoOf(driver.defaultSourceAfterRestart()).toStdString());
    driver.start();

    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        std::printf("%8.1f s  fed %ld  logged %ld  backlog %ld  rss %ld kB  longest loop gap %lld ms\n",
                    (soakMs() - startMs) / 1000.0, feeder.fed(), tally.logged().load(),
                    feeder.fed() - tally.logged().load(), residentKb(), static_cast<long long>(gaps.longest().ms));
        std::fflush(stdout);
    });
    progress.start(ProgressEveryMs);

    // The last fault's window closed; feed on to the end, then stop and let the feed drain.
    bool faultsDone = false;
    driver.onFinished = [&] { faultsDone = true; };
    waitFor([&] { return faultsDone && soakMs() >= endMs; }, durationMs + 10 * FaultDriver::RecoveryTimeoutMs);
    progress.stop();
    const std::int64_t feedStoppedMs = soakMs();
    const bool recordingAtEnd = form.WaveIn.isRecording();
    const std::int64_t lastLoggedBeforeStop = tally.lastLoggedMs();
    const LoopGapLog::Gap longestGap = gaps.longest();
    feeder.stop();
    waitFor([&] { return soakMs() - std::max(tally.lastLoggedMs(), feedStoppedMs) > QuietAfterFeedMs; }, 10'000);
    const bool loopAnswering = soakMs() - gaps.lastTickMs() < 100;
    gaps.stop();
    const long rssEndKb = residentKb();
    const long long cpuWaitEndUs = cpuWaitUs();

    // ---- The report ----
    const auto& faults = driver.faults();
    const auto history = feeder.slotsFrom(0);
    const long fed = feeder.fed();
    const long logged = tally.logged().load();
    long lostAroundFaults = 0;
    bool allRecovered = true;
    for (const auto& f : faults) {
        lostAroundFaults += f.lost();
        allRecovered = allRecovered && f.recovered;
    }
    const long lostElsewhere = (fed - logged) - lostAroundFaults;

    // Blocks the pipe refused outside any fault: a recording that stalled would hold the pipe
    // full and refuse the feed rather than lose what was fed.
    long refusedOutside = 0;
    for (std::size_t i = 0; i + 1 < history.size(); ++i)
        if (history[i + 1].fed == history[i].fed && !inside(faults, history[i].ms))
            ++refusedOutside;
    // Between faults the backlog must come back to where it was: a rise that stays is a loss,
    // a rise that falls again is blocks logged late (the window's thread was held up).
    std::vector<std::pair<std::int64_t, long>> netOutside;  // (end of the stretch, net step)
    long mostWaitingOutside = 0;
    {
        std::size_t i = 0;
        while (i < history.size()) {
            while (i < history.size() && inside(faults, history[i].ms))
                ++i;
            if (i >= history.size())
                break;
            const std::size_t first = i;
            while (i + 1 < history.size() && !inside(faults, history[i + 1].ms)) {
                ++i;
                mostWaitingOutside = std::max(mostWaitingOutside, history[i].backlog() - history[first].backlog());
            }
            const long net = history[i].backlog() - history[first].backlog();
            if (net != 0)
                netOutside.push_back({history[i].ms, net});
            ++i;
        }
    }

    std::printf("\n==== fault soak: %.1f min of sound, seed %u ====\n", (feedStoppedMs - startMs) / 60'000.0,
                options.seed);
    const auto refusals = feeder.refusals();
    std::printf("blocks fed            %ld of %zu (refused: no FIFO or reader %ld, pipe full %ld, server gone %ld, "
                "written in parts %ld)\n",
                fed, history.size(), refusals.noFifo, refusals.full, refusals.gone, refusals.partial);
    std::printf("blocks logged         %ld (with no level at all: %ld)\n", logged, tally.silent());
    std::printf("lost around faults    %ld\n", lostAroundFaults);
    std::printf("lost elsewhere        %ld%s\n", lostElsewhere, lostElsewhere == 0 ? "" : "  <-- should be 0");
    std::printf("refused outside faults %ld (not fed: the pipe was full while recording was held up, "
                "no fault)\n",
                refusedOutside);
    for (const auto& [ms, net] : netOutside)
        std::printf("  backlog %+ld over the stretch between faults ending at %.1f s\n", net, ms / 1000.0);
    std::printf("most blocks waiting outside faults %ld (logged late, not lost)\n", mostWaitingOutside);
    std::printf("bytes left in a FIFO no longer fed: %ld\n", feeder.strandedBytes());

    std::printf("\nfaults: %zu\n", faults.size());
    std::printf("  %-9s %5s %6s %6s %14s %14s %14s %8s\n", "kind", "count", "lost", "max", "back mean s", "back max s",
                "silence max s", "lost/new");
    for (int k = 0; k < FaultDriver::KindCount; ++k) {
        const auto kind = static_cast<FaultDriver::Kind>(k);
        int count = 0, lostSignals = 0, startedSignals = 0;
        long lost = 0, maxLost = 0;
        double backSum = 0, backMax = 0, silenceMax = 0;
        for (const auto& f : faults) {
            if (f.kind != kind)
                continue;
            ++count;
            lost += f.lost();
            maxLost = std::max(maxLost, f.lost());
            const double back = f.backMs >= 0 ? (f.backMs - f.startMs) / 1000.0 : (f.endMs - f.startMs) / 1000.0;
            backSum += back;
            backMax = std::max(backMax, back);
            silenceMax = std::max(silenceMax, tally.longestSilence(f.startMs, f.endMs) / 1000.0);
            lostSignals += tally.lostBetween(f.startMs, f.endMs);
            startedSignals += tally.startedBetween(f.startMs, f.endMs);
        }
        if (count > 0)
            std::printf("  %-9s %5d %6ld %6ld %14.2f %14.2f %14.2f %4d/%-4d\n", FaultDriver::nameOf(kind), count, lost,
                        maxLost, backSum / count, backMax, silenceMax, lostSignals, startedSignals);
    }
    std::printf("  (back: from the fault's start to the first block logged after its last action; silence: the "
                "longest time without a logged block in its window; lost/new: the input's lost and "
                "recordingStarted reports)\n");
    std::printf("\nevery fault:\n");
    for (const auto& f : faults)
        std::printf("  %8.1f s  %-9s %-26s lost %3ld  back after %5.2f s (%.2f s after the last action)  "
                    "caught up %.2f s  %s%s\n",
                    f.startMs / 1000.0, FaultDriver::nameOf(f.kind), f.detail.c_str(), f.lost(),
                    f.backMs >= 0 ? (f.backMs - f.startMs) / 1000.0 : -1.0,
                    f.backMs >= 0 ? (f.backMs - f.actionEndMs) / 1000.0 : -1.0, (f.endMs - f.startMs) / 1000.0,
                    f.recovered ? "" : "NOT RECOVERED ", f.problem.c_str());

    std::int64_t longestOutside = 0;
    // Up to the end of the feed: stopping the feeder's thread holds the window up once, by design.
    for (const auto& gap : gaps.longGaps())
        if (gap.endMs <= feedStoppedMs && !inside(faults, gap.endMs - gap.ms) && !inside(faults, gap.endMs))
            longestOutside = std::max(longestOutside, gap.ms);
    std::printf("\nlongest event-loop gap %lld ms (at %.1f s, %s); outside faults %lld ms; gaps over %lld ms: %zu\n",
                static_cast<long long>(longestGap.ms), longestGap.endMs / 1000.0,
                inside(faults, longestGap.endMs) ? "during a fault" : "outside faults",
                static_cast<long long>(longestOutside), static_cast<long long>(LoopGapLog::ReportGapMs),
                gaps.longGaps().size());
    std::printf("feeder thread's latest wake-up %lld ms\n", static_cast<long long>(feeder.latestWake()));
    if (cpuWaitStartUs >= 0 && cpuWaitEndUs >= 0)
        std::printf("machine load          some task waited for a CPU %.0f %% of the time\n",
                    100.0 * static_cast<double>(cpuWaitEndUs - cpuWaitStartUs) / 1000.0
                        / static_cast<double>(soakMs() - startMs));
    std::printf("resident memory       start %ld kB, end %ld kB\n", rssStartKb, rssEndKb);
    const bool alive = loopAnswering && recordingAtEnd && feedStoppedMs - lastLoggedBeforeStop < 1000;
    std::printf("alive at the end      %s (event loop %s, input %s, last block %lld ms before the feed stopped)\n",
                alive ? "yes" : "NO", loopAnswering ? "answering" : "silent",
                recordingAtEnd ? "recording" : "not recording",
                static_cast<long long>(feedStoppedMs - lastLoggedBeforeStop));
    const bool pass = alive && allRecovered && lostElsewhere == 0;
    std::printf("%s\n", pass ? "PASS" : "FAIL");
    std::fflush(stdout);
    return pass ? 0 : 1;
}
