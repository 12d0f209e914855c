#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class LevelMeter;

// The one frame clock of all level meters: a meter that moved asks to be drawn with the next
// frame, and at the frame every meter that asked is drawn in the same paint pass. Twenty
// meters stepped by 5 and 10 ms ticks thus cost one paint pass a frame at most, and none
// while every meter rests. The clock runs only while meters keep moving.
class MeterFrameClock : public QObject {
    Q_OBJECT

public:
    static constexpr int FrameIntervalMs = 16;  // about 60 frames per second

    // Draws the meter's changes with the next frame.
    static void schedule(LevelMeter* meter);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    explicit MeterFrameClock(QObject* parent);
    static MeterFrameClock& instance();

    QBasicTimer frame;
    std::vector<QPointer<LevelMeter>> waiting;  // a meter deleted meanwhile is skipped
    std::vector<QPointer<LevelMeter>> drawing;  // the meters of the frame being drawn
};
