#include "WhileHidden.h"

#include "BandLog.h"
#include "FrameClock.h"
#include "MeterMotion.h"

#include <QWidget>

WhileHidden::WhileHidden(QWidget& window, FrameClock& frames, MeterMotion& meters, const Logs& logs)
    : QObject(&window), frames(frames), meters(meters), logs(logs), exposure(&window)
{
    connect(&exposure, &WindowExposure::outOfSightChanged, this, [this](bool outOfSight) {
        if (outOfSight)
            leaveSight();
        else
            comeIntoSight();
        emit outOfSightChanged(outOfSight);
    });
}

void WhileHidden::leaveSight()
{
    frames.setPaused(true);
    for (BandLog* log : logs)
        if (log)
            log->setHeld(true);
    meters.setAnnounced(false);
}

void WhileHidden::comeIntoSight()
{
    meters.catchUp();
    // The logs' lines first, so that the frame drawn next and the platform's repaint of the
    // exposed window show them with the meters.
    for (BandLog* log : logs)
        if (log)
            log->setHeld(false);
    frames.setPaused(false);
    meters.setAnnounced(true);
}
