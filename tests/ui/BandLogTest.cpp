// One band's log on its own: the bound on its length, the newest line kept in view only
// while the user follows it, and the user's own editing and copying left intact.

#include "BandLog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

class BandLogTest : public QObject {
    Q_OBJECT

private slots:
    void boundDropsTheOldestLinesInChunks();
    void followsTheNewestLineAtTheBottom();
    void scrolledUpViewStaysOnTheSameText_data();
    void scrolledUpViewStaysOnTheSameText();
    void selectionIsKept_data();
    void selectionIsKept();
    void typedTextIsFollowedByANewLine();
    void copiesAllLines();
    void rangeChangesDoNotQueueARelayout();
    void viewIsWhatTheTextViewWouldShow_data();
    void viewIsWhatTheTextViewWouldShow();
    void heldLinesGoInAsIfAddedOneByOne_data();
    void heldLinesGoInAsIfAddedOneByOne();

private:
    // A log the size of the window's, shown, holding the lines 0..lines-1.
    static std::unique_ptr<BandLog> shownLog(int lines);
    static QString topLine(const BandLog& log) { return log.cursorForPosition(QPoint(2, 2)).block().text(); }
    static QString lastLine(const BandLog& log) { return log.document()->lastBlock().text(); }
};

std::unique_ptr<BandLog> BandLogTest::shownLog(int lines)
{
    auto log = std::make_unique<BandLog>();
    log->resize(49, 145);
    log->show();
    if (!QTest::qWaitForWindowExposed(log.get()))
        return nullptr;
    for (int i = 0; i < lines; ++i)
        log->appendLevel(i);
    return log;
}

void BandLogTest::boundDropsTheOldestLinesInChunks()
{
    static_assert(BandLog::MaxLines == 6000 && BandLog::TrimChunk == 60);
    BandLog log;
    const int total = BandLog::MaxLines + 2 * BandLog::TrimChunk + 77;
    int lowest = BandLog::MaxLines;
    for (int i = 0; i < total; ++i) {
        log.appendLevel(i);
        const int count = log.lineCount();
        if (i >= BandLog::MaxLines) {
            QVERIFY2(count >= BandLog::MaxLines - BandLog::TrimChunk && count <= BandLog::MaxLines,
                     qPrintable(QStringLiteral("%1 lines after %2 appends").arg(count).arg(i + 1)));
            lowest = std::min(lowest, count);
        }
    }
    QCOMPARE(lowest, BandLog::MaxLines - BandLog::TrimChunk + 1);  // trimmed in whole chunks, just before passing the bound
    const int count = log.lineCount();
    QCOMPARE(lastLine(log), QString::number(total - 1));
    QCOMPARE(log.document()->firstBlock().text(), QString::number(total - count));  // contiguous, oldest dropped
    const QStringList lines = log.toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(lines[i], QString::number(total - count + i));
}

void BandLogTest::followsTheNewestLineAtTheBottom()
{
    auto log = shownLog(0);
    QVERIFY(log);
    for (int i = 0; i < BandLog::MaxLines + 50; ++i) {  // through a trim as well
        log->appendLevel(i);
        if (i % 997 == 0 || i >= BandLog::MaxLines - 1) {
            const QScrollBar* bar = log->verticalScrollBar();
            QCOMPARE(bar->value(), bar->maximum());
        }
    }
    QVERIFY(log->verticalScrollBar()->maximum() > 0);
    const QTextBlock last = log->document()->lastBlock();
    QVERIFY(log->viewport()->rect().contains(log->cursorRect(QTextCursor(last)).center()));
}

void BandLogTest::scrolledUpViewStaysOnTheSameText_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("scrolledTo");

    QTest::newRow("lines added below") << 200 << 50 << 40;
    QTest::newRow("oldest lines dropped above") << BandLog::MaxLines << 3 << 3000;
    QTest::newRow("at the very top while lines are dropped") << BandLog::MaxLines - 1 << 5 << 0;
}

void BandLogTest::scrolledUpViewStaysOnTheSameText()
{
    QFETCH(int, before);
    QFETCH(int, added);
    QFETCH(int, scrolledTo);
    auto log = shownLog(before);
    QVERIFY(log);
    QScrollBar* bar = log->verticalScrollBar();
    bar->setValue(scrolledTo);
    const QString top = topLine(*log);

    for (int i = before; i < before + added; ++i)
        log->appendLevel(i);

    QCOMPARE(lastLine(*log), QString::number(before + added - 1));
    QVERIFY(bar->value() < bar->maximum());
    if (top.toInt() >= before + added - log->lineCount())  // the line is still there
        QCOMPARE(topLine(*log), top);
    else
        QCOMPARE(bar->value(), 0);  // it was dropped: the oldest line left is shown
}

void BandLogTest::selectionIsKept_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("firstSelected");
    QTest::addColumn<int>("lastSelected");

    QTest::newRow("near the end, lines added") << 100 << 20 << 95 << 99;
    QTest::newRow("in the middle, oldest lines dropped") << BandLog::MaxLines << 5 << 3000 << 3004;
}

void BandLogTest::selectionIsKept()
{
    QFETCH(int, before);
    QFETCH(int, added);
    QFETCH(int, firstSelected);
    QFETCH(int, lastSelected);
    auto log = shownLog(before);
    QVERIFY(log);

    QTextCursor selection(log->document()->findBlockByNumber(firstSelected));
    selection.setPosition(log->document()->findBlockByNumber(lastSelected).position() + 2, QTextCursor::KeepAnchor);
    log->setTextCursor(selection);
    const QString selected = log->textCursor().selectedText();
    QVERIFY(!selected.isEmpty());
    const int scrolledTo = log->verticalScrollBar()->value();
    const QString top = topLine(*log);

    for (int i = before; i < before + added; ++i)
        log->appendLevel(i);

    QCOMPARE(log->textCursor().selectedText(), selected);
    QCOMPARE(log->textCursor().block().text(), QString::number(lastSelected));
    QCOMPARE(topLine(*log), top);
    if (log->lineCount() == before + added)
        QCOMPARE(log->verticalScrollBar()->value(), scrolledTo);
}

void BandLogTest::typedTextIsFollowedByANewLine()
{
    auto log = shownLog(3);
    QVERIFY(log);
    log->setFocus();
    log->moveCursor(QTextCursor::End);
    QTest::keyClicks(log.get(), QStringLiteral("x"));
    QCOMPARE(lastLine(*log), QStringLiteral("2x"));
    log->appendLevel(7);
    QCOMPARE(log->toPlainText(), QStringLiteral("0\n1\n2x\n7"));

    log->clear();  // everything deleted by the user: the next line is the first
    log->appendLevel(4);
    QCOMPARE(log->toPlainText(), QStringLiteral("4"));
}

void BandLogTest::copiesAllLines()
{
    auto log = shownLog(30);
    QVERIFY(log);
    log->setFocus();
    QTest::keyClick(log.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log.get(), Qt::Key_C, Qt::ControlModifier);
    QStringList expected;
    for (int i = 0; i < 30; ++i)
        expected << QString::number(i);
    QCOMPARE(QApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
}

// The scroll area queues a relayout for every change of the scroll bar's range, i.e. for every
// line; the log takes that connection out (a tenth of a line's cost). The slot is Qt's own:
// should a Qt rename it, this says so instead of the log silently paying again.
void BandLogTest::rangeChangesDoNotQueueARelayout()
{
    BandLog log;
    QVERIFY2(log.metaObject()->indexOfSlot("_q_showOrHideScrollBars()") >= 0,
             "Qt's scroll area has no slot _q_showOrHideScrollBars() any more: find what queues its relayout now");
    QVERIFY2(!QObject::disconnect(log.verticalScrollBar(), SIGNAL(rangeChanged(int,int)), &log,
                                  SLOT(_q_showOrHideScrollBars())),
             "the scroll bar's range changes still queue a relayout of the log");
}

// Lines added below a full view set the scroll range themselves and repaint nothing the view
// shows: what is on screen afterwards is what the text view paints afresh, and the range and
// view are those the text view works out itself when told the text's size changed.
void BandLogTest::viewIsWhatTheTextViewWouldShow_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("scrolledTo");  // -1: at the bottom
    QTest::addColumn<int>("selectedLine");  // -1: none, so at the bottom the view follows
    QTest::addColumn<QList<int>>("added");

    QTest::newRow("following a full view") << 40 << -1 << -1 << QList<int>{40, 41, 42};
    QTest::newRow("scrolled up") << 40 << 12 << -1 << QList<int>{40, 41, 42};
    QTest::newRow("at the bottom, a line selected") << 40 << -1 << 38 << QList<int>{40, 41, 42};
    QTest::newRow("a view filling up") << 3 << -1 << -1 << QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    QTest::newRow("a line wider than any before") << 40 << -1 << -1 << QList<int>{7, 1234567, 8};
    QTest::newRow("the oldest lines dropped") << BandLog::MaxLines - 1 << -1 << -1 << QList<int>{1, 2, 3};
}

void BandLogTest::viewIsWhatTheTextViewWouldShow()
{
    QFETCH(int, before);
    QFETCH(int, scrolledTo);
    QFETCH(int, selectedLine);
    QFETCH(QList<int>, added);
    auto log = shownLog(before);
    QVERIFY(log);
    log->setCursorWidth(0);  // no blinking caret in the pictures
    QScrollBar* bar = log->verticalScrollBar();
    if (selectedLine >= 0) {
        QTextCursor line(log->document()->findBlockByNumber(selectedLine));
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        log->setTextCursor(line);
    }
    if (scrolledTo >= 0)
        bar->setValue(scrolledTo);
    QCoreApplication::processEvents();

    for (int level : added) {
        log->appendLevel(level);
        QCoreApplication::processEvents();  // each line reaches the screen on its own
    }

    // The viewport as the screen has it (the window's backing store), and painted afresh.
    QWidget* viewport = log->viewport();
    const QPoint at = viewport->mapTo(log.get(), QPoint(0, 0));
    const QImage onScreen = log->screen()->grabWindow(log->winId()).copy(QRect(at, viewport->size())).toImage();
    const QImage afresh = viewport->grab().toImage();
    QCOMPARE(onScreen.convertToFormat(QImage::Format_RGB32), afresh.convertToFormat(QImage::Format_RGB32));

    const int maximum = bar->maximum();
    const int value = bar->value();
    const int wide = log->horizontalScrollBar()->maximum();
    QAbstractTextDocumentLayout* layout = log->document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    QCOMPARE(bar->maximum(), maximum);
    QCOMPARE(bar->value(), value);
    QCOMPARE(log->horizontalScrollBar()->maximum(), wide);
    QCOMPARE(topLine(*log), log->cursorForPosition(QPoint(2, 2)).block().text());
    if (scrolledTo < 0 && selectedLine < 0)
        QCOMPARE(bar->value(), bar->maximum());
}

// A log held while lines arrive and then released against one that took them one by one: the
// same text through the bound, the same view and the same selection.
void BandLogTest::heldLinesGoInAsIfAddedOneByOne_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("scrolledTo");    // -1: following the newest line
    QTest::addColumn<int>("selectedLine");  // -1: no selection

    QTest::newRow("into an empty log") << 0 << 12 << -1 << -1;
    QTest::newRow("a few lines, following") << 40 << 7 << -1 << -1;
    QTest::newRow("a few lines, scrolled up") << 40 << 7 << 3 << -1;
    QTest::newRow("a few lines, a line selected") << 40 << 7 << -1 << 35;
    QTest::newRow("up to the bound exactly") << 100 << BandLog::MaxLines - 100 << -1 << -1;
    QTest::newRow("one past the bound: a chunk dropped") << 100 << BandLog::MaxLines - 99 << 20 << -1;
    QTest::newRow("full log, many chunks dropped, scrolled up") << BandLog::MaxLines << 1900 << 2500 << 2700;
    QTest::newRow("ten minutes: all the old text dropped") << BandLog::MaxLines << BandLog::MaxLines << 2000 << 3000;
    QTest::newRow("over an hour: more held than kept") << 123 << 37000 << -1 << -1;
}

void BandLogTest::heldLinesGoInAsIfAddedOneByOne()
{
    QFETCH(int, before);
    QFETCH(int, held);
    QFETCH(int, scrolledTo);
    QFETCH(int, selectedLine);
    auto oneByOne = shownLog(before);
    auto released = shownLog(before);
    QVERIFY(oneByOne && released);
    for (BandLog* log : {oneByOne.get(), released.get()}) {
        if (scrolledTo >= 0)
            log->verticalScrollBar()->setValue(scrolledTo);
        if (selectedLine >= 0) {
            QTextCursor line(log->document()->findBlockByNumber(selectedLine));
            line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            log->setTextCursor(line);
        }
    }

    released->setHeld(true);
    QVERIFY(released->isHeld());
    for (int i = before; i < before + held; ++i) {
        oneByOne->appendLevel(i);
        released->appendLevel(i);
    }
    QCOMPARE(released->lineCount(), before);  // nothing went into the text while held
    released->setHeld(false);

    QCOMPARE(released->lineCount(), oneByOne->lineCount());
    QCOMPARE(released->toPlainText(), oneByOne->toPlainText());
    QCOMPARE(released->verticalScrollBar()->maximum(), oneByOne->verticalScrollBar()->maximum());
    QCOMPARE(released->verticalScrollBar()->value(), oneByOne->verticalScrollBar()->value());
    QCOMPARE(topLine(*released), topLine(*oneByOne));
    QCOMPARE(released->textCursor().anchor(), oneByOne->textCursor().anchor());
    QCOMPARE(released->textCursor().position(), oneByOne->textCursor().position());
    if (scrolledTo < 0 && selectedLine < 0)
        QCOMPARE(released->verticalScrollBar()->value(), released->verticalScrollBar()->maximum());

    released->appendLevel(-1);  // released, it takes lines one by one again
    QCOMPARE(lastLine(*released), QStringLiteral("-1"));
}

QTEST_MAIN(BandLogTest)
#include "BandLogTest.moc"
