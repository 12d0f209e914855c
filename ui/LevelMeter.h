#pragma once

#include "FrameClock.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// A vertical level meter: a flat bar from the bottom in a sunken frame, range 0..DefaultMaximum
// by default, no text. Whoever places it gives it its size.
//
// Unlike QProgressBar, changing the value only asks for the change to be drawn with the
// next frame (FrameClock), so moving the meters costs almost nothing: the window is painted at most once a frame, with every meter that moved since
// the last one, and of each only the rows between the level drawn last and the new one.
// It can show a peak mark (peak hold): a line across the bar at the height of a level, drawn
// with the level at the frames. Screen readers see it as a read-only progress bar with its
// range and value, and the peak in its description (LevelMeterAccessible); Tab reaches it, and
// its value and peak are announced at most once per AnnounceIntervalMs.
class LevelMeter : public QWidget, private FrameClock::Client {
    Q_OBJECT

public:
    static constexpr qint64 AnnounceIntervalMs = 250;
    static constexpr int DefaultMaximum = 20;
    static constexpr int PeakMarkRows = 2;  // the mark's height in pixels, from the level's top down

    explicit LevelMeter(QWidget* parent = nullptr);

    int value() const { return current; }
    // The value after whoever moves the meter between frames has brought it up to now: what a
    // screen reader is told when it asks.
    int valueNow();
    // What brings the value up to now before it is read (see valueNow); nothing by default.
    void setBeforeRead(std::function<void()> bringUpToDate);
    int minimum() const { return lowest; }
    int maximum() const { return highest; }

    // The clock whose frames draw this meter (not owned); without one, the shared clock's.
    void setFrameClock(FrameClock* clock);

    void setRange(int minimum, int maximum);
    void setValue(int value);     // clamped to the range
    void stepBy(int delta);       // one step; a step past either end stays at that end

    // The peak mark at a level (clamped to the range), or none (the default).
    void setPeak(std::optional<int> peak);
    std::optional<int> peak() const { return peakLevel; }
    // The peak after whoever moves it between frames has brought it up to now, as a screen reader
    // is told it: "peak 14", or nothing without a mark.
    QString peakDescription();
    void setBeforePeakRead(std::function<void()> bringUpToDate);

    // Whether screen readers are told of its changes: not while its window cannot be seen;
    // told again, they hear the value it has come to.
    void setAnnounced(bool announced);

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // At the frame: the rows that changed since the level drawn last are repainted.
    void drawFrame() override;
    void drawWithNextFrame();  // once, however often asked before the frame
    int filledHeight(int level, int innerHeight) const;
    QRect markRect(int peak) const;
    void announceValue();
    void announceNow();

    int lowest = 0;
    int highest = DefaultMaximum;
    int current = DefaultMaximum;
    int shown = DefaultMaximum;  // the level on screen, or being painted there
    bool drawScheduled = false;  // waits for the next frame
    QPointer<FrameClock> frameClock;
    int announced = DefaultMaximum;  // the value a screen reader was last told
    QElapsedTimer sinceAnnounced;
    QBasicTimer announceLater;   // runs while a change waits for its announcement
    std::function<void()> beforeRead;
    std::function<void()> beforePeakRead;
    bool unannounced = false;  // screen readers are not told of changes
    std::optional<int> peakLevel;
    std::optional<int> shownPeak;      // the mark on screen, or being painted there
    std::optional<int> announcedPeak;  // the peak a screen reader was last told
};
