// The rise timer kept in step with the fall timer: started apart, or thrown apart by the
// program being held up, the two come back to firing in the same wake-up and stay there,
// each at its own interval; a timer someone stopped stays stopped.

#include "TimerPhaseLock.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

namespace {

constexpr int FastMs = 5;
constexpr int SlowMs = 10;
constexpr std::size_t SettleTicks = 10;  // slow ticks allowed for coming into step

// Two precise timers, the lock, and when each of them fired.
struct Ticking {
    QTimer fast;
    QTimer slow;
    TimerPhaseLock lock{&fast, &slow};
    QElapsedTimer clock;
    std::vector<qint64> fastAt;
    std::vector<qint64> slowAt;

    Ticking()
    {
        fast.setTimerType(Qt::PreciseTimer);
        slow.setTimerType(Qt::PreciseTimer);
        fast.setInterval(FastMs);
        slow.setInterval(SlowMs);
        clock.start();
        QObject::connect(&fast, &QTimer::timeout, [this] {
            fastAt.push_back(clock.nsecsElapsed());
            checkDone();
        });
        QObject::connect(&slow, &QTimer::timeout, [this] {
            slowAt.push_back(clock.nsecsElapsed());
            checkDone();
        });
    }

    // Runs the event loop until `condition` holds after a tick, or for at most 10 s; says
    // whether it held. (QTest's waits sleep between event passes, which would throw the
    // timers off their schedule; a plain event loop sleeps only until the next deadline.)
    bool runUntil(std::function<bool()> condition)
    {
        if (condition())
            return true;
        QEventLoop loop;
        done = std::move(condition);
        running = &loop;
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        running = nullptr;
        const bool held = done();
        done = nullptr;
        return held;
    }

    void checkDone()
    {
        if (running && done && done())
            running->quit();
    }

    std::function<bool()> done;
    QEventLoop* running = nullptr;

    // Starts the slow timer about `offsetMs` after the fast one, out of step.
    void startApart(int offsetMs)
    {
        fast.start();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < offsetMs) {
        }
        slow.start();
    }

    bool inStep(qint64 slowTick) const
    {
        for (qint64 f : fastAt)
            if (std::abs(slowTick - f) < TimerPhaseLock::SameWakeNs)
                return true;
        return false;
    }

    // Of the slow ticks from index `from` on, how many fired with a fast tick.
    int inStepSince(std::size_t from) const
    {
        int n = 0;
        for (std::size_t i = from; i < slowAt.size(); ++i)
            n += inStep(slowAt[i]) ? 1 : 0;
        return n;
    }
};

} // namespace

class TimerPhaseLockTest : public QObject {
    Q_OBJECT

private slots:
    void timersStartedApartComeIntoStepAndStay();
    void aHoldUpThatSplitsThemIsMended();
    void intervalsStayAsTheyAre();
    void aStoppedTimerStaysStopped();
};

void TimerPhaseLockTest::timersStartedApartComeIntoStepAndStay()
{
    Ticking t;
    t.startApart(2);
    QVERIFY(t.runUntil([&t] { return t.slowAt.size() >= SettleTicks; }));
    const std::size_t from = t.slowAt.size();
    QVERIFY(t.runUntil([&t, from] { return t.slowAt.size() >= from + 40; }));
    // A loaded machine may hold the program up now and then and split them for a moment;
    // a lock that does not hold (or keeps moving them) is in step about half the time.
    QVERIFY2(t.inStepSince(from) >= 36, qPrintable(QStringLiteral("%1 of %2 slow ticks in step, %3 realignments")
                                                      .arg(t.inStepSince(from))
                                                      .arg(t.slowAt.size() - from)
                                                      .arg(t.lock.realignments())));
}

void TimerPhaseLockTest::aHoldUpThatSplitsThemIsMended()
{
    Ticking t;
    t.fast.start();
    t.slow.start();
    QVERIFY(t.runUntil([&t] { return t.slowAt.size() >= 5; }));
    // Held up for longer than either interval, in a fast tick: Qt restarts each timer's
    // schedule from the moment it catches up; then the slow one, started apart again.
    std::size_t heldAt = 0;
    QTimer::singleShot(0, [&t, &heldAt] {
        QThread::msleep(23);
        t.slow.stop();
        t.startApart(3);
        heldAt = t.slowAt.size();
    });
    QVERIFY(t.runUntil([&t, &heldAt] { return heldAt > 0 && t.slowAt.size() >= heldAt + SettleTicks; }));
    const std::size_t from = t.slowAt.size();
    QVERIFY(t.runUntil([&t, from] { return t.slowAt.size() >= from + 20; }));
    QVERIFY(t.inStepSince(from) >= 17);
}

void TimerPhaseLockTest::intervalsStayAsTheyAre()
{
    Ticking t;
    t.startApart(3);
    QVERIFY(t.runUntil([&t] { return t.slowAt.size() >= SettleTicks; }));
    const std::size_t fastFrom = t.fastAt.size();
    const std::size_t slowFrom = t.slowAt.size();
    QVERIFY(t.runUntil([&t, slowFrom] { return t.slowAt.size() >= slowFrom + 30; }));
    // Two fast ticks to a slow one, as their intervals say.
    const double fast = static_cast<double>(t.fastAt.size() - fastFrom);
    const double slow = static_cast<double>(t.slowAt.size() - slowFrom);
    QVERIFY2(fast / slow > 1.8 && fast / slow < 2.2, qPrintable(QStringLiteral("%1 fast, %2 slow").arg(fast).arg(slow)));
}

void TimerPhaseLockTest::aStoppedTimerStaysStopped()
{
    Ticking t;
    t.startApart(2);
    // The slow timer fires once out of step and is then stopped, before the lock moves it.
    QObject::connect(&t.slow, &QTimer::timeout, &t.slow, &QTimer::stop);
    QVERIFY(t.runUntil([&t] { return !t.slowAt.empty(); }));
    const std::size_t fastFrom = t.fastAt.size();
    QVERIFY(t.runUntil([&t, fastFrom] { return t.fastAt.size() >= fastFrom + 10; }));
    QVERIFY(!t.slow.isActive());
    QCOMPARE(t.slowAt.size(), std::size_t{1});
    QVERIFY(t.fast.isActive());
}

QTEST_MAIN(TimerPhaseLockTest)
#include "TimerPhaseLockTest.moc"
