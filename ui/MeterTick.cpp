/*
 * Turns start and stop into one switch, signalled before and after; a repeated call signals
 * nothing.
 */
#include "MeterTick.h"

MeterTick::MeterTick(int intervalMs, QObject* parent) : QObject(parent), intervalMs(intervalMs) {}

void MeterTick::start()
{
    setActive(true);
}

void MeterTick::stop()
{
    setActive(false);
}

void MeterTick::setActive(bool on)
{
    if (on == active)
        return;
    // Receivers must still read the old state here.
    emit aboutToSwitch();
    active = on;
    emit switched(active);
}
