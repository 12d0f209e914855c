#pragma once

#include "BandTable.h"
#include "FrameClock.h"
#include "PeakMarks.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

#include <array>
#include <functional>
#include <optional>

class LevelHistory;
class LevelMeter;

// Peak hold on the window's meters: while it is on, each meter shows the mark of PeakMarks, the
// highest level of its band in the last moments, brought to the time of every frame. Frames are
// asked for only while a mark is on its way down; a mark that is held wakes nothing until the
// block holding it grows too old. The marks are worked out as blocks come whether it is on or
// not, so that switched on it shows them at once.
class PeakHold : public QObject, private FrameClock::Client {
    Q_OBJECT

public:
    using Clock = std::function<qint64()>;  // milliseconds, never going back
    using Meters = std::array<LevelMeter*, tessaril::BandCount>;

    // None owned; all outlive this. The meters may be filled in until begin().
    PeakHold(const Meters& meters, const LevelHistory& history, FrameClock& frames, QObject* parent = nullptr);
    ~PeakHold() override;

    // From now on the marks follow the blocks, on the meters' range.
    void begin();
    void setOn(bool on);
    bool isOn() const { return on; }

    // The history's newest block has come.
    void blockAdded();
    // Brings the marks to now; they are shown if peak hold is on.
    void catchUp();

    // Where the time is read from: a monotonic clock unless replaced. On a new clock the marks
    // start afresh, at the bottom.
    void setClock(Clock clock);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void drawFrame() override;
    void show();
    void followMarks();
    void askForFrame();

    const Meters& meters;
    const LevelHistory& history;
    FrameClock& frames;
    QElapsedTimer monotonic;
    Clock now;
    std::optional<PeakMarks> marks;  // from begin()
    QBasicTimer nextMove;            // a held mark starts down
    bool on = false;
    bool frameAsked = false;
};
