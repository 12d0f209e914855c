// The log's scroll bar: it skips repaints that would change nothing on screen, and what is
// on screen is still the bar a plain QScrollBar would show for the same range and value.

#include "LogScrollBar.h"
#include "BandLog.h"
#include "LevelHistory.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "PaintCounter.h"

namespace {

// A band log of its own history, at its size in the window.
struct Log {
    LevelHistory history;
    BandLog log{history, 1};

    Log() { log.resize(49, 145); }
    void add(int level)
    {
        tessaril::BandLevels levels;
        levels[1] = level;
        history.add(levels);
        log.blockAdded();
    }
};

// A log of a thousand lines, shown and following its newest line.
bool showLongLog(Log& log)
{
    for (int i = 0; i < 1000; ++i)
        log.add(i % 90);
    log.log.show();
    return QTest::qWaitForWindowExposed(&log.log);
}

// The bar as the screen shows it now, taken from the window's backing store (not painted
// afresh, so a repaint that was wrongly skipped shows).
QImage onScreen(QScrollBar& bar)
{
    QCoreApplication::processEvents();
    const QPoint at = bar.mapTo(bar.window(), QPoint(0, 0));
    const QPixmap window = bar.screen()->grabWindow(bar.window()->winId());
    return window.copy(QRect(at, bar.size())).toImage().convertToFormat(QImage::Format_RGB32);
}

// A plain QScrollBar in the same state, painted afresh.
QImage plainBar(const QScrollBar& like)
{
    QScrollBar plain(Qt::Vertical);
    plain.resize(like.size());
    plain.setRange(like.minimum(), like.maximum());
    plain.setPageStep(like.pageStep());
    plain.setValue(like.value());
    return plain.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class LogScrollBarTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheSliderWhereItIs_data();
    void showsTheSliderWhereItIs();
    void followingALongLogDoesNotRepaint();
    void userScrollingRepaints();
};

void LogScrollBarTest::showsTheSliderWhereItIs_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("scrolledTo");  // -1: following the newest line
    QTest::addColumn<int>("added");

    QTest::newRow("short log, slider shrinking") << 0 << -1 << 30;
    QTest::newRow("long log, following") << 500 << -1 << 40;
    QTest::newRow("scrolled up, slider creeping up") << 40 << 5 << 200;
    QTest::newRow("scrolled to the middle") << 300 << 150 << 60;
    QTest::newRow("a long log, following") << 6000 << -1 << 40;
    QTest::newRow("a long log, scrolled up") << 6000 << 4000 << 40;
}

void LogScrollBarTest::showsTheSliderWhereItIs()
{
    QFETCH(int, before);
    QFETCH(int, scrolledTo);
    QFETCH(int, added);

    Log log;
    for (int i = 0; i < before; ++i)
        log.add(i % 90);
    log.log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log.log));
    QScrollBar* bar = log.log.verticalScrollBar();
    QVERIFY(qobject_cast<LogScrollBar*>(bar));
    if (scrolledTo >= 0)
        bar->setValue(scrolledTo);

    for (int i = 0; i < added; ++i) {
        log.add(i % 90);
        const QImage shown = onScreen(*bar);
        QVERIFY2(shown == plainBar(*bar),
                 qPrintable(QStringLiteral("after line %1: range %2, value %3")
                                .arg(i + 1)
                                .arg(bar->maximum())
                                .arg(bar->value())));
    }
}

// The slider of a log longer than a few pages has its shortest length; while the view
// follows the newest line it sits at the bottom and nothing on the bar changes.
void LogScrollBarTest::followingALongLogDoesNotRepaint()
{
    Log log;
    QVERIFY(showLongLog(log));
    QCoreApplication::processEvents();
    PaintCounter counter;
    log.log.verticalScrollBar()->installEventFilter(&counter);

    for (int i = 0; i < 50; ++i) {
        log.add(i);
        QCoreApplication::processEvents();
    }
    QCOMPARE(log.log.verticalScrollBar()->value(), log.log.verticalScrollBar()->maximum());
    QCOMPARE(counter.paints, 0);
}

void LogScrollBarTest::userScrollingRepaints()
{
    Log log;
    QVERIFY(showLongLog(log));
    QScrollBar* bar = log.log.verticalScrollBar();
    PaintCounter counter;
    bar->installEventFilter(&counter);

    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QTRY_VERIFY(counter.paints >= 1);
    QCOMPARE(onScreen(*bar), plainBar(*bar));
}

QTEST_MAIN(LogScrollBarTest)
#include "LogScrollBarTest.moc"
