#include "MeterFrameClock.h"

#include "LevelMeter.h"

#include <QCoreApplication>
#include <QTimerEvent>

MeterFrameClock::MeterFrameClock(QObject* parent) : QObject(parent) {}

// Owned by the application object, so it goes with it; meters live on its thread.
MeterFrameClock& MeterFrameClock::instance()
{
    static QPointer<MeterFrameClock> clock;
    if (!clock)
        clock = new MeterFrameClock(QCoreApplication::instance());
    return *clock;
}

void MeterFrameClock::schedule(LevelMeter* meter)
{
    MeterFrameClock& clock = instance();
    clock.waiting.emplace_back(meter);
    if (!clock.frame.isActive())
        clock.frame.start(FrameIntervalMs, Qt::CoarseTimer, &clock);
}

void MeterFrameClock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != frame.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (waiting.empty()) {
        frame.stop();  // a frame with nothing to draw: the meters rest
        return;
    }
    // Both lists keep their capacity, so a frame allocates nothing.
    drawing.swap(waiting);
    for (const QPointer<LevelMeter>& meter : drawing)
        if (meter)
            meter->drawChange();
    drawing.clear();
}
