#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QPointer>

#include <vector>

class QTimer;

// The frame clock of a group of level meters (a window's): a meter that moved asks to be
// drawn with the next frame, and at the frame every meter that asked is drawn in the same
// paint pass. The clock knows its meters only as clients that draw a frame. Twenty meters stepped by 5 and 10 ms ticks thus cost one paint pass a frame at
// most, and none while every meter rests.
//
// Frames can follow the ticks of a timer that runs anyway (followTicks): then the clock never
// wakes the program by itself, and a frame is drawn right after the tick that ends it. On its
// own the clock runs a timer of its own, only while meters keep moving.
class MeterFrameClock : public QObject {
    Q_OBJECT

public:
    static constexpr int FrameIntervalMs = 30;  // about 33 frames per second

    // What a frame draws: something whose changes wait for the next frame.
    class Client {
    public:
        virtual void drawFrame() = 0;
    protected:
        ~Client() = default;
    };

    explicit MeterFrameClock(QObject* parent = nullptr);

    // The clock of meters that were given none; it runs on its own timer.
    static MeterFrameClock& shared();

    // Has the client draw its changes with the next frame; skipped if `owner`, the object
    // the client is part of, is gone by then.
    void schedule(QObject* owner, Client* client);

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
    struct Scheduled {
        QPointer<QObject> owner;  // null once deleted: the client is skipped
        Client* client;
    };
    std::vector<Scheduled> waiting;
    std::vector<Scheduled> drawing;  // the clients of the frame being drawn
};
