#pragma once

#include "SoakClock.h"

#include <QTimer>

#include <cstdint>
#include <vector>

// How long the event loop went without running a 10 ms timer: the longest gap, and every gap
// over ReportGapMs with the time it ended, to tell which fault (if any) it fell in.
class LoopGapLog {
public:
    static constexpr int IntervalMs = 10;
    static constexpr std::int64_t ReportGapMs = 50;

    struct Gap {
        std::int64_t endMs;
        std::int64_t ms;
    };

    LoopGapLog()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(IntervalMs);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const std::int64_t now = soakMs();
            const std::int64_t gap = now - last;
            last = now;
            if (gap > ReportGapMs)
                longOnes.push_back({now, gap});
            if (gap > worst.ms)
                worst = {now, gap};
        });
    }
    void start()
    {
        last = soakMs();
        timer.start();
    }
    void stop() { timer.stop(); }
    Gap longest() const { return worst; }
    const std::vector<Gap>& longGaps() const { return longOnes; }
    std::int64_t lastTickMs() const { return last; }

private:
    QTimer timer;
    std::int64_t last = 0;
    Gap worst{0, 0};
    std::vector<Gap> longOnes;
};
