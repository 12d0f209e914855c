// Peak hold in the window: off until chosen, so the meters show no mark; switched from the
// context menu or with Ctrl+H, also from a log, and kept for the next start; on, every meter
// shows the highest level of its band in the last second and a half, held and then falling at
// the meters' pace, and a screen reader hears it in the meter's description.

#include "PeakHold.h"
#include "BandLog.h"
#include "LevelMeter.h"
#include "PeakHoldSwitch.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QStandardPaths>
#include <QtTest>

#include "ScreenShows.h"

namespace {

enum class Switch { Menu, KeyInWindow, KeyInLog };

void feed(TForm1& form, const std::vector<std::uint8_t>& block)
{
    form.WaveDataINN(&form.WaveIn, block.data(), static_cast<int>(block.size()));
}

QList<std::optional<int>> peaks(const TForm1& form)
{
    QList<std::optional<int>> marks;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        marks << form.ProgressBar(k)->peak();
    return marks;
}

bool shown(TForm1& form)
{
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

void pickFromMenu(TForm1& form, const QString& entry)
{
    QTimer::singleShot(0, &form, [entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* action : menu->actions())
            if (action->text() == entry)
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    form.showContextMenu(&form, form.mapToGlobal(form.rect().center()));
}

}  // namespace

Q_DECLARE_METATYPE(Switch)

class PeakHoldTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void offUntilChosen();
    void switchedAndKept_data();
    void switchedAndKept();
    void marksHoldThenFallAtTheMetersPace();
};

void PeakHoldTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);  // the choices kept go to a folder of the tests
}

void PeakHoldTest::init()
{
    PeakHoldSwitch::keep(false);
}

// With nothing chosen, loud sound leaves the meters as they always were: no mark, nothing told.
void PeakHoldTest::offUntilChosen()
{
    TForm1 form;
    QVERIFY(shown(form));
    QAction* entry = form.findChild<PeakHoldSwitch*>()->action();
    QVERIFY(entry->isCheckable());
    QVERIFY(!entry->isChecked());
    feed(form, tessaril::test::tone(1000.0));
    QCOMPARE(peaks(form), QList<std::optional<int>>(tessaril::BandCount));
    QCOMPARE(QAccessible::queryAccessibleInterface(form.ProgressBar(9))->text(QAccessible::Description), QString());
}

void PeakHoldTest::switchedAndKept_data()
{
    QTest::addColumn<Switch>("how");
    QTest::newRow("from the context menu") << Switch::Menu;
    QTest::newRow("Ctrl+H in the window") << Switch::KeyInWindow;
    QTest::newRow("Ctrl+H in a log") << Switch::KeyInLog;
}

void PeakHoldTest::switchedAndKept()
{
    QFETCH(Switch, how);
    auto flip = [how](TForm1& form) {
        switch (how) {
        case Switch::Menu:
            pickFromMenu(form, QStringLiteral("Peak hold"));
            break;
        case Switch::KeyInWindow:
            form.ProgressBar(3)->setFocus();
            QTest::keyClick(form.ProgressBar(3), Qt::Key_H, Qt::ControlModifier);
            break;
        case Switch::KeyInLog: {
            form.Memo(3)->setFocus();
            const QString before = form.Memo(3)->toPlainText();
            QTest::keyClick(form.Memo(3), Qt::Key_H, Qt::ControlModifier);
            QCOMPARE(form.Memo(3)->toPlainText(), before);  // nothing typed into the log
            break;
        }
        }
    };
    {
        TForm1 form;
        QVERIFY(shown(form));
        flip(form);
        QVERIFY(form.findChild<PeakHoldSwitch*>()->isOn());
        feed(form, tessaril::test::tone(1000.0));
        QCOMPARE(form.ProgressBar(9)->peak(), 20);  // 71, clamped to the meter's range
    }
    QVERIFY(PeakHoldSwitch::kept());
    {
        TForm1 next;  // the next start
        QVERIFY(shown(next));
        QVERIFY(next.findChild<PeakHoldSwitch*>()->action()->isChecked());
        feed(next, tessaril::test::constantBlock(255));
        QCOMPARE(next.ProgressBar(16)->peak(), 6);
        flip(next);
        QCOMPARE(peaks(next), QList<std::optional<int>>(tessaril::BandCount));
    }
    QVERIFY(!PeakHoldSwitch::kept());
}

// On a clock of the test's: a loud block puts band 9's mark at the top at once, where it stays
// for 1.5 s, then it falls a step every 5 ms to the level of a quieter block that is still that
// recent, and on to nothing. What the screen shows and a screen reader hears follow it.
void PeakHoldTest::marksHoldThenFallAtTheMetersPace()
{
    TForm1 form;
    QVERIFY(shown(form));
    qint64 nowMs = 0;
    form.findChild<PeakHold*>()->setClock([&nowMs] { return nowMs; });
    form.findChild<PeakHoldSwitch*>()->action()->trigger();
    LevelMeter* meter = form.ProgressBar(9);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(meter);
    auto heard = [accessible] { return accessible->text(QAccessible::Description); };

    feed(form, tessaril::test::tone(1000.0));  // band 9: 71
    QCOMPARE(meter->peak(), 20);
    nowMs = 1000;
    feed(form, tessaril::test::tone(1000.0, 4410, 20.0));  // band 9: 11
    QCOMPARE(meter->peak(), 20);
    nowMs = 1499;
    QCOMPARE(heard(), QStringLiteral("peak 20"));
    nowMs = 1500;
    QCOMPARE(heard(), QStringLiteral("peak 19"));
    nowMs = 1540;
    QCOMPARE(heard(), QStringLiteral("peak 11"));  // no lower while the quieter block is recent
    QTRY_VERIFY(screenShows(form));
    nowMs = 2499;
    QCOMPARE(heard(), QStringLiteral("peak 11"));
    nowMs = 2555;
    QCOMPARE(heard(), QStringLiteral("peak 0"));
    QCOMPARE(form.BandLevels[9], 11);  // the meters follow the levels, not the marks
}

QTEST_MAIN(PeakHoldTest)
#include "PeakHoldTest.moc"
