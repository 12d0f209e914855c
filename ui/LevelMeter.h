#pragma once

#include <QBasicTimer>
#include <QWidget>

// A vertical level meter: a flat bar from the bottom in a sunken frame, range 0..20 by
// default, no text.
//
// Unlike QProgressBar, changing the value only schedules a repaint for the next frame, so
// the meter ticks (every 5 and 10 ms) cost almost nothing: the window is painted at most
// once a frame, with every meter that moved since the last one. Screen readers see it as a read-only progress bar
// with its range and value (LevelMeterAccessible).
class LevelMeter : public QWidget {
    Q_OBJECT

public:
    explicit LevelMeter(QWidget* parent = nullptr);

    int value() const { return current; }
    int minimum() const { return lowest; }
    int maximum() const { return highest; }

    void setRange(int minimum, int maximum);
    void setValue(int value);     // clamped to the range
    void stepBy(int delta);       // one step; a step past either end stays at that end

    QSize sizeHint() const override;

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int filledHeight(int innerHeight) const;

    static constexpr int FrameIntervalMs = 16;  // about 60 frames per second

    QBasicTimer nextFrame;  // runs while a change waits to be painted
    int lowest = 0;
    int highest = 20;
    int current = 20;
};
