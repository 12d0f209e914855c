// A day of sound through the real window, as fast as it will go, watching resident memory.
//
// The window is shown on Qt's offscreen platform and fed by calling WaveDataINN directly
// (startt would show the disclaimer and open the sound input). Events are processed every
// few blocks so that the logs lay out and the window paints, and the meter timers tick, as
// they do in the running program. The logs keep every line, but the lines are the window's
// history of levels, a byte a level: everything else must stay flat as the session grows.
//
// Resident memory is printed every 10,000 blocks, with the history's own share; after an hour
// of blocks and at the end it is printed on a line of its own. The fit is of resident memory
// less the history, sampled every SampleEveryBlocks once the first WarmupBlocks have laid out
// every level the logs show and the allocator has settled. The verdict takes the slope of the
// second half of the run, and the total growth over the whole of it.
//
// usage: tessaril-longrun [BLOCKS [MAX_SLOPE]]
//   BLOCKS     blocks to feed (default 864000 = 24 h of 100 ms blocks)
//   MAX_SLOPE  allowed growth of the second half in kB per 100,000 blocks (default 2048)
// Exit status 0: memory flat; 1: memory grew; 2: bad arguments or too short a run.

#include "LevelHistory.h"
#include "LineFit.h"
#include "ResidentMemory.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

constexpr long DefaultBlocks = 864'000;     // 24 h of 100 ms blocks
constexpr long EventsEveryBlocks = 10;      // one second of sound between event-loop turns
constexpr long ReportEveryBlocks = 10'000;  // a printed line
constexpr long WarmupBlocks = 6'000;        // ten minutes: settled before the fit
constexpr long SampleEveryBlocks = 120;     // a sample for the fit
constexpr long HourBlocks = 36'000;
constexpr double SlopeUnitBlocks = 100'000;  // slopes are given per this many blocks

// Limits on growth beside the history. Lines kept as text would cost 20 x 700 bytes a block
// (about 1.4 GB per 100,000 blocks); a leak of one 16-byte allocation per band and block would
// be 32 MB per 100,000 blocks. The default slope limit, 20 bytes a block, allows under 18 MB a
// day. It is held against the fitted slope less two standard
// errors, so that the allocator's steps of a few hundred kB cannot fail a short run,
// while a day's second half (360 samples) pins the slope down to a few kB.
constexpr double DefaultMaxSlopeKbPer100kBlocks = 2048.0;
constexpr double SlopeErrorsAllowed = 2.0;
constexpr double MaxGrowthKb = 16 * 1024;  // last sample over the first full-log one

// Bytes in use on the heap: flat while resident memory climbs means the allocator's free
// space is fragmenting; climbing with it means objects pile up.
long heapInUseKb()
{
    return static_cast<long>(mallinfo2().uordblks / 1024);
}

// A rotation of blocks that gives every band changing levels: tones across the bands at
// several strengths, noise and silence.
std::vector<std::vector<std::uint8_t>> soundBlocks()
{
    std::vector<std::vector<std::uint8_t>> blocks;
    const double frequencies[] = {64.0, 250.0, 630.0, 1000.0, 2500.0, 6300.0, 12000.0};
    const double amplitudes[] = {127.0, 40.0, 9.0};
    std::size_t start = 0;
    for (double amplitude : amplitudes)
        for (double frequency : frequencies) {
            blocks.push_back(tessaril::test::tone(frequency, 4410, amplitude, start));
            start += 4410;
        }
    tessaril::test::NoiseSource noise(20261216);
    for (int i = 0; i < 4; ++i)
        blocks.push_back(noise.block());
    blocks.push_back(tessaril::test::constantBlock(128));
    return blocks;
}

void printFit(const char* what, const LineFit& fit)
{
    std::printf("%s: %zu samples, first %.0f kB, last %.0f kB, min %.0f kB, max %.0f kB\n"
                "  slope %.1f kB per 100,000 blocks (standard error %.1f, slope/error %.1f), residual sd %.1f kB\n",
                what, fit.count(), fit.firstY(), fit.lastY(), fit.minY(), fit.maxY(), fit.slope() * SlopeUnitBlocks,
                fit.slopeError() * SlopeUnitBlocks, fit.slopeError() > 0 ? fit.slope() / fit.slopeError() : 0.0,
                fit.residualSd());
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const long blocks = argc > 1 ? std::atol(argv[1]) : DefaultBlocks;
    const double maxSlope = argc > 2 ? std::atof(argv[2]) : DefaultMaxSlopeKbPer100kBlocks;
    if (argc > 3 || blocks <= 0 || maxSlope <= 0) {
        std::fprintf(stderr, "usage: %s [BLOCKS [MAX_SLOPE_KB_PER_100000_BLOCKS]]  (defaults %ld, %.0f)\n", argv[0],
                     DefaultBlocks, DefaultMaxSlopeKbPer100kBlocks);
        return 2;
    }

    TForm1 form;
    form.show();
    QCoreApplication::processEvents();

    const std::vector<std::vector<std::uint8_t>> sound = soundBlocks();
    LineFit resident, heap;
    const LevelHistory& history = form.history();
    const auto historyKb = [&history] { return static_cast<long>(history.bytes() / 1024); };
    std::printf("%10s %10s %10s %10s %8s\n", "blocks", "rss_kB", "heap_kB", "history_kB", "s");
    std::printf("%10d %10ld %10ld %10ld %8.1f\n", 0, residentKb(), heapInUseKb(), historyKb(), 0.0);
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    for (long block = 1; block <= blocks; ++block) {
        // Step through the rotation by a stride prime to its length so neighbours differ.
        const auto& data = sound[static_cast<std::size_t>(block * 7) % sound.size()];
        form.WaveDataINN(&form.WaveIn, data.data(), static_cast<int>(data.size()));
        if (block % EventsEveryBlocks == 0)
            QCoreApplication::processEvents();
        if (block >= WarmupBlocks && block % SampleEveryBlocks == 0) {
            resident.add(static_cast<double>(block), static_cast<double>(residentKb() - historyKb()));
            heap.add(static_cast<double>(block), static_cast<double>(heapInUseKb() - historyKb()));
        }
        if (block % ReportEveryBlocks == 0 || block == blocks) {
            std::printf("%10ld %10ld %10ld %10ld %8.1f\n", block, residentKb(), heapInUseKb(), historyKb(), seconds());
            std::fflush(stdout);
        }
        if (block == HourBlocks || block == blocks)
            std::printf("after %.1f h of blocks: resident %.1f MB, the history of levels %.1f MB of it\n",
                        static_cast<double>(block) / HourBlocks, static_cast<double>(residentKb()) / 1024.0,
                        static_cast<double>(historyKb()) / 1024.0);
    }
    const double elapsed = seconds();

    std::printf("\n%ld blocks in %.1f s (%.3f ms a block, %.0fx real time)\n", blocks, elapsed,
                1000.0 * elapsed / static_cast<double>(blocks), static_cast<double>(blocks) / 10.0 / elapsed);
    const double secondHalf = static_cast<double>(std::max<long>(blocks / 2, WarmupBlocks));
    const LineFit settled = resident.from(secondHalf);
    if (settled.count() < 3) {
        std::printf("too few samples after the warm-up: run at least %ld blocks\n",
                    2 * (WarmupBlocks + 3 * SampleEveryBlocks));
        return 2;
    }
    printFit("resident memory less the history", resident);
    printFit("heap in use less the history", heap);
    std::printf("second half (blocks >= %.0f):\n", secondHalf);
    printFit("resident memory less the history", settled);
    printFit("heap in use less the history", heap.from(secondHalf));

    const double slope = settled.slope() * SlopeUnitBlocks;
    const double slopeError = settled.slopeError() * SlopeUnitBlocks;
    const double growth = resident.lastY() - resident.firstY();
    std::printf("limits: second-half slope of resident memory less the history - %.0f errors <= %.0f kB per 100,000 "
                "blocks (here %.1f), "
                "last - first <= %.0f kB (here %.0f)\n",
                SlopeErrorsAllowed, maxSlope, slope - SlopeErrorsAllowed * slopeError, MaxGrowthKb, growth);

    const bool flat = slope - SlopeErrorsAllowed * slopeError <= maxSlope && growth <= MaxGrowthKb;
    std::printf("%s\n", flat ? "memory flat: PASS" : "memory grows: FAIL");
    return flat ? 0 : 1;
}
