// The two meter ticks: the fall tick (Timer1, 5 ms) lowers a meter one step towards its
// band's level, the rise tick (Timer2, 10 ms) raises it one step; neither ever leaves 0..20.
// The window works them out from the time passed, and its meters read at any tick's time what
// the ticks run one by one give.

#include "LevelMeter.h"
#include "MeterMotion.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QtTest>

namespace {

struct Arrival {
    qint64 atMs;
    int block;  // of the varying test blocks; -1: the recording is lost
};
using Arrivals = QList<Arrival>;

} // namespace

Q_DECLARE_METATYPE(Arrivals)

class MeterTicksTest : public QObject {
    Q_OBJECT

private slots:
    void ticks_data();
    void ticks();
    void eachMeterFollowsItsOwnBand();
    void timers();
    void timersDrainAndRefillTheMeters();
    void blocksGiveTheMetersOfTheTicks_data();
    void blocksGiveTheMetersOfTheTicks();
    void framesOnlyWhileAMeterMoves();
};

// A script of ticks ('F' fall, 'R' rise), run with the same level in every band, and the
// position every meter must read after each tick.
void MeterTicksTest::ticks_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QList<int>>("after");

    QList<int> draining;
    for (int p = 19; p >= 0; --p)
        draining << p;
    QTest::newRow("silence drains a full meter in 20 fall ticks, rise ticks leave it at 0")
        << 20 << 0 << QString(20, QLatin1Char('F')) + QStringLiteral("RRRRF") << (draining + QList<int>{0, 0, 0, 0, 0});
    QTest::newRow("level 7 from 3: one per rise tick up to 7, fall ticks idle")
        << 3 << 7 << QStringLiteral("RFRFRFRFRFR") << QList<int>{4, 4, 5, 5, 6, 6, 7, 7, 7, 7, 7};
    QTest::newRow("level 35 holds the meter at 20")
        << 18 << 35 << QStringLiteral("RRRRF") << QList<int>{19, 20, 20, 20, 20};
    QTest::newRow("level 12 -> 4: one per fall tick down to 4")
        << 12 << 4 << QStringLiteral("FFFFFFFFFR") << QList<int>{11, 10, 9, 8, 7, 6, 5, 4, 4, 4};
    QTest::newRow("equality leaves the meter alone")
        << 9 << 9 << QStringLiteral("FRFR") << QList<int>{9, 9, 9, 9};
    QTest::newRow("a level below 0 stops the meter at 0")
        << 2 << -5 << QStringLiteral("FFFR") << QList<int>{1, 0, 0, 0};
    QTest::newRow("empty meter, level 20: 20 rise ticks to full")
        << 0 << 20 << QString(21, QLatin1Char('R'))
        << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 20};
}

void MeterTicksTest::ticks()
{
    QFETCH(int, start);
    QFETCH(int, level);
    QFETCH(QString, script);
    QFETCH(QList<int>, after);
    QCOMPARE(script.size(), after.size());

    TForm1 form;
    form.Timer1.stop();  // the ticks are driven by hand here
    form.Timer2.stop();
    for (int k = 1; k <= 20; ++k) {
        form.ProgressBar(k)->setValue(start);
        form.BandLevels[k] = level;
    }
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script[i] == QLatin1Char('F'))
            form.Timer1Timer(&form.Timer1);
        else
            form.Timer2Timer(&form.Timer2);
        for (int k = 1; k <= 20; ++k)
            QVERIFY2(form.ProgressBar(k)->value() == after[i],
                     qPrintable(QStringLiteral("tick %1 meter %2 reads %3").arg(i + 1).arg(k).arg(form.ProgressBar(k)->value())));
    }
    for (int k = 1; k <= 20; ++k)
        QCOMPARE(form.BandLevels[k], level);  // the ticks never touch the levels
}

void MeterTicksTest::eachMeterFollowsItsOwnBand()
{
    TForm1 form;
    form.Timer1.stop();
    form.Timer2.stop();
    for (int k = 1; k <= 20; ++k) {
        form.BandLevels[k] = k;           // meter K settles on K
        form.ProgressBar(k)->setValue(k % 2 ? 20 : 0);
    }
    for (int tick = 0; tick < 20; ++tick) {
        form.Timer1Timer(&form.Timer1);
        form.Timer2Timer(&form.Timer2);
    }
    for (int k = 1; k <= 20; ++k)
        QCOMPARE(form.ProgressBar(k)->value(), k);
}

void MeterTicksTest::timers()
{
    TForm1 form;
    QCOMPARE(form.findChild<MeterTick*>(QStringLiteral("Timer1")), &form.Timer1);
    QCOMPARE(form.findChild<MeterTick*>(QStringLiteral("Timer2")), &form.Timer2);
    QCOMPARE(form.Timer1.interval(), 5);
    QCOMPARE(form.Timer2.interval(), 10);
    QVERIFY(form.Timer1.isActive());
    QVERIFY(form.Timer2.isActive());
}

// Left to the event loop, the meters drain after start-up and climb to the levels of a block.
void MeterTicksTest::timersDrainAndRefillTheMeters()
{
    TForm1 form;
    auto allAt = [&form](const QList<int>& positions) {
        for (int k = 1; k <= 20; ++k)
            if (form.ProgressBar(k)->value() != positions[k - 1])
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allAt(QList<int>(20, 0)), 10000);
    const std::vector<std::uint8_t> loud = tessaril::test::tone(1000.0);
    form.WaveDataINN(&form.WaveIn, loud.data(), static_cast<int>(loud.size()));
    QList<int> levels;
    for (int k = 1; k <= 20; ++k)
        levels << std::clamp(form.BandLevels[k], 0, 20);
    QVERIFY(levels != QList<int>(20, 0));  // some meters have to climb
    QTRY_VERIFY_WITH_TIMEOUT(allAt(levels), 10000);
}

void MeterTicksTest::blocksGiveTheMetersOfTheTicks_data()
{
    QTest::addColumn<Arrivals>("arrivals");
    QTest::addColumn<qint64>("endMs");

    QTest::newRow("draining from full before the first block, then a block")
        << Arrivals{{260, 1}} << qint64{600};
    QTest::newRow("a block every 100 ms")
        << Arrivals{{100, 1}, {200, 2}, {300, 3}, {400, 4}, {500, 5}, {600, 6}, {700, 0}} << qint64{1000};
    QTest::newRow("blocks off the tick grid, close together")
        << Arrivals{{13, 3}, {17, 1}, {52, 6}, {123, 2}, {126, 5}} << qint64{500};
    QTest::newRow("the recording lost half way up, then sound again")
        << Arrivals{{40, 1}, {95, -1}, {180, 4}, {185, -1}, {300, 1}} << qint64{600};
    QTest::newRow("long gaps between blocks")
        << Arrivals{{50, 3}, {3'050, 1}, {3'061, 4}, {20'000, 6}} << qint64{20'300};
}

// The window's meters, read as a screen reader reads them at every tick's time on a simulated
// clock, against the ticks run one by one on the levels the window's own
// blocks gave; a block due at a tick's time comes after it.
void MeterTicksTest::blocksGiveTheMetersOfTheTicks()
{
    QFETCH(Arrivals, arrivals);
    QFETCH(qint64, endMs);

    TForm1 form;
    qint64 nowMs = 0;
    form.findChild<MeterMotion*>()->setClock([&nowMs] { return nowMs; });
    std::array<int, 20> expected{};
    for (int k = 1; k <= 20; ++k)
        expected[k - 1] = form.ProgressBar(k)->value();
    tessaril::BandLevels levels = form.BandLevels;

    qsizetype next = 0;
    for (nowMs = 1; nowMs <= endMs; ++nowMs) {
        if (nowMs % TForm1::FallIntervalMs == 0)
            for (int k = 1; k <= 20; ++k)
                if (expected[k - 1] > levels[k])
                    expected[k - 1] = std::max(0, expected[k - 1] - 1);
        if (nowMs % TForm1::RiseIntervalMs == 0)
            for (int k = 1; k <= 20; ++k)
                if (expected[k - 1] < levels[k])
                    expected[k - 1] = std::min(20, expected[k - 1] + 1);
        if (next < arrivals.size() && arrivals[next].atMs == nowMs) {
            const int block = arrivals[next++].block;
            if (block < 0) {
                form.WaveInLost(&form.WaveIn);
            } else {
                const std::vector<std::uint8_t>& sound = tessaril::test::varyingBlock(static_cast<std::size_t>(block));
                form.WaveDataINN(&form.WaveIn, sound.data(), static_cast<int>(sound.size()));
            }
            levels = form.BandLevels;
        }
        if (nowMs % TForm1::FallIntervalMs != 0)
            continue;
        for (int k = 1; k <= 20; ++k) {
            QAccessibleInterface* meter = QAccessible::queryAccessibleInterface(form.ProgressBar(k));
            const int reads = meter->valueInterface()->currentValue().toInt();
            QVERIFY2(reads == expected[k - 1], qPrintable(QStringLiteral("at %1 ms meter %2 reads %3, the ticks give %4")
                                                              .arg(nowMs)
                                                              .arg(k)
                                                              .arg(reads)
                                                              .arg(expected[k - 1])));
        }
    }
}

// Frames are drawn while the meters are on their way and stop once they rest on the levels:
// while a second window's meters drain through several frames, the first draws none. The
// second window's time is simulated and moves on 10 ms with each of its frames, so that its
// meters take ten frames to drain from full however fast the machine draws them.
void MeterTicksTest::framesOnlyWhileAMeterMoves()
{
    auto countFrames = [this](TForm1& form, int& frames) {
        connect(form.findChild<FrameClock*>(), &FrameClock::aboutToDraw, this, [&frames] { ++frames; });
    };
    auto allEmpty = [](const TForm1& form) {
        for (int k = 1; k <= 20; ++k)
            if (form.ProgressBar(k)->value() != 0)
                return false;
        return true;
    };
    TForm1 form;
    int frames = 0;
    countFrames(form, frames);
    QTRY_VERIFY(frames > 0);  // the meters drain from full after start-up
    QTRY_VERIFY_WITH_TIMEOUT(allEmpty(form), 10000);
    const int atRest = frames;

    TForm1 witness;
    qint64 witnessMs = 0;
    witness.findChild<MeterMotion*>()->setClock([&witnessMs] { return witnessMs; });
    int witnessFrames = 0;
    countFrames(witness, witnessFrames);
    connect(witness.findChild<FrameClock*>(), &FrameClock::aboutToDraw, this, [&witnessMs] { witnessMs += 10; });
    const int fullest = witness.ProgressBar(1)->value();
    QVERIFY(fullest > 10);
    QTRY_VERIFY_WITH_TIMEOUT(allEmpty(witness), 10000);
    // A 5 ms fall tick a step: 10 ms a frame drains two steps a frame.
    QVERIFY2(witnessFrames >= fullest / 2, qPrintable(QStringLiteral("%1 frames").arg(witnessFrames)));
    QCOMPARE(frames, atRest);
}

QTEST_MAIN(MeterTicksTest)
#include "MeterTicksTest.moc"
