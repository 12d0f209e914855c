#pragma once

#include "BandAnalyser.h"
#include "BandLevels.h"
#include "BandTable.h"
#include "FrameClock.h"
#include "LevelHistory.h"
#include "LevelSaver.h"
#include "MeterMotion.h"
#include "MeterStepper.h"
#include "MeterTick.h"
#include "PeakHold.h"
#include "PeakHoldSwitch.h"
#include "SoundSource.h"
#include "SourceCatalog.h"
#include "SourceChoice.h"
#include "WaveInput.h"
#include "WhileHidden.h"

#include <QWidget>

#include <array>
#include <cstdint>

class BandLog;
class LevelMeter;
class QLabel;
class TroubleNotice;

// The main window: for every band a caption, a level meter and a log, side by side in twenty
// columns. It owns the sound input and the two meter ticks, and its handlers answer what comes
// to it: a block arrives (WaveDataINN), a tick moves the meters (Timer1Timer, Timer2Timer), the
// window starts (startt) or closes (endd). The parts it holds do the rest: the history of every
// block's levels, which the logs show (LevelHistory), the frames at which the meters are put
// where the ticks would have put them (FrameClock, MeterMotion: the ticks wake nothing) and
// their peak marks (PeakHold), what stops while nobody can see the window (WhileHidden), and
// saving the levels (LevelSaver). The window, its controls and its handlers keep the names of
// the designer they were first drawn in (TForm1, Memo1, WaveDataINN...): readers of the older
// design find them under those names. Its context menu picks what to record: the microphone or
// what the computer plays (the defaults), or any input, output or playing program; a line under
// the credit says what it records, and a notice over the meters why nothing is heard, while
// that lasts. The menu also saves the levels and switches peak hold.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the disclaimer and, if it is accepted, opens the sound input. Returns false
    // when the user declined: the caller then ends the program without showing the
    // window, and the input was never opened.
    bool startt(QObject* sender);
    // Closes the sound input as the window closes.
    void endd(QObject* sender);
    // One block of sound: the twenty levels into BandLevels and the history, then a line in every log.
    void WaveDataINN(QObject* sender, const std::uint8_t* data, int size);
    // The recording was lost (the sound server or the input went away): the levels fall to
    // zero so that the meters drain instead of showing sound that is no longer there.
    void WaveInLost(QObject* sender);

    // Records `source` from now on (before startt: from the start). The logs go on where they
    // are; the input is opened anew if it was open. Not kept for the next start.
    void chooseSource(const tessaril::SoundSource& source);
    const tessaril::SoundSource& source() const { return WaveIn.source; }
    // What the menu offers, kept current from startt on.
    tessaril::SourceCatalog& catalog() { return sourceCatalog; }
    // The context menu: the sources in groups, over `over` (the window, or a log, whose own
    // edit entries come first) at `at` in global coordinates. A source picked there is
    // recorded and kept for the next start.
    void showContextMenu(QWidget* over, const QPoint& at);
    // The fall tick: every meter above its level drops one step. The time passed runs these
    // ticks by itself (MeterMotion); a call steps the meters once more, by hand.
    void Timer1Timer(QObject* sender);
    // The rise tick: every meter below its level climbs one step; by hand, as Timer1Timer.
    void Timer2Timer(QObject* sender);

    // Controls of band 1..20.
    QLabel* Label(int band) const { return labels[index(band)]; }
    LevelMeter* ProgressBar(int band) const { return meters[index(band)]; }
    BandLog* Memo(int band) const { return logs[index(band)]; }
    // Every block's levels since the window started: what the logs show and the window saves.
    const LevelHistory& history() const { return levelHistory; }

    tessaril::BandLevels BandLevels;  // levels of the latest block; written only by WaveDataINN
    tessaril::WaveInput WaveIn;
    static constexpr int FallIntervalMs = MeterStepper::FallIntervalMs;
    static constexpr int RiseIntervalMs = MeterStepper::RiseIntervalMs;
    MeterTick Timer1{FallIntervalMs, this};  // fall
    MeterTick Timer2{RiseIntervalMs, this};  // rise

    QLabel* Label21 = nullptr;  // credit line
    QLabel* Label22 = nullptr;  // version
    QLabel* Label23 = nullptr;  // preview notice
    QLabel* SourceLabel = nullptr;          // what is recorded
    TroubleNotice* Notice = nullptr;        // why nothing is heard

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static std::size_t index(int band) { return static_cast<std::size_t>(band - 1); }
    void createControls();
    void createSourceControls();
    void showSource();

    tessaril::BandAnalyser analyser;
    LevelHistory levelHistory;  // every block's levels, kept once; written only by WaveDataINN
    SourceChoice sourceChoice;
    tessaril::SourceCatalog sourceCatalog;
    std::array<QLabel*, tessaril::BandCount> labels{};      // owned by the window
    std::array<LevelMeter*, tessaril::BandCount> meters{};  // owned by the window
    std::array<BandLog*, tessaril::BandCount> logs{};       // owned by the window
    FrameClock frameClock{this};  // draws the window while something on it changes
    MeterMotion meterMotion{meters, BandLevels, Timer1, Timer2, frameClock, this};  // the ticks, by the clock
    PeakHold peakHold{meters, levelHistory, frameClock, this};      // the meters' peak marks, when chosen
    PeakHoldSwitch peakHoldSwitch{*this};                           // Ctrl+H and "Peak hold"
    WhileHidden whileHidden{*this, frameClock, meterMotion, logs};  // nothing drawn while nobody can see it
    LevelSaver levelSaver{*this, levelHistory};             // Ctrl+S and "Save levels…"
};
