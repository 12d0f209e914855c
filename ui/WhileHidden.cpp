#include "WhileHidden.h"

#include "BandLog.h"
#include "BandTable.h"
#include "FrameClock.h"
#include "LevelMeter.h"
#include "Unit1.h"

#include <algorithm>

WhileHidden::WhileHidden(TForm1& form, FrameClock& frames) : QObject(&form), form(form), frames(frames), exposure(&form)
{
    monotonic.start();
    now = [this] { return monotonic.elapsed(); };
    connect(&exposure, &WindowExposure::outOfSightChanged, this, [this](bool outOfSight) {
        if (outOfSight)
            leaveSight();
        else
            comeIntoSight();
        emit outOfSightChanged(outOfSight);
    });
}

void WhileHidden::setClock(Clock clock)
{
    now = std::move(clock);
}

void WhileHidden::leaveSight()
{
    falling = form.Timer1.isActive();
    rising = form.Timer2.isActive();
    form.Timer1.stop();
    form.Timer2.stop();
    stopped = true;
    outOfSightSince = now();
    fallTicksRun = 0;
    riseTicksRun = 0;
    frames.setPaused(true);
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        form.Memo(k)->setHeld(true);
        form.ProgressBar(k)->setAnnounced(false);
    }
}

void WhileHidden::comeIntoSight()
{
    catchUp();
    stopped = false;
    // The logs' lines first, so that the frame drawn next and the platform's repaint of the
    // exposed window show them with the meters.
    for (int k = 1; k <= tessaril::BandCount; ++k)
        form.Memo(k)->setHeld(false);
    frames.setPaused(false);
    // Started together, the two timers tick in step.
    if (falling)
        form.Timer1.start();
    if (rising)
        form.Timer2.start();
    for (int k = 1; k <= tessaril::BandCount; ++k)
        form.ProgressBar(k)->setAnnounced(true);
}

// A meter at either end of its range reaches any level within that many ticks; further
// ticks change nothing.
int WhileHidden::ticksToRest() const
{
    int range = 0;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        range = std::max(range, form.ProgressBar(k)->maximum() - form.ProgressBar(k)->minimum());
    return range;
}

void WhileHidden::catchUp()
{
    if (!stopped)
        return;
    const qint64 elapsed = now() - outOfSightSince;
    const qint64 falls = falling ? elapsed / std::max(1, form.Timer1.interval()) - fallTicksRun : 0;
    const qint64 rises = rising ? elapsed / std::max(1, form.Timer2.interval()) - riseTicksRun : 0;
    fallTicksRun += falls;
    riseTicksRun += rises;
    const qint64 needed = ticksToRest();
    for (qint64 tick = 0; tick < std::min(falls, needed); ++tick)
        form.Timer1Timer(&form.Timer1);
    for (qint64 tick = 0; tick < std::min(rises, needed); ++tick)
        form.Timer2Timer(&form.Timer2);
}
