// The window from the keyboard: Tab goes through the bands, each meter then its log, and a
// log passes Tab on instead of typing it.

#include "BandLog.h"
#include "LevelMeter.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QApplication>
#include <QTest>

// Sends key presses to whichever widget holds the focus in a shown TForm1 and checks where the
// focus lands. Each test first goes through showAndFocus, because focusWidget() is null while the
// application has no active window and there would be nothing to send keys to. From there each key
// starts where the last one left the focus, so the order of the presses matters.
class KeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void tabGoesThroughTheBandsInOrder();
    void shiftTabGoesBack();
    void aLogPassesTabOn();
};

namespace {

QWidget* focused()
{
    return QApplication::focusWidget();
}

// False if the window isn't activated in time or the start widget doesn't end up with the focus.
bool showAndFocus(TForm1& form, QWidget* start)
{
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        return false;
    start->setFocus(Qt::TabFocusReason);
    return focused() == start;
}

} // namespace

void KeyboardTest::tabGoesThroughTheBandsInOrder()
{
    TForm1 form;
    QVERIFY(showAndFocus(form, form.ProgressBar(1)));
    // Each second Tab sets up the next pass: meter 1, log 1, meter 2, and so on.
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        QCOMPARE(focused(), static_cast<QWidget*>(form.ProgressBar(k)));
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(form.Memo(k)));
        QTest::keyClick(focused(), Qt::Key_Tab);
    }
    QCOMPARE(focused(), static_cast<QWidget*>(form.ProgressBar(1)));  // round again
}

void KeyboardTest::shiftTabGoesBack()
{
    TForm1 form;
    QVERIFY(showAndFocus(form, form.Memo(2)));
    // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with Shift.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), static_cast<QWidget*>(form.ProgressBar(2)));
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), static_cast<QWidget*>(form.Memo(1)));
}

void KeyboardTest::aLogPassesTabOn()
{
    TForm1 form;
    const std::vector<std::uint8_t> loud = tessaril::test::constantBlock(255);
    form.WaveDataINN(&form.WaveIn, loud.data(), static_cast<int>(loud.size()));
    QVERIFY(showAndFocus(form, form.Memo(15)));
    QTest::keyClick(focused(), Qt::Key_Tab);
    // An exact match, so a typed tab character would fail it.
    QCOMPARE(form.Memo(15)->toPlainText(), QStringLiteral("5"));
    QCOMPARE(focused(), static_cast<QWidget*>(form.ProgressBar(16)));
    // Typing still works: the logs stay ordinary editable text.
    form.Memo(15)->setFocus();
    QTest::keyClicks(focused(), QStringLiteral("x"));
    // Looks for the letter anywhere, whatever the caret's place.
    QVERIFY(form.Memo(15)->toPlainText().contains(u'x'));
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
