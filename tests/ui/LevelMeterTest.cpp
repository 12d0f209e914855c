// The meter widget: what it draws for a level, that a change only schedules a paint, and
// what a screen reader is told.

#include "LevelMeter.h"
#include "FrameClock.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QImage>
#include <QScreen>
#include <QtTest>

#include "PaintCounter.h"
#include "ScreenShows.h"

namespace {

// Shows a meter at its size in the window and counts its paints from then on, the paints
// of its first showing left out.
bool showWatched(LevelMeter& meter, PaintCounter& counter)
{
    meter.resize(17, 225);
    meter.show();
    if (!QTest::qWaitForWindowExposed(&meter))
        return false;
    meter.installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    return true;
}


} // namespace

class LevelMeterTest : public QObject {
    Q_OBJECT

private slots:
    void startsFullAndStepsWithinRange();
    void drawsTheLevelFromTheBottom_data();
    void drawsTheLevelFromTheBottom();
    void changesArePaintedLaterAndTogether();
    void repaintsAtMostOnceAFrame();
    void screenShowsTheLatestLevel_data();
    void screenShowsTheLatestLevel();
    void aChangeUndoneWithinAFrameIsNotPainted();
    void framesComeFromTheClockItIsGiven();
    void screenReaderSeesAReadOnlyProgressBar();
    void drawsThePeakMarkAcrossTheBar_data();
    void drawsThePeakMarkAcrossTheBar();
    void screenShowsTheLatestPeak();
    void screenReaderHearsThePeak();
};

void LevelMeterTest::startsFullAndStepsWithinRange()
{
    LevelMeter meter;
    QCOMPARE(meter.minimum(), 0);
    QCOMPARE(meter.maximum(), 20);
    QCOMPARE(meter.value(), 20);
    QSignalSpy changes(&meter, &LevelMeter::valueChanged);
    meter.stepBy(+1);
    QCOMPARE(meter.value(), 20);
    QCOMPARE(changes.size(), 0);
    meter.setValue(-4);
    QCOMPARE(meter.value(), 0);
    meter.stepBy(-1);
    QCOMPARE(meter.value(), 0);
    QCOMPARE(changes.size(), 1);
}

// Rows from the top of the meter's inside (the frame is one pixel) that show the level.
void LevelMeterTest::drawsTheLevelFromTheBottom_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("filledRows");

    const int inside = 225 - 2;
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one step") << 1 << inside / 20;
    QTest::newRow("half") << 10 << inside / 2;
    QTest::newRow("full") << 20 << inside;
}

void LevelMeterTest::drawsTheLevelFromTheBottom()
{
    QFETCH(int, value);
    QFETCH(int, filledRows);
    LevelMeter meter;
    meter.resize(17, 225);
    meter.setValue(value);
    const QImage image = meter.grab().toImage();
    const QRgb highlight = meter.palette().color(QPalette::Highlight).rgb();
    const QRgb base = meter.palette().color(QPalette::Base).rgb();
    QVERIFY(highlight != base);

    for (int y = 1; y < 224; ++y) {
        const QRgb expected = y >= 224 - filledRows ? highlight : base;  // the bar stands on the bottom
        for (int x = 1; x < 16; ++x)
            QVERIFY2(image.pixel(x, y) == expected, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
    }
    // A sunken frame: dark above and left, light below and right.
    QCOMPARE(image.pixel(8, 0), meter.palette().color(QPalette::Dark).rgb());
    QCOMPARE(image.pixel(0, 100), meter.palette().color(QPalette::Dark).rgb());
    QCOMPARE(image.pixel(8, 224), meter.palette().color(QPalette::Light).rgb());
    QCOMPARE(image.pixel(16, 100), meter.palette().color(QPalette::Light).rgb());
}

// The ticks step twenty meters every few milliseconds: a change must never paint on the
// spot, and changes made before the next paint are drawn in one go.
void LevelMeterTest::changesArePaintedLaterAndTogether()
{
    LevelMeter meter;
    PaintCounter counter;
    QVERIFY(showWatched(meter, counter));

    for (int value = 19; value >= 5; --value)
        meter.setValue(value);
    QCOMPARE(counter.paints, 0);
    QTRY_COMPARE(counter.paints, 1);
    QTest::qWait(50);
    QCOMPARE(counter.paints, 1);

    const QImage image = meter.grab().toImage();
    QCOMPARE(image.pixel(8, 224 - 223 * 5 / 20), meter.palette().color(QPalette::Highlight).rgb());
    QCOMPARE(image.pixel(8, 223 - 223 * 5 / 20), meter.palette().color(QPalette::Base).rgb());
}

// However often the level changes, the meter is painted at most once a frame.
void LevelMeterTest::repaintsAtMostOnceAFrame()
{
    LevelMeter meter;
    PaintCounter counter;
    QVERIFY(showWatched(meter, counter));

    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    while (clock.elapsed() < 500) {
        meter.setValue(meter.value() == 0 ? 20 : meter.value() - 1);
        ++changes;
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(counter.paints >= 1);
    // Coarse timers may fire up to 5 % early.
    const qint64 frames = clock.elapsed() * 100 / (95 * FrameClock::FrameIntervalMs) + 2;
    QVERIFY2(counter.paints <= frames,
             qPrintable(QStringLiteral("%1 paints for %2 changes in %3 ms").arg(counter.paints).arg(changes).arg(clock.elapsed())));
}

// A frame repaints only the rows between the level drawn last and the new one; what the
// screen shows (the backing store, not a fresh paint) must still be the whole meter at the
// latest level. Each step is a list of levels set at once, then painted.
void LevelMeterTest::screenShowsTheLatestLevel_data()
{
    QTest::addColumn<QList<QList<int>>>("steps");

    QTest::newRow("falling and rising") << QList<QList<int>>{{19}, {18, 17, 16}, {3}, {4, 5}, {20}};
    QTest::newRow("to the ends and back") << QList<QList<int>>{{0}, {20}, {0}, {1}, {19}};
    QTest::newRow("down and up within a frame") << QList<QList<int>>{{10}, {2, 15}, {15, 7, 9}, {9, 0, 20, 12}};
}

void LevelMeterTest::screenShowsTheLatestLevel()
{
    QFETCH(QList<QList<int>>, steps);
    LevelMeter meter;
    PaintCounter counter;
    QVERIFY(showWatched(meter, counter));

    for (const QList<int>& step : steps) {
        counter.paints = 0;
        for (int value : step)
            meter.setValue(value);
        QTRY_COMPARE(counter.paints, 1);
        QVERIFY2(screenShows(meter), qPrintable(QStringLiteral("at level %1").arg(meter.value())));
    }
}

void LevelMeterTest::aChangeUndoneWithinAFrameIsNotPainted()
{
    LevelMeter meter;
    PaintCounter counter;
    QVERIFY(showWatched(meter, counter));

    meter.setValue(12);
    meter.setValue(20);
    QTest::qWait(100);
    QCOMPARE(counter.paints, 0);
}

// A meter given a clock is drawn at that clock's frames, which it runs on its own.
void LevelMeterTest::framesComeFromTheClockItIsGiven()
{
    LevelMeter meter;
    FrameClock clock;
    meter.setFrameClock(&clock);
    PaintCounter counter;
    QVERIFY(showWatched(meter, counter));
    int frames = 0;
    connect(&clock, &FrameClock::aboutToDraw, this, [&frames] { ++frames; });

    counter.paints = 0;
    meter.setValue(15);
    QTRY_COMPARE(counter.paints, 1);
    QCOMPARE(frames, 1);
}

void LevelMeterTest::screenReaderSeesAReadOnlyProgressBar()
{
    LevelMeter meter;
    meter.setAccessibleName(QStringLiteral("1KHz level"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&meter);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::ProgressBar);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("1KHz level"));
    QAccessibleValueInterface* value = accessible->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 20);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 20);
    meter.setValue(7);
    QCOMPARE(value->currentValue().toInt(), 7);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("7"));
    value->setCurrentValue(12);
    QCOMPARE(meter.value(), 7);
}

// The mark: two rows in the text colour across the inside, from the top of where the peak's level
// would fill the bar down, over the bar or over the empty part; none at the bottom or without a peak.
void LevelMeterTest::drawsThePeakMarkAcrossTheBar_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("peak");  // -1: none
    QTest::newRow("no mark") << 6 << -1;
    QTest::newRow("above the bar") << 6 << 14;
    QTest::newRow("over the bar") << 18 << 14;
    QTest::newRow("at the top") << 3 << 20;
    QTest::newRow("past the range: at the top") << 3 << 35;
    QTest::newRow("at the bottom: nothing to mark") << 0 << 0;
}

void LevelMeterTest::drawsThePeakMarkAcrossTheBar()
{
    QFETCH(int, value);
    QFETCH(int, peak);
    LevelMeter marked;
    LevelMeter plain;
    for (LevelMeter* meter : {&marked, &plain}) {
        meter->resize(17, 225);
        meter->setValue(value);
    }
    if (peak >= 0)
        marked.setPeak(peak);
    const QImage image = marked.grab().toImage();
    const QImage without = plain.grab().toImage();
    const QRgb text = marked.palette().color(QPalette::WindowText).rgb();
    const int inside = 225 - 2;
    const int shown = std::clamp(peak, 0, 20);
    const int top = 224 - inside * shown / 20;  // the first row of the level's fill
    for (int y = 0; y < 225; ++y)
        for (int x = 0; x < 17; ++x) {
            const bool mark = peak > 0 && x >= 1 && x < 16 && y >= top && y < top + LevelMeter::PeakMarkRows && y < 224;
            const QRgb expected = mark ? text : without.pixel(x, y);
            QVERIFY2(image.pixel(x, y) == expected, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
}

// The mark moves as the level does, drawn at the frames in only the rows it left and took.
void LevelMeterTest::screenShowsTheLatestPeak()
{
    LevelMeter meter;
    PaintCounter counter;
    QVERIFY(showWatched(meter, counter));
    meter.setValue(4);
    for (const std::optional<int> peak : {std::optional<int>(12), std::optional<int>(11), std::optional<int>(20),
                                          std::optional<int>(3), std::optional<int>(), std::optional<int>(9)}) {
        counter.paints = 0;
        meter.setPeak(peak);
        QTRY_COMPARE(counter.paints, 1);
        QVERIFY2(screenShows(meter), qPrintable(QStringLiteral("peak %1").arg(peak.value_or(-1))));
    }
}

void LevelMeterTest::screenReaderHearsThePeak()
{
    LevelMeter meter;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&meter);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Description), QString());
    meter.setPeak(14);
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("peak 14"));
    int broughtUp = 0;
    meter.setBeforePeakRead([&] {
        ++broughtUp;
        meter.setPeak(13);
    });
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("peak 13"));  // as of now
    QCOMPARE(broughtUp, 1);
    meter.setBeforePeakRead({});
    meter.setPeak(std::nullopt);
    QCOMPARE(accessible->text(QAccessible::Description), QString());
}

QTEST_MAIN(LevelMeterTest)
#include "LevelMeterTest.moc"
