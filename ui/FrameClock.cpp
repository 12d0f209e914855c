#include "FrameClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>

FrameClock::FrameClock(QObject* parent) : QObject(parent) {}

// Owned by the application object, so it goes with it; meters live on its thread.
FrameClock& FrameClock::shared()
{
    static QPointer<FrameClock> clock;
    if (!clock)
        clock = new FrameClock(QCoreApplication::instance());
    return *clock;
}

void FrameClock::schedule(QObject* owner, Client* client)
{
    waiting.push_back({owner, client});
    startOwnFrames();
}

void FrameClock::paceWindow(QWidget* window)
{
    if (paced)
        paced->removeEventFilter(this);
    paced = window;
    paintWaiting = false;
    if (window)
        window->installEventFilter(this);
}

void FrameClock::setPaused(bool pause)
{
    if (pause == paused)
        return;
    paused = pause;
    if (paused)
        frame.stop();
    else if (frameNeeded())
        drawFrame();
}

bool FrameClock::frameNeeded() const
{
    return !waiting.empty() || paintWaiting;
}

// A change after a rest is drawn as soon as a frame after the last one is due, at once after a
// rest of a frame or more; from then on a frame comes every FrameIntervalMs while one is needed.
void FrameClock::startOwnFrames()
{
    if (paused || frame.isActive())
        return;
    const qint64 since = sinceFrame.isValid() ? sinceFrame.elapsed() : FrameIntervalMs;
    frameDelayMs = static_cast<int>(std::clamp<qint64>(FrameIntervalMs - since, 0, FrameIntervalMs));
    frame.start(frameDelayMs, Qt::CoarseTimer, this);
}

// Qt's widgets ask for their window's repaint with an UpdateRequest event, posted at the
// first change; the window then paints everything that changed. Between frames that request
// is held here and the frame sends one of its own; the window keeps everything that changed
// meanwhile marked for repainting, so nothing is lost by the wait.
bool FrameClock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != paced || event->type() != QEvent::UpdateRequest || painting)
        return QObject::eventFilter(watched, event);
    paintWaiting = true;
    startOwnFrames();
    return true;
}

void FrameClock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != frame.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (paused || !frameNeeded()) {
        frame.stop();  // a frame with nothing to draw: everything rests
        return;
    }
    drawFrame();
    if (!frameNeeded())
        frame.stop();  // nothing waits for the next one: no wake-up only to find that out
    else if (frameDelayMs != FrameIntervalMs) {
        frameDelayMs = FrameIntervalMs;
        frame.start(FrameIntervalMs, Qt::CoarseTimer, this);
    }
}

void FrameClock::drawFrame()
{
    sinceFrame.start();
    emit aboutToDraw();
    // Both lists keep their capacity, so a frame allocates nothing.
    drawing.swap(waiting);
    for (const Scheduled& scheduled : drawing)
        if (scheduled.owner)
            scheduled.client->drawFrame();
    const bool clientsDrew = !drawing.empty();
    drawing.clear();
    if (paced && (paintWaiting || clientsDrew))
        paintWindow();
}

// One paint pass for all of the frame: what the clients marked just now and what waited.
// The request the clients' changes posted is taken back first, as this pass paints what it
// asked for (a repaint asked for during the pass itself posts a new one, for the next frame).
void FrameClock::paintWindow()
{
    QCoreApplication::removePostedEvents(paced, QEvent::UpdateRequest);
    paintWaiting = false;
    painting = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(paced, &request);
    painting = false;
}
