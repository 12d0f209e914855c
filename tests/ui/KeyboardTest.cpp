// The window from the keyboard: Tab goes through the bands, each meter then its log, and a
// log passes Tab on instead of typing it.

#include "BandLog.h"
#include "LevelMeter.h"
#include "Unit1.h"

#include <QApplication>
#include <QTest>

// Sends key events to whichever widget has the focus and checks where the focus lands, so each
// press starts from where the one before left it. Every test builds its own form and goes through
// showAndFocus before the first key, because Qt gives a widget the focus only in the active
// window.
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

// False if the window does not become active in time or start does not take the focus; the test
// then stops before sending keys.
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
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        // QCOMPARE wants both sides of one type, hence the cast.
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
    // Qt reports Shift+Tab as a key of its own, Key_Backtab.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), static_cast<QWidget*>(form.ProgressBar(2)));
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focused(), static_cast<QWidget*>(form.Memo(1)));
}

void KeyboardTest::aLogPassesTabOn()
{
    TForm1 form;
    form.Memo(3)->appendLevel(7);
    QVERIFY(showAndFocus(form, form.Memo(3)));
    QTest::keyClick(focused(), Qt::Key_Tab);
    // Compared whole, so a tab typed anywhere would show.
    QCOMPARE(form.Memo(3)->toPlainText(), QStringLiteral("7"));
    QCOMPARE(focused(), static_cast<QWidget*>(form.ProgressBar(4)));
    // Typing still works: the logs stay ordinary editable text.
    form.Memo(3)->setFocus();
    QTest::keyClicks(focused(), QStringLiteral("x"));
    QVERIFY(form.Memo(3)->toPlainText().contains(u'x'));
}

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
