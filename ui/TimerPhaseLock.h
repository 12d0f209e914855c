#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QTimer;

// Keeps a slower timer's ticks on ticks of a faster one whose interval divides its own (the
// 10 ms rise timer on the 5 ms fall timer), so that both are served by one wake-up of the
// program: two timers that fall due apart wake it three times every 10 ms instead of twice.
//
// Qt keeps every timer on a fixed grid of deadlines, but when the program was held up for
// longer than an interval (starting, a dialog, a slow paint) a timer's grid starts again
// from the moment it caught up, each timer's from its own moment: two timers started
// together come out of it apart, and stay apart. When the slow timer fires in a wake-up of
// its own, both are started again together at the fast timer's next tick. Their intervals
// never change; at that moment, once, the next fast tick comes less than a millisecond late
// and the next slow tick up to one slow interval late.
class TimerPhaseLock : public QObject {
    Q_OBJECT

public:
    // Both timers must live at least as long as the lock, or be destroyed together with it.
    TimerPhaseLock(QTimer* fast, QTimer* slow, QObject* parent = nullptr);

    // How many times the slow timer was moved into step so far.
    int realignments() const { return moved; }

    // A slow tick this close after a fast one was served by the same wake-up.
    static constexpr qint64 SameWakeNs = 500'000;

private:
    void fastTicked();
    void slowTicked();

    QPointer<QTimer> fast;
    QPointer<QTimer> slow;
    QElapsedTimer clock;
    qint64 lastFastNs = -1;
    bool apart = false;
    int moved = 0;
};
