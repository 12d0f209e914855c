#pragma once

#include "BandLevels.h"
#include "BandTable.h"
#include "FrameClock.h"
#include "MeterStepper.h"

#include <QElapsedTimer>
#include <QObject>

#include <array>
#include <functional>

class LevelMeter;
class MeterTick;

// Keeps the window's meters where their fall and rise ticks would have them, without waking the
// program for every tick: the ticks of the time passed are run at once (MeterStepper) at the
// start of each frame, before the levels change, before a screen reader reads a meter and when
// the window is seen again. Frames are asked for only while a meter is on its way to its level;
// once all of them rest there, nothing moves them until the next block.
//
// A frame drawn at time t shows every meter as the ticks due up to and including t leave it:
// none of them late, none early. Timers would have run each tick up to a millisecond or so
// after it was due, so a frame may show a meter one tick further than they would have.
class MeterMotion : public QObject, private FrameClock::Client {
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back
    using Meters = std::array<LevelMeter*, tessaril::BandCount>;

    // None owned; all outlive this. The meters may be filled in until begin().
    MeterMotion(const Meters& meters, const tessaril::BandLevels& levels, MeterTick& falls, MeterTick& rises,
                FrameClock& frames, QObject* parent = nullptr);
    ~MeterMotion() override;

    // From now on the meters move: they catch up before they are read and frames come while
    // any of them is on its way.
    void begin();

    // Runs the ticks due since the last catch-up on the levels as they are now; called before
    // the levels change.
    void catchUp();
    // The levels have changed: frames come until the meters rest on them.
    void levelsChanged();
    // Runs `ticks` on every meter at once, on the levels as they are now: the time passed at a
    // catch-up, or one tick the window's handler gives by hand.
    void step(MeterStepper::Ticks ticks);

    // Whether screen readers hear the meters' changes (not while the window cannot be seen).
    void setAnnounced(bool announced);

    // Where the time is read from: a monotonic clock unless replaced. The meters are brought up
    // to now on the old clock; the new one counts from its first reading on.
    void setClock(Clock clock);

private:
    void drawFrame() override;
    bool moving() const;
    void askForFrame();

    const Meters& meters;
    const tessaril::BandLevels& levels;
    MeterTick& falls;
    MeterTick& rises;
    FrameClock& frames;
    QElapsedTimer monotonic;
    Clock now;
    qint64 steppedTo = 0;  // the clock's time the meters have been brought to
    bool frameAsked = false;
};
