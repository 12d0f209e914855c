/*
 * Works out whether a widget can be seen by filtering the events of the widget and of its platform
 * window, where Expose arrives. The events that matter lead to one recomputation, which signals
 * only a change.
 */
#include "WindowExposure.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

WindowExposure::WindowExposure(QWidget* window, QObject* parent) : QObject(parent), window(window)
{
    window->installEventFilter(this);
    update();
}

bool WindowExposure::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Expose:  // on the platform window: exposure is already updated
    case QEvent::Show:    // the widget has its platform window by now
    case QEvent::Hide:
    case QEvent::WinIdChange:
    case QEvent::WindowStateChange:  // minimised and restored
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowExposure::update()
{
    QWindow* now = window->windowHandle();
    // The platform window may come late or be replaced, so the filter moves with it.
    if (now != handle) {
        if (handle)
            handle->removeEventFilter(this);
        handle = now;
        if (handle)
            handle->installEventFilter(this);
    }
    const bool hidden = handle && (!handle->isExposed() || window->isMinimized());
    if (hidden == outOfSight)
        return;
    // Stored before the signal, so that a receiver asking isOutOfSight() gets the new answer.
    outOfSight = hidden;
    emit outOfSightChanged(outOfSight);
}
