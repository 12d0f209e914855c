#include "TimerPhaseLock.h"

#include <QTimer>

TimerPhaseLock::TimerPhaseLock(QTimer* fast, QTimer* slow, QObject* parent)
    : QObject(parent), fast(fast), slow(slow)
{
    clock.start();
    connect(fast, &QTimer::timeout, this, &TimerPhaseLock::fastTicked);
    connect(slow, &QTimer::timeout, this, &TimerPhaseLock::slowTicked);
}

void TimerPhaseLock::fastTicked()
{
    lastFastNs = clock.nsecsElapsed();
    if (!apart || !slow || !slow->isActive())
        return;
    apart = false;
    ++moved;
    // Both are started again from this moment, a few microseconds apart: every slow
    // deadline then lies just after a fast one, and the wake-up for the one serves both.
    fast->start();
    slow->start();
}

void TimerPhaseLock::slowTicked()
{
    if (!fast || !fast->isActive())
        return;
    // In step: the fast timer fired just before in the same wake-up, or it is due already
    // and fires right after this, before the program sleeps again.
    const bool afterFast = lastFastNs >= 0 && clock.nsecsElapsed() - lastFastNs < SameWakeNs;
    apart = !afterFast && fast->remainingTime() > 0;
}
