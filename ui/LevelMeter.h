#pragma once

#include <QWidget>

// A vertical level meter: a flat bar from the bottom, range 0..20 by default.
//
// Unlike QProgressBar, changing the value only schedules a repaint, so the meter ticks
// (every 5 and 10 ms) cost almost nothing and the screen is redrawn at most once a frame.
// Screen readers see it as a progress bar with its range and value.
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

private:
    int lowest = 0;
    int highest = 20;
    int current = 20;
};
