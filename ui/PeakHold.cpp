#include "PeakHold.h"

#include "LevelMeter.h"

#include <QTimerEvent>

#include <algorithm>

PeakHold::PeakHold(const Meters& meters, const LevelHistory& history, FrameClock& frames, QObject* parent)
    : QObject(parent), meters(meters), history(history), frames(frames)
{
    monotonic.start();
    now = [this] { return monotonic.elapsed(); };
    connect(&frames, &FrameClock::aboutToDraw, this, &PeakHold::catchUp);
}

PeakHold::~PeakHold()
{
    for (LevelMeter* meter : meters)
        if (meter)
            meter->setBeforePeakRead({});
}

void PeakHold::begin()
{
    const LevelMeter* first = meters.front();
    marks.emplace(history, first->minimum(), first->maximum(), now());
    for (LevelMeter* meter : meters)
        meter->setBeforePeakRead([this] { catchUp(); });
}

void PeakHold::setClock(Clock clock)
{
    now = std::move(clock);
    if (marks)
        marks.emplace(history, meters.front()->minimum(), meters.front()->maximum(), now());
}

void PeakHold::setOn(bool switchedOn)
{
    if (switchedOn == on)
        return;
    on = switchedOn;
    if (!on) {
        nextMove.stop();
        for (LevelMeter* meter : meters)
            meter->setPeak(std::nullopt);
        return;
    }
    catchUp();
    followMarks();
}

void PeakHold::blockAdded()
{
    if (!marks)
        return;
    marks->blockAdded(now());
    if (!on)
        return;
    show();
    followMarks();
}

void PeakHold::catchUp()
{
    if (!marks)
        return;
    marks->catchUp(now());
    if (on)
        show();
}

void PeakHold::show()
{
    for (int k = 1; k <= tessaril::BandCount; ++k)
        meters[static_cast<std::size_t>(k - 1)]->setPeak(marks->mark(k));
}

// Frames while a mark falls; otherwise a wake-up when a held one is to start down.
void PeakHold::followMarks()
{
    nextMove.stop();
    if (!on || !marks)
        return;
    if (marks->falling()) {
        askForFrame();
        return;
    }
    if (const std::optional<qint64> at = marks->nextMove())
        nextMove.start(static_cast<int>(std::max<qint64>(0, *at - now())), Qt::PreciseTimer, this);
}

void PeakHold::askForFrame()
{
    if (frameAsked)
        return;
    frameAsked = true;
    frames.schedule(this, this);
}

// The frame's start has brought the marks up to its time (aboutToDraw).
void PeakHold::drawFrame()
{
    frameAsked = false;
    followMarks();
}

void PeakHold::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != nextMove.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    nextMove.stop();
    askForFrame();
}
