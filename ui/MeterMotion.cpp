#include "MeterMotion.h"

#include "LevelMeter.h"
#include "MeterTick.h"

MeterMotion::MeterMotion(const Meters& meters, const tessaril::BandLevels& levels, MeterTick& falls, MeterTick& rises,
                         FrameClock& frames, QObject* parent)
    : QObject(parent), meters(meters), levels(levels), falls(falls), rises(rises), frames(frames)
{
    monotonic.start();
    now = [this] { return monotonic.elapsed(); };
    steppedTo = now();
    // A tick that stops keeps the ticks it gave until now; one that starts moves the meters on.
    for (MeterTick* tick : {&falls, &rises}) {
        connect(tick, &MeterTick::aboutToSwitch, this, &MeterMotion::catchUp);
        connect(tick, &MeterTick::switched, this, &MeterMotion::levelsChanged);
    }
    // Every frame shows the meters as the ticks have them at its time.
    connect(&frames, &FrameClock::aboutToDraw, this, &MeterMotion::catchUp);
}

MeterMotion::~MeterMotion()
{
    for (LevelMeter* meter : meters)
        if (meter)
            meter->setBeforeRead({});
}

void MeterMotion::begin()
{
    for (LevelMeter* meter : meters)
        meter->setBeforeRead([this] { catchUp(); });
    levelsChanged();
}

void MeterMotion::setClock(Clock clock)
{
    catchUp();
    now = std::move(clock);
    steppedTo = now();
}

void MeterMotion::catchUp()
{
    const qint64 at = now();
    if (at <= steppedTo)
        return;
    MeterStepper::Ticks ticks = MeterStepper::ticksBetween(steppedTo, at);
    steppedTo = at;
    if (!falls.isActive())
        ticks.falls = 0;
    if (!rises.isActive())
        ticks.rises = 0;
    step(ticks);
}

void MeterMotion::step(MeterStepper::Ticks ticks)
{
    if (ticks == MeterStepper::Ticks{})
        return;
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        LevelMeter* meter = meters[static_cast<std::size_t>(k - 1)];
        meter->setValue(MeterStepper::stepped(meter->value(), levels[k], ticks, meter->minimum(), meter->maximum()));
    }
}

bool MeterMotion::moving() const
{
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        const LevelMeter* meter = meters[static_cast<std::size_t>(k - 1)];
        if (falls.isActive() && MeterStepper::fallsMove(meter->value(), levels[k], meter->minimum()))
            return true;
        if (rises.isActive() && MeterStepper::risesMove(meter->value(), levels[k], meter->maximum()))
            return true;
    }
    return false;
}

void MeterMotion::levelsChanged()
{
    if (moving())
        askForFrame();
}

void MeterMotion::askForFrame()
{
    if (frameAsked)
        return;
    frameAsked = true;
    frames.schedule(this, this);
}

// The frame's start has brought the meters up to its time (aboutToDraw); one more is needed
// while any of them is still on its way.
void MeterMotion::drawFrame()
{
    frameAsked = false;
    if (moving())
        askForFrame();
}

void MeterMotion::setAnnounced(bool announced)
{
    for (LevelMeter* meter : meters)
        meter->setAnnounced(announced);
}
