#pragma once

#include "WindowExposure.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class FrameClock;
class TForm1;

// What the main window stops while nobody can see it, and how it catches up when it is seen
// again, showing what it would have shown had it never been out of sight.
//
// Out of sight, the meter timers stop (no wake-ups every 5 and 10 ms), the frame clock
// pauses, the logs hold their new lines back and the meters announce nothing. The ticks the
// timers would have given are counted from the time passed and run whenever the levels are
// about to change (catchUp) and when the window is seen again: a meter moves only towards
// its level, one step a tick, so the ticks between two blocks can run in any order and stop
// mattering once the meters are at rest. Seen again, the logs take their held lines in one
// edit, the waiting frame is drawn, the timers start again and the meters speak.
class WhileHidden : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back

    // Watches the form (not owned) and runs its frame clock (not owned); both outlive this.
    WhileHidden(TForm1& form, FrameClock& frames);

    bool isOutOfSight() const { return exposure.isOutOfSight(); }

    // Runs the meter ticks missed since the last catch-up on the levels as they are now;
    // called before the levels change. Nothing to do while the window is in sight.
    void catchUp();

    // Where the time passed is read from: a monotonic clock unless replaced.
    void setClock(Clock clock);

signals:
    // After the window has stopped (true) or has been brought up to date (false).
    void outOfSightChanged(bool outOfSight);

private:
    void leaveSight();
    void comeIntoSight();
    int ticksToRest() const;

    TForm1& form;
    FrameClock& frames;
    WindowExposure exposure;
    QElapsedTimer monotonic;
    Clock now;
    qint64 outOfSightSince = 0;
    qint64 fallTicksRun = 0;  // of those missed since the window went out of sight
    qint64 riseTicksRun = 0;
    bool falling = false;  // the timer ran when the window went out of sight
    bool rising = false;
    bool stopped = false;  // from going out of sight until brought up to date
};
