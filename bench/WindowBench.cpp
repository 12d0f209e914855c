// Cost of the main window's handlers on long logs and moving meters, on Qt's offscreen
// platform: a block's twenty log lines after a day of blocks, the paint pass a block causes, the
// two meter ticks, and saving a day's levels.

#include "BandLog.h"
#include "LevelHistory.h"
#include "LevelMeter.h"
#include "LevelSaver.h"
#include "LevelTable.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int Bands = 20;

// One window for every benchmark, filled with a day of blocks once.
TForm1& window()
{
    static const std::unique_ptr<TForm1> form = [] {
        auto created = std::make_unique<TForm1>();
        created->Timer1.stop();  // the benchmarks tick by hand
        created->Timer2.stop();
        created->show();
        QApplication::processEvents();
        return created;
    }();
    return *form;
}

constexpr std::uint64_t DayBlocks = 24 * 3600 * tessaril::BlocksPerSecond;
constexpr int Iterations = 600;  // a minute of blocks

// Blocks as fast as they go through the window, with no sound analysed: their levels only.
void feedLevels(TForm1& form, std::uint64_t blocks)
{
    static const std::vector<std::uint8_t> silence = tessaril::test::constantBlock(128);
    for (std::uint64_t block = 0; block < blocks; ++block)
        form.WaveDataINN(&form.WaveIn, silence.data(), static_cast<int>(silence.size()));
}

// A day of blocks, taken by the logs in one step as after a day out of sight.
void fillLogs(TForm1& form)
{
    if (form.history().end() >= DayBlocks)
        return;
    for (int k = 1; k <= Bands; ++k)
        form.Memo(k)->setHeld(true);
    feedLevels(form, DayBlocks - form.history().end());
    for (int k = 1; k <= Bands; ++k)
        form.Memo(k)->setHeld(false);
    QApplication::processEvents();
}

// A few different real blocks, so the lines are not all alike.
const std::vector<std::vector<std::uint8_t>>& blocks()
{
    static const std::vector<std::vector<std::uint8_t>> sound = [] {
        std::vector<std::vector<std::uint8_t>> made;
        tessaril::test::NoiseSource noise(7);
        for (double frequency : {64.0, 250.0, 1000.0, 4000.0, 12000.0})
            made.push_back(tessaril::test::tone(frequency));
        made.push_back(noise.block());
        made.push_back(tessaril::test::constantBlock(128));
        return made;
    }();
    return sound;
}

// One block through the window after a day of blocks: analysis, the history and twenty new lines.
void BM_WaveDataINNFullLogs(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    const auto& sound = blocks();
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& block = sound[next++ % sound.size()];
        form.WaveDataINN(&form.WaveIn, block.data(), static_cast<int>(block.size()));
    }
    state.counters["lines"] = form.Memo(1)->lineCount();
}
BENCHMARK(BM_WaveDataINNFullLogs)->Iterations(Iterations)->Unit(benchmark::kMicrosecond);

// One block as the screen gets it on long logs: the lines, then the paint pass they cause
// (the new lines in the twenty logs, and whatever else the appends asked to repaint).
void BM_BlockWithPaintFullLogs(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    QApplication::processEvents();
    const auto& sound = blocks();
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& block = sound[next++ % sound.size()];
        form.WaveDataINN(&form.WaveIn, block.data(), static_cast<int>(block.size()));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BlockWithPaintFullLogs)->Iterations(Iterations)->Unit(benchmark::kMicrosecond);

// The longest a block holds the event loop on long logs: its lines and the paint pass they cause.
void BM_LongestBlockFullLogs(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    QApplication::processEvents();
    const auto& sound = blocks();
    std::size_t next = 0;
    qint64 longestNs = 0;
    QElapsedTimer held;
    for (auto _ : state) {
        const auto& block = sound[next++ % sound.size()];
        held.start();
        form.WaveDataINN(&form.WaveIn, block.data(), static_cast<int>(block.size()));
        QApplication::processEvents();
        longestNs = std::max(longestNs, held.nsecsElapsed());
    }
    state.counters["longest_ms"] = static_cast<double>(longestNs) / 1e6;
}
BENCHMARK(BM_LongestBlockFullLogs)->Iterations(Iterations)->Unit(benchmark::kMicrosecond);

// The history and the twenty logs taking a block, to set against the analysis.
void BM_LogLinesFullLogs(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    for (auto _ : state)
        feedLevels(form, 1);
}
BENCHMARK(BM_LogLinesFullLogs)->Iterations(Iterations)->Unit(benchmark::kMicrosecond);

// A day's table of levels as text, as the save writes it.
void BM_LevelTableDay(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = LevelTable::csv(form.history().snapshot()).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LevelTableDay)->Iterations(3)->Unit(benchmark::kMillisecond);

// A day's save from the window, as a chosen file name starts it: the table written on the save's
// own thread beside its place, flushed to disk and renamed over the file of the run before,
// until the window hears that it is done; and the longest the window's event loop waited
// meanwhile for anything it had to do.
void BM_SaveLevelsDay(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("levels.csv"));
    LevelSaver& saver = *form.findChild<LevelSaver*>();
    qint64 longestGapNs = 0;
    for (auto _ : state) {
        QEventLoop loop;
        bool saved = false;
        const auto done = QObject::connect(&saver, &LevelSaver::finished, &loop, [&](bool ok) {
            saved = ok;
            loop.quit();
        });
        QElapsedTimer sinceTick;
        QTimer ticks;  // the event loop's turns while the file is written
        QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
            longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
            sinceTick.start();
        });
        ticks.start(1);
        sinceTick.start();
        if (saver.saveTo(path))
            loop.exec();
        QObject::disconnect(done);
        if (!saved)
            state.SkipWithError("the levels could not be saved");
    }
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
    state.counters["longest_gap_ms"] = static_cast<double>(longestGapNs) / 1e6;
}
BENCHMARK(BM_SaveLevelsDay)->Iterations(3)->Unit(benchmark::kMillisecond);

// Twenty logs taking a line each, shown like the window's: drawn from a history against Qt's
// plain text view, after 6,000 lines (the text view's cost grows with its lines; a log's does not).
template <bool TextView> void appendGrowing(benchmark::State& state)
{
    LevelHistory history;
    std::vector<std::unique_ptr<QAbstractScrollArea>> logs;
    for (int k = 1; k <= Bands; ++k) {
        std::unique_ptr<QAbstractScrollArea> log;
        if constexpr (TextView)
            log = std::make_unique<QPlainTextEdit>();
        else
            log = std::make_unique<BandLog>(history, k);
        log->resize(49, 145);
        log->show();
        logs.push_back(std::move(log));
    }
    int level = 0;
    const auto addLine = [&] {
        tessaril::BandLevels levels;
        for (int k = 1; k <= Bands; ++k)
            levels[k] = level;
        history.add(levels);
        for (auto& log : logs) {
            if constexpr (TextView)
                static_cast<QPlainTextEdit*>(log.get())->appendPlainText(QString::number(level));
            else
                static_cast<BandLog*>(log.get())->blockAdded();
        }
        level = (level + 7) % 90;
    };
    for (int i = 0; i < 6000; ++i)
        addLine();
    QApplication::processEvents();
    for (auto _ : state)
        addLine();
}
void BM_TwentyLogLines(benchmark::State& state)
{
    appendGrowing<false>(state);
}
void BM_TwentyTextViewLines(benchmark::State& state)
{
    appendGrowing<true>(state);
}
BENCHMARK(BM_TwentyLogLines)->Iterations(Iterations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwentyTextViewLines)->Iterations(Iterations)->Unit(benchmark::kMicrosecond);

// Sets every meter to one position and every level to another, outside the timing.
void resetMeters(TForm1& form, int position, int level)
{
    for (int k = 1; k <= Bands; ++k) {
        form.ProgressBar(k)->setValue(position);
        form.BandLevels[k] = level;
    }
}

// One kind of tick with all twenty meters moving: they go from one end to the other and
// are put back (untimed) after every twentieth tick.
template <void (TForm1::*Tick)(QObject*)>
void tickWithEveryMeterMoving(benchmark::State& state, int from, int to)
{
    TForm1& form = window();
    resetMeters(form, from, to);
    int ticks = 0;
    for (auto _ : state) {
        (form.*Tick)(&form);
        if (++ticks % 20 == 0) {
            state.PauseTiming();
            resetMeters(form, from, to);
            state.ResumeTiming();
        }
    }
}

void BM_FallTick(benchmark::State& state)
{
    tickWithEveryMeterMoving<&TForm1::Timer1Timer>(state, 20, 0);
}
BENCHMARK(BM_FallTick)->Iterations(200000);

void BM_RiseTick(benchmark::State& state)
{
    tickWithEveryMeterMoving<&TForm1::Timer2Timer>(state, 0, 20);
}
BENCHMARK(BM_RiseTick)->Iterations(200000);

// What the ticks leave for the next frame: one paint of the strip of twenty moved meters
// (the meters themselves wait for the frame, so the paint is asked for here directly).
void BM_PaintMovedMeters(benchmark::State& state)
{
    TForm1& form = window();
    const QRect strip = form.ProgressBar(1)->geometry().united(form.ProgressBar(Bands)->geometry());
    QApplication::processEvents();
    int position = 0;
    for (auto _ : state) {
        state.PauseTiming();
        position = position == 0 ? 20 : position - 1;
        resetMeters(form, position, position);
        state.ResumeTiming();
        form.repaint(strip);
    }
}
BENCHMARK(BM_PaintMovedMeters)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
