#pragma once

#include <QObject>

// One of the meters' two ticks, under the name the window gives it: its interval and whether it
// runs. It wakes nothing: where its ticks bring the meters is worked out from the time passed
// (MeterMotion, MeterStepper) when a frame shows them. While it is stopped the time passed
// brings none of its ticks, and only the window's handler for it, called by hand, steps them.
class MeterTick : public QObject {
    Q_OBJECT

public:
    explicit MeterTick(int intervalMs, QObject* parent = nullptr);

    int interval() const { return intervalMs; }
    bool isActive() const { return active; }
    void start();
    void stop();

signals:
    // Before it starts or stops: the ticks so far are counted as it ran until now.
    void aboutToSwitch();
    // After it started or stopped.
    void switched(bool active);

private:
    void setActive(bool active);

    int intervalMs;
    bool active = true;
};
