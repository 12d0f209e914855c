// The two meter ticks: the fall tick (Timer1, 5 ms) lowers a meter one step towards its
// band's level, the rise tick (Timer2, 10 ms) raises it one step; neither ever leaves 0..20.

#include "LevelMeter.h"
#include "Unit1.h"

#include <QtTest>

class MeterTicksTest : public QObject {
    Q_OBJECT

private slots:
    void ticks_data();
    void ticks();
    void eachMeterFollowsItsOwnBand();
    void timers();
    void timersDrainAndRefillTheMeters();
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
    QCOMPARE(form.Timer1.interval(), 5);
    QCOMPARE(form.Timer2.interval(), 10);
    QCOMPARE(form.Timer1.timerType(), Qt::PreciseTimer);
    QCOMPARE(form.Timer2.timerType(), Qt::PreciseTimer);
    QVERIFY(form.Timer1.isActive());
    QVERIFY(form.Timer2.isActive());
    QVERIFY(!form.Timer1.isSingleShot());
    QVERIFY(!form.Timer2.isSingleShot());
}

// Left to the event loop, the meters drain after start-up and climb when the levels rise.
void MeterTicksTest::timersDrainAndRefillTheMeters()
{
    TForm1 form;
    auto allAt = [&form](int position) {
        for (int k = 1; k <= 20; ++k)
            if (form.ProgressBar(k)->value() != position)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(allAt(0), 10000);
    for (int k = 1; k <= 20; ++k)
        form.BandLevels[k] = 20;
    QTRY_VERIFY_WITH_TIMEOUT(allAt(20), 10000);
}

QTEST_MAIN(MeterTicksTest)
#include "MeterTicksTest.moc"
