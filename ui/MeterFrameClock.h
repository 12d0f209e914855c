#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class LevelMeter;
class QTimer;

// The frame clock of a group of level meters (a window's): a meter that moved asks to be
// drawn with the next frame, and at the frame every meter that asked is drawn in the same
// paint pass. Twenty meters stepped by 5 and 10 ms ticks thus cost one paint pass a frame at
// most, and none while every meter rests.
//
// Frames can follow the ticks of a timer that runs anyway (followTicks): then the clock never
// wakes the program by itself, and a frame is drawn right after the tick that ends it. On its
// own the clock runs a timer of its own, only while meters keep moving.
class MeterFrameClock : public QObject {
    Q_OBJECT

public:
    static constexpr int FrameIntervalMs = 30;  // about 33 frames per second

    explicit MeterFrameClock(QObject* parent = nullptr);

    // The clock of meters that were given none; it runs on its own timer.
    static MeterFrameClock& shared();

    // Draws the meter's changes with the next frame.
    void schedule(LevelMeter* meter);

    // From now on every ticksPerFrame-th timeout of ticker ends a frame. The ticker is meant
    // to run for as long as the meters are on screen; once it is destroyed the clock goes back
    // to its own timer.
    void followTicks(QTimer* ticker, int ticksPerFrame);

protected:
    void timerEvent(QTimerEvent* event) override;

private:

    bool followsTicker() const;
    void tick();
    void tickerGone();
    void drawFrame();

    QBasicTimer frame;
    QPointer<QTimer> ticker;
    QMetaObject::Connection tickConnection;
    QMetaObject::Connection goneConnection;
    int ticksPerFrame = 1;
    int ticksSinceFrame = 0;
    std::vector<QPointer<LevelMeter>> waiting;  // a meter deleted meanwhile is skipped
    std::vector<QPointer<LevelMeter>> drawing;  // the meters of the frame being drawn
};
