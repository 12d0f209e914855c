// Cost of the main window's handlers on full logs and moving meters, on Qt's offscreen
// platform: a block's twenty log lines (with the amortised trims of the bounded logs), the
// paint pass a block causes, the two meter ticks, and saving the full logs' levels.

#include "BandLog.h"
#include "LevelMeter.h"
#include "LevelSaver.h"
#include "LevelTable.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int Bands = 20;

// One window for every benchmark: filling twenty logs to the bound takes seconds.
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

void fillLogs(TForm1& form)
{
    for (int k = 1; k <= Bands; ++k)
        while (form.Memo(k)->lineCount() < BandLog::MaxLines)
            form.Memo(k)->appendLevel(form.Memo(k)->lineCount() % 100);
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

// One block through the window when every log is full: analysis, twenty appends and,
// every TrimChunk blocks, the trim of all twenty logs.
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
BENCHMARK(BM_WaveDataINNFullLogs)->Iterations(10 * BandLog::TrimChunk)->Unit(benchmark::kMicrosecond);

// One block as the screen gets it on full logs: the lines, then the paint pass they cause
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
BENCHMARK(BM_BlockWithPaintFullLogs)->Iterations(2 * BandLog::TrimChunk)->Unit(benchmark::kMicrosecond);

// The longest a block holds the event loop on full logs: its lines (the logs' trims included)
// and the paint pass they cause, over enough blocks for every log to trim.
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
BENCHMARK(BM_LongestBlockFullLogs)->Iterations(2 * BandLog::TrimChunk)->Unit(benchmark::kMicrosecond);

// The twenty appends alone, to set against the analysis.
void BM_AppendLevelsFullLogs(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    int level = 0;
    for (auto _ : state) {
        for (int k = 1; k <= Bands; ++k)
            form.Memo(k)->appendLevel(level);
        level = (level + 7) % 90;
    }
}
BENCHMARK(BM_AppendLevelsFullLogs)->Iterations(10 * BandLog::TrimChunk)->Unit(benchmark::kMicrosecond);

// Saving full logs, as a chosen file name makes the window do on the event loop: the table
// of 6,000 blocks alone, then the whole save (the table, the file written beside its place,
// flushed to disk and renamed over the file of the run before).
void BM_LevelTableFullLogs(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    std::array<BandLog*, Bands> logs{};
    for (int k = 1; k <= Bands; ++k)
        logs[static_cast<std::size_t>(k - 1)] = form.Memo(k);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = LevelTable::csv(logs).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LevelTableFullLogs)->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_SaveLevelsFullLogs(benchmark::State& state)
{
    TForm1& form = window();
    fillLogs(form);
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("levels.csv"));
    LevelSaver& saver = *form.findChild<LevelSaver*>();
    for (auto _ : state)
        if (!saver.saveTo(path))
            state.SkipWithError("the levels could not be saved");
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_SaveLevelsFullLogs)->Iterations(50)->Unit(benchmark::kMillisecond);

// appendLevel against QPlainTextEdit::appendPlainText, twenty logs growing by TrimChunk to
// MaxLines lines (no trim in either), shown like the window's.
template <bool UsePlainTextAppend>
void appendGrowing(benchmark::State& state)
{
    std::vector<std::unique_ptr<BandLog>> logs;
    for (int k = 0; k < Bands; ++k) {
        auto log = std::make_unique<BandLog>();
        log->resize(49, 145);
        log->show();
        for (int i = 0; i < BandLog::MaxLines - BandLog::TrimChunk; ++i)
            log->appendLevel(i % 100);
        logs.push_back(std::move(log));
    }
    QApplication::processEvents();
    int level = 0;
    for (auto _ : state) {
        for (auto& log : logs) {
            if constexpr (UsePlainTextAppend)
                log->appendPlainText(QString::number(level));
            else
                log->appendLevel(level);
        }
        level = (level + 7) % 90;
    }
}
void BM_TwentyAppendLevel(benchmark::State& state) { appendGrowing<false>(state); }
void BM_TwentyAppendPlainText(benchmark::State& state) { appendGrowing<true>(state); }
BENCHMARK(BM_TwentyAppendLevel)->Iterations(BandLog::TrimChunk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwentyAppendPlainText)->Iterations(BandLog::TrimChunk)->Unit(benchmark::kMicrosecond);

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
