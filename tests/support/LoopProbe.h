#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <ctime>

// How well this thread's event loop answers while the probe lives, seen by a 10 ms timer:
// - the longest wall-clock gap between two ticks: any wait shows there (on a server that
//   hangs, say), but so does a busy machine taking the processor away for a while;
// - the most processor time the thread spent between two ticks: work done without returning
//   to the loop, which no other program on the machine can make longer.
class LoopProbe {
public:
    // Work between two turns of the loop that a user would notice.
    static constexpr qint64 AnswerMs = 100;
    // A gap this long is a wait of the program's own, not the scheduler's doing: a loaded
    // two-core machine leaves a thread without the processor for up to about 150 ms.
    static constexpr qint64 WaitedMs = 400;

    LoopProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            worstGap = std::max(worstGap, clock.restart());
            const qint64 now = threadCpuMs();
            worstWork = std::max(worstWork, now - cpuAtTick);
            cpuAtTick = now;
        });
        clock.start();
        cpuAtTick = threadCpuMs();
        timer.start();
    }
    qint64 worstGapMs() const { return worstGap; }
    qint64 worstWorkMs() const { return worstWork; }
    // Neither a long stretch of work nor a wait.
    bool answered() const { return worstWork < AnswerMs && worstGap < WaitedMs; }

private:
    static qint64 threadCpuMs()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    }

    QTimer timer;
    QElapsedTimer clock;
    qint64 worstGap = 0;
    qint64 worstWork = 0;
    qint64 cpuAtTick = 0;
};
