#include "MeterFrameClock.h"

#include <QCoreApplication>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>

MeterFrameClock::MeterFrameClock(QObject* parent) : QObject(parent) {}

// Owned by the application object, so it goes with it; meters live on its thread.
MeterFrameClock& MeterFrameClock::shared()
{
    static QPointer<MeterFrameClock> clock;
    if (!clock)
        clock = new MeterFrameClock(QCoreApplication::instance());
    return *clock;
}

void MeterFrameClock::schedule(QObject* owner, Client* client)
{
    waiting.push_back({owner, client});
    if (!followsTicker() && !frame.isActive())
        frame.start(FrameIntervalMs, Qt::CoarseTimer, this);
}

void MeterFrameClock::followTicks(QTimer* ticker, int ticks)
{
    disconnect(tickConnection);
    disconnect(goneConnection);
    this->ticker = ticker;
    ticksPerFrame = std::max(1, ticks);
    ticksSinceFrame = 0;
    if (!ticker)
        return;
    // Connected after the ticker's other receivers, so a frame shows what this tick changed.
    tickConnection = connect(ticker, &QTimer::timeout, this, &MeterFrameClock::tick);
    goneConnection = connect(ticker, &QObject::destroyed, this, &MeterFrameClock::tickerGone);
    frame.stop();  // meters already waiting are drawn at the ticker's next frame
}

bool MeterFrameClock::followsTicker() const
{
    return ticker != nullptr;
}

void MeterFrameClock::tick()
{
    if (++ticksSinceFrame < ticksPerFrame)
        return;
    ticksSinceFrame = 0;
    drawFrame();
}

// By now the ticker pointer has cleared itself.
void MeterFrameClock::tickerGone()
{
    if (!waiting.empty() && !frame.isActive())
        frame.start(FrameIntervalMs, Qt::CoarseTimer, this);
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
    drawFrame();
}

void MeterFrameClock::drawFrame()
{
    // Both lists keep their capacity, so a frame allocates nothing.
    drawing.swap(waiting);
    for (const Scheduled& scheduled : drawing)
        if (scheduled.owner)
            scheduled.client->drawFrame();
    drawing.clear();
}
