#pragma once

#include "BandTable.h"
#include "WindowExposure.h"

#include <QObject>

#include <array>

class BandLog;
class FrameClock;
class MeterMotion;
class QWidget;

// What a window stops while nobody can see it, and how it catches up when it is seen again,
// showing what it would have shown had it never been out of sight.
//
// Out of sight, the frame clock pauses, the logs hold their new lines back and the meters
// announce nothing. The meters' ticks are worked out from the time passed (MeterMotion), in
// sight or not, so nothing of them is lost. Seen again, the meters are brought up to now, the
// logs take their held lines in one edit, the waiting frame is drawn and the meters speak.
class WhileHidden : public QObject {
    Q_OBJECT

public:
    using Logs = std::array<BandLog*, tessaril::BandCount>;

    // Watches the window (a top-level widget, its parent) and stops and starts its frames, its
    // meters' motion and its logs; none owned, all outlive this. The logs may be filled in later,
    // and gone (null) before it.
    WhileHidden(QWidget& window, FrameClock& frames, MeterMotion& meters, const Logs& logs);

    bool isOutOfSight() const { return exposure.isOutOfSight(); }

signals:
    // After the window has stopped (true) or has been brought up to date (false).
    void outOfSightChanged(bool outOfSight);

private:
    void leaveSight();
    void comeIntoSight();

    FrameClock& frames;
    MeterMotion& meters;
    const Logs& logs;
    WindowExposure exposure;
};
