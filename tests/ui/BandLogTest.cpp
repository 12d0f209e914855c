// One band's log beside Qt's plain text view holding the same lines: the same picture, the same
// scroll range and view, the same caret and selection after the same keys and clicks; and what
// a log does that the text view never did: the whole session in view of its scroll bar, at a
// cost that does not grow with it.

#include "BandLog.h"
#include "LevelHistory.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QtTest>

#include "TextViewWitness.h"

Q_DECLARE_METATYPE(LogPlace)

namespace {

QImage picture(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The widget as the screen has it now: its window's backing store, where only what was asked to
// be repainted has been, so a repaint left out shows.
QImage onScreen(QWidget& widget)
{
    QCoreApplication::processEvents();
    return widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Keys pressed one after another; "Shift+Up" and the like, or text to type after a '"'.
using Keys = QStringList;

void press(QWidget& view, const Keys& keys)
{
    for (const QString& key : keys) {
        if (key.startsWith(u'"')) {
            QTest::keyClicks(&view, key.mid(1));
            continue;
        }
        const QKeySequence sequence(key);
        const QKeyCombination combination = sequence[0];
        QTest::keyClick(&view, combination.key(), combination.keyboardModifiers());
    }
}

// Where the caret and the other end of the selection are, as characters from the start.
std::pair<int, int> caretOf(const BandLog& log)
{
    return {static_cast<int>(log.text().offsetOf(log.anchor())), static_cast<int>(log.text().offsetOf(log.caret()))};
}

std::pair<int, int> caretOf(const QPlainTextEdit& view)
{
    return {view.textCursor().anchor(), view.textCursor().position()};
}

bool screenShowsItself(QWidget& view)
{
    return onScreen(view) == picture(view);
}

// Its window made the active one, and the view focused in it.
void focus(QWidget& view)
{
    view.activateWindow();
    if (!QTest::qWaitForWindowActive(&view))
        qWarning("the view's window did not become active");
    view.setFocus();
    QCoreApplication::processEvents();
}

}  // namespace

class BandLogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void looksAsTheTextView_data();
    void looksAsTheTextView();
    void newLinesReachTheScreenAsTheTextViewShowsThem_data();
    void newLinesReachTheScreenAsTheTextViewShowsThem();
    void keysDoWhatTheyDoInTheTextView_data();
    void keysDoWhatTheyDoInTheTextView();
    void theMouseDoesWhatItDoesInTheTextView_data();
    void theMouseDoesWhatItDoesInTheTextView();
    void aScreenReaderReadsWhatItReadsInTheTextView();
    void newLinesGoOnBelowTypedText_data();
    void newLinesGoOnBelowTypedText();
    void theWholeSessionIsInViewOfTheScrollBar();
    void linesTheHistoryLetsGoLeaveTheLog_data();
    void linesTheHistoryLetsGoLeaveTheLog();
    void heldLinesGoInAsIfAddedOneByOne_data();
    void heldLinesGoInAsIfAddedOneByOne();
    void rangeChangesDoNotQueueARelayout();
};

void BandLogTest::initTestCase()
{
    QApplication::setCursorFlashTime(0);  // a caret that does not blink: the same in every picture
}

using Places = QList<LogPlace>;  // none, a caret, or a selection's anchor then its caret

void BandLogTest::looksAsTheTextView_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<int>("scrolledTo");  // -1: following
    QTest::addColumn<bool>("focused");
    QTest::addColumn<Places>("places");

    QList<int> many;
    for (int i = 0; i < 40; ++i)
        many << (i * 7) % 90;
    QList<int> wide = many;
    wide[37] = 1234567;
    QTest::newRow("empty") << QList<int>{} << -1 << false << Places{};
    QTest::newRow("empty, focused") << QList<int>{} << -1 << true << Places{};
    QTest::newRow("three lines") << QList<int>{0, 71, 5} << -1 << false << Places{};
    QTest::newRow("a view filling up") << many.mid(0, 9) << -1 << false << Places{};
    QTest::newRow("a view just full") << many.mid(0, 10) << -1 << false << Places{};
    QTest::newRow("one line more than fits") << many.mid(0, 11) << -1 << false << Places{};
    QTest::newRow("following a full view") << many << -1 << false << Places{};
    QTest::newRow("scrolled up") << many << 12 << false << Places{};
    QTest::newRow("at the top") << many << 0 << false << Places{};
    QTest::newRow("a wider number") << wide << -1 << false << Places{};
    QTest::newRow("focused, caret at the end") << many << -1 << true << Places{{39, 1}};
    QTest::newRow("focused, caret inside a line") << many << -1 << true << Places{{35, 1}};
    QTest::newRow("focused, caret at the top") << many << 0 << true << Places{{0, 0}};
    QTest::newRow("a selection in a line") << many << -1 << false << Places{{33, 0}, {33, 1}};
    QTest::newRow("a selection over lines") << many << -1 << false << Places{{32, 1}, {36, 1}};
    QTest::newRow("a selection over lines, focused") << many << -1 << true << Places{{32, 1}, {36, 1}};
    QTest::newRow("a selection up to a line end") << many << -1 << true << Places{{34, 0}, {34, 2}};
    QTest::newRow("a selection of a line end") << many << -1 << true << Places{{34, 2}, {35, 0}};
    QTest::newRow("everything selected, scrolled up") << many << 3 << true << Places{{0, 0}, {39, 1}};
    QTest::newRow("a selection of the wider number") << wide << -1 << true << Places{{36, 0}, {37, 7}};
}

void BandLogTest::looksAsTheTextView()
{
    QFETCH(QList<int>, levels);
    QFETCH(int, scrolledTo);
    QFETCH(bool, focused);
    QFETCH(Places, places);
    LogAndWitness both;
    QVERIFY(both.show());
    both.add(levels);
    if (!places.isEmpty())
        both.select(places.front(), places.back());
    if (scrolledTo >= 0)
        both.scrollTo(scrolledTo);
    QCoreApplication::processEvents();
    QCOMPARE(both.log->verticalScrollBar()->maximum(), both.witness->verticalScrollBar()->maximum());
    QCOMPARE(both.log->verticalScrollBar()->pageStep(), both.witness->verticalScrollBar()->pageStep());
    QCOMPARE(both.log->verticalScrollBar()->value(), both.witness->verticalScrollBar()->value());
    QCOMPARE(both.log->horizontalScrollBar()->value(), both.witness->horizontalScrollBar()->value());
    // Each in its own window, focused (and its window active) as the picture is taken.
    auto take = [focused](QWidget& view) {
        if (focused)
            focus(view);
        return picture(view);
    };
    const QImage log = take(*both.log);
    const QImage witness = take(*both.witness);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').replace(u',', u'_');
    log.save(QStringLiteral("/tmp/scratch/log-%1.png").arg(tag));
    witness.save(QStringLiteral("/tmp/scratch/witness-%1.png").arg(tag));
    QCOMPARE(log, witness);
}

void BandLogTest::newLinesReachTheScreenAsTheTextViewShowsThem_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("scrolledTo");  // -1: following
    QTest::addColumn<Places>("places");
    QTest::addColumn<QList<int>>("added");

    QList<int> steady;
    for (int i = 0; i < 30; ++i)
        steady << (i * 13) % 95;
    QTest::newRow("from empty, filling up and following") << 0 << -1 << Places{} << steady;
    QTest::newRow("following a full view") << 40 << -1 << Places{} << steady;
    QTest::newRow("scrolled up") << 40 << 12 << Places{} << steady;
    QTest::newRow("at the top while the view fills") << 3 << 0 << Places{} << steady;
    QTest::newRow("at the bottom, a line selected") << 40 << -1 << Places{{38, 0}, {38, 2}} << steady;
    QTest::newRow("caret at the end, following") << 40 << -1 << Places{{39, 1}} << steady;
    QTest::newRow("a line wider than any before") << 40 << -1 << Places{} << QList<int>{7, 1234567, 8, 9};
    QTest::newRow("a silent room: zeros and zeros") << 40 << -1 << Places{} << QList<int>(30, 0);
    QTest::newRow("zeros, then a level again") << 40 << -1 << Places{} << QList<int>(20, 0) + QList<int>{3, 0, 0, 0};
    QTest::newRow("the same two levels by turns")
        << 40 << -1 << Places{} << QList<int>{5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6, 5, 6};
}

// Lines added one by one, each drawn before the next comes: the screen then shows what the text
// view paints afresh for the same lines.
void BandLogTest::newLinesReachTheScreenAsTheTextViewShowsThem()
{
    QFETCH(int, before);
    QFETCH(int, scrolledTo);
    QFETCH(Places, places);
    QFETCH(QList<int>, added);
    LogAndWitness both;
    QVERIFY(both.show());
    for (int i = 0; i < before; ++i)
        both.add((i * 7) % 90);
    if (!places.isEmpty())
        both.select(places.front(), places.back());
    if (scrolledTo >= 0)
        both.scrollTo(scrolledTo);
    for (int i = 0; i < added.size(); ++i) {
        both.add(added[i]);
        const QImage shown = onScreen(*both.log);
        QVERIFY2(shown == picture(*both.witness),
                 qPrintable(QStringLiteral("after %1 lines added: range %2, value %3 against %4, %5")
                                .arg(i + 1)
                                .arg(both.log->verticalScrollBar()->maximum())
                                .arg(both.log->verticalScrollBar()->value())
                                .arg(both.witness->verticalScrollBar()->maximum())
                                .arg(both.witness->verticalScrollBar()->value())));
    }
}

void BandLogTest::keysDoWhatTheyDoInTheTextView_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<Places>("places");  // where the caret starts, or a selection
    QTest::addColumn<Keys>("keys");

    const Places atEnd{{59, 1}};
    const Places inside{{30, 1}};
    QTest::newRow("Shift+Up from the end") << 60 << atEnd << Keys{"Shift+Up", "Shift+Up", "Shift+Up"};
    QTest::newRow("Shift+Up on the first line selects to its start") << 60 << Places{{0, 1}} << Keys{"Shift+Up"};
    QTest::newRow("Shift+Down on the last line selects to its end") << 60 << Places{{59, 0}} << Keys{"Shift+Down"};
    QTest::newRow("Shift+Home, Shift+End") << 60 << inside << Keys{"Shift+Home", "Shift+End", "Shift+End"};
    QTest::newRow("Shift+Left and Right over line ends")
        << 60 << Places{{30, 0}} << Keys{"Shift+Left", "Shift+Left", "Shift+Left", "Shift+Right"};
    QTest::newRow("words with Control") << 60 << inside
                                        << Keys{"Ctrl+Shift+Left", "Ctrl+Shift+Left", "Ctrl+Right", "Ctrl+Right",
                                                "Ctrl+Shift+Right"};
    QTest::newRow("Left and Right end a selection at its ends")
        << 60 << Places{{20, 0}, {24, 1}} << Keys{"Left", "Shift+Down", "Right"};
    QTest::newRow("Up and Down keep the place across lines")
        << 60 << Places{{33, 2}} << Keys{"Up", "Up", "Up", "Down", "Down", "Down", "Down"};
    QTest::newRow("Page Up, then Page Down") << 60 << atEnd << Keys{"PgUp", "PgUp", "PgDown"};
    QTest::newRow("Shift+Page Up") << 60 << atEnd << Keys{"Shift+PgUp", "Shift+PgUp"};
    QTest::newRow("Page Down at the top") << 60 << Places{{0, 0}} << Keys{"PgDown", "Shift+PgDown"};
    QTest::newRow("Ctrl+Home, Ctrl+Shift+End") << 60 << inside << Keys{"Ctrl+Home", "Ctrl+Shift+End"};
    QTest::newRow("Ctrl+A") << 60 << inside << Keys{"Ctrl+A"};
    QTest::newRow("typing inside a line") << 60 << inside << Keys{"\"x7"};
    QTest::newRow("typing over a selection") << 60 << Places{{20, 1}, {23, 0}} << Keys{"\"no"};
    QTest::newRow("Return splits a line") << 60 << inside << Keys{"Return", "\"a"};
    QTest::newRow("Backspace at a line start joins it to the one before") << 60 << Places{{30, 0}} << Keys{"Backspace"};
    QTest::newRow("Delete at a line end joins the next") << 60 << Places{{30, 2}} << Keys{"Delete", "Delete"};
    QTest::newRow("Backspace over a selection") << 60 << Places{{10, 1}, {40, 1}} << Keys{"Backspace"};
    QTest::newRow("Ctrl+Backspace") << 60 << Places{{30, 2}} << Keys{"Ctrl+Backspace", "Ctrl+Backspace"};
    QTest::newRow("everything deleted") << 60 << inside << Keys{"Ctrl+A", "Delete"};
    QTest::newRow("typed at the end") << 60 << atEnd << Keys{"\"x", "Return", "Return"};
}

// The same keys pressed in a log and in the text view with the same lines: the same text, caret,
// selection, view and picture afterwards.
void BandLogTest::keysDoWhatTheyDoInTheTextView()
{
    QFETCH(int, lines);
    QFETCH(Places, places);
    QFETCH(Keys, keys);
    LogAndWitness both;
    QVERIFY(both.show());
    for (int i = 0; i < lines; ++i)
        both.add((i * 37) % 130);
    both.select(places.front(), places.back());

    focus(*both.log);
    press(*both.log, keys);
    const QImage log = picture(*both.log);
    focus(*both.witness);
    press(*both.witness, keys);
    const QImage witness = picture(*both.witness);

    QCOMPARE(both.log->toPlainText(), both.witness->toPlainText());
    QCOMPARE(caretOf(*both.log), caretOf(*both.witness));
    QCOMPARE(both.log->selectedText(),
             both.witness->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    QCOMPARE(both.log->verticalScrollBar()->value(), both.witness->verticalScrollBar()->value());
    QCOMPARE(both.log->verticalScrollBar()->maximum(), both.witness->verticalScrollBar()->maximum());
    QCOMPARE(log, witness);

    // What is selected is what is copied.
    QApplication::clipboard()->clear();
    QTest::keyClick(both.witness.get(), Qt::Key_C, Qt::ControlModifier);
    const QString copiedFromWitness = QApplication::clipboard()->text();
    QApplication::clipboard()->clear();
    focus(*both.log);
    QTest::keyClick(both.log.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copiedFromWitness);
}

// A mouse action: a click, a double click or a drag (press at from, move and release at to), at
// points in the view given as line and character.
struct Mouse {
    enum Kind { Click, ShiftClick, DoubleClick, TripleClick, Drag } kind;
    QPoint from;
    QPoint to;
};
Q_DECLARE_METATYPE(Mouse)
using Mice = QList<Mouse>;

void BandLogTest::theMouseDoesWhatItDoesInTheTextView_data()
{
    QTest::addColumn<Mice>("mice");
    QTest::newRow("a click on a line") << Mice{{Mouse::Click, {12, 30}, {}}};
    QTest::newRow("a click below the last line") << Mice{{Mouse::Click, {12, 139}, {}}};
    QTest::newRow("a click in the margin") << Mice{{Mouse::Click, {1, 2}, {}}};
    QTest::newRow("a click, then Shift and a click")
        << Mice{{Mouse::Click, {8, 20}, {}}, {Mouse::ShiftClick, {14, 90}, {}}};
    QTest::newRow("a drag down over lines") << Mice{{Mouse::Drag, {6, 15}, {16, 80}}};
    QTest::newRow("a drag up") << Mice{{Mouse::Drag, {16, 100}, {3, 40}}};
    QTest::newRow("a double click selects a number") << Mice{{Mouse::DoubleClick, {10, 50}, {}}};
    QTest::newRow("a triple click selects a line") << Mice{{Mouse::TripleClick, {10, 50}, {}}};
}

void BandLogTest::theMouseDoesWhatItDoesInTheTextView()
{
    QFETCH(Mice, mice);
    LogAndWitness both;
    QVERIFY(both.show());
    for (int i = 0; i < 60; ++i)
        both.add((i * 37) % 130);
    both.scrollTo(20);

    auto act = [&](QWidget& view) {
        focus(view);
        QWidget* viewport = static_cast<QAbstractScrollArea&>(view).viewport();
        for (const Mouse& mouse : mice) {
            switch (mouse.kind) {
            case Mouse::Click:
                QTest::mouseClick(viewport, Qt::LeftButton, {}, mouse.from);
                break;
            case Mouse::ShiftClick:
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, mouse.from);
                break;
            case Mouse::DoubleClick:
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, mouse.from);
                break;
            case Mouse::TripleClick:
                QTest::mouseDClick(viewport, Qt::LeftButton, {}, mouse.from);
                QTest::mouseClick(viewport, Qt::LeftButton, {}, mouse.from);
                break;
            case Mouse::Drag:
                QTest::mousePress(viewport, Qt::LeftButton, {}, mouse.from);
                QTest::mouseMove(viewport, (mouse.from + mouse.to) / 2);
                QTest::mouseMove(viewport, mouse.to);
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, mouse.to);
                break;
            }
        }
        return picture(view);
    };
    const QImage log = act(*both.log);
    const QImage witness = act(*both.witness);
    QCOMPARE(caretOf(*both.log), caretOf(*both.witness));
    QCOMPARE(both.log->verticalScrollBar()->value(), both.witness->verticalScrollBar()->value());
    QCOMPARE(log, witness);
}

// The text as a screen reader asks for it, of a log and of the text view with the same lines:
// the whole, the caret, and every character, word and line before, at and after an offset.
void BandLogTest::aScreenReaderReadsWhatItReadsInTheTextView()
{
    LogAndWitness both;
    QVERIFY(both.show());
    both.add(QList<int>{0, 71, 5, 123, 9, 40});
    both.select({3, 1}, {4, 1});
    QAccessibleTextInterface* log = QAccessible::queryAccessibleInterface(both.log.get())->textInterface();
    QAccessibleTextInterface* witness = QAccessible::queryAccessibleInterface(both.witness.get())->textInterface();
    QVERIFY(log && witness);
    QCOMPARE(QAccessible::queryAccessibleInterface(both.log.get())->role(),
             QAccessible::queryAccessibleInterface(both.witness.get())->role());
    QCOMPARE(QAccessible::queryAccessibleInterface(both.log.get())->text(QAccessible::Value),
             QAccessible::queryAccessibleInterface(both.witness.get())->text(QAccessible::Value));
    QCOMPARE(log->characterCount(), witness->characterCount());
    QCOMPARE(log->text(0, log->characterCount()), witness->text(0, witness->characterCount()));
    QCOMPARE(log->cursorPosition(), witness->cursorPosition());
    QCOMPARE(log->selectionCount(), witness->selectionCount());
    int logFrom = 0, logTo = 0, witnessFrom = 0, witnessTo = 0;
    log->selection(0, &logFrom, &logTo);
    witness->selection(0, &witnessFrom, &witnessTo);
    QCOMPARE(std::pair(logFrom, logTo), std::pair(witnessFrom, witnessTo));

    // The text view's cursor warns when asked for what lies before the start; the log says nothing.
    static QtMessageHandler passOn = nullptr;
    passOn = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (!message.startsWith(QLatin1String("QTextCursor::setPosition: Position '-1'")))
            passOn(type, context, message);
    });
    const auto restore = qScopeGuard([] { qInstallMessageHandler(passOn); });
    using Read = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
    const std::pair<const char*, Read> reads[] = {{"at", &QAccessibleTextInterface::textAtOffset},
                                                  {"before", &QAccessibleTextInterface::textBeforeOffset},
                                                  {"after", &QAccessibleTextInterface::textAfterOffset}};
    for (const auto& [name, read] : reads)
        for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::LineBoundary,
                                    QAccessible::ParagraphBoundary, QAccessible::NoBoundary})
            for (int offset = 0; offset <= witness->characterCount(); ++offset) {
                int logStart = -1, logEnd = -1, witnessStart = -1, witnessEnd = -1;
                const QString fromLog = (log->*read)(offset, boundary, &logStart, &logEnd);
                const QString fromWitness = (witness->*read)(offset, boundary, &witnessStart, &witnessEnd);
                const QString what =
                    QStringLiteral("text %1 offset %2, boundary %3").arg(name).arg(offset).arg(boundary);
                QVERIFY2(fromLog == fromWitness,
                         qPrintable(what + QStringLiteral(": '%1' against '%2'").arg(fromLog, fromWitness)));
                QVERIFY2(std::pair(logStart, logEnd) == std::pair(witnessStart, witnessEnd), qPrintable(what));
            }

    // Moved by the screen reader, the caret and the selection move in the log.
    log->setCursorPosition(7);
    QCOMPARE(both.log->caret(), (LogPlace{3, 0}));
    log->setSelection(0, 2, 9);
    QCOMPARE(both.log->selectedText(), QStringLiteral("71\n5\n12"));
}

void BandLogTest::newLinesGoOnBelowTypedText_data()
{
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("text");  // after the keys and a block of level 7
    QTest::newRow("typed at the end of the last line") << Keys{"Ctrl+End", "\"x"} << "0\n1\n2x\n7";
    QTest::newRow("typed on a line of its own") << Keys{"Ctrl+End", "Return", "\"note"} << "0\n1\n2\nnote\n7";
    QTest::newRow("a line end typed at the end") << Keys{"Ctrl+End", "Return"} << "0\n1\n2\n\n7";
    QTest::newRow("typed into an old line") << Keys{"Ctrl+Home", "\"a"} << "a0\n1\n2\n7";
    QTest::newRow("the last line deleted") << Keys{"Ctrl+End", "Shift+Up", "Shift+End", "Delete"} << "0\n1\n7";
    QTest::newRow("everything deleted: the next line is the first") << Keys{"Ctrl+A", "Delete"} << "7";
}

// What the user types stays as typed; the next block's line goes on below it, as in the text view.
void BandLogTest::newLinesGoOnBelowTypedText()
{
    QFETCH(Keys, keys);
    QFETCH(QString, text);
    LogAndWitness both;
    QVERIFY(both.show());
    both.add(QList<int>{0, 1, 2});
    focus(*both.log);
    press(*both.log, keys);
    focus(*both.witness);
    press(*both.witness, keys);
    both.add(7);
    QCOMPARE(both.log->toPlainText(), text);
    QCOMPARE(both.witness->toPlainText(), text);
    QCOMPARE(caretOf(*both.log), caretOf(*both.witness));
    focus(*both.log);
    const QImage log = picture(*both.log);
    focus(*both.witness);
    QCOMPARE(log, picture(*both.witness));
    both.add(8);  // and one more, after the typed text has become history's neighbour
    QCOMPARE(both.log->toPlainText(), both.witness->toPlainText());
}

// A day of blocks in one log: the scroll bar spans every line, the bottom follows the newest, and
// Ctrl+A, Ctrl+C copies every one of them.
void BandLogTest::theWholeSessionIsInViewOfTheScrollBar()
{
    constexpr int Day = 24 * 3600 * tessaril::BlocksPerSecond;
    LevelHistory history;
    BandLog log(history, 3);
    log.resize(LogAndWitness::LogSize);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QString expected;
    expected.reserve(Day * 3);
    for (int block = 0; block < Day; ++block) {
        tessaril::BandLevels levels;
        levels[3] = (block * 13) % 97;
        history.add(levels);
        if (block > 0)
            expected += u'\n';
        expected += QString::number(levels[3]);
        if (block == 0 || block == Day - 1 || block % 50000 == 0)
            log.blockAdded();  // the rest go in with the next one taken
    }
    QCOMPARE(log.lineCount(), Day);
    QScrollBar* bar = log.verticalScrollBar();
    QCOMPARE(bar->maximum(), Day - bar->pageStep());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(log.text().line(Day - 1), QString::number(((Day - 1) * 13) % 97));

    focus(log);
    QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), expected);
    bar->setValue(Day / 2);
    QCOMPARE(log.firstLineInView(), Day / 2);
}

void BandLogTest::linesTheHistoryLetsGoLeaveTheLog_data()
{
    QTest::addColumn<int>("scrolledTo");  // -1: following
    QTest::addColumn<Places>("places");
    QTest::newRow("following") << -1 << Places{};
    QTest::newRow("scrolled up to lines that stay") << 30 << Places{};
    QTest::newRow("scrolled up to lines that go") << 2 << Places{};
    QTest::newRow("a selection in lines that stay") << 30 << Places{{31, 0}, {33, 1}};
    QTest::newRow("a selection from lines that go") << 2 << Places{{3, 0}, {33, 1}};
}

// The history keeps at most two days: the oldest lines then leave the log (here with chunks of 8
// blocks and room for 40), and the view and the selection stay on the lines that are left.
void BandLogTest::linesTheHistoryLetsGoLeaveTheLog()
{
    QFETCH(int, scrolledTo);
    QFETCH(Places, places);
    LevelHistory history(40, 8);
    BandLog log(history, 1);
    log.resize(LogAndWitness::LogSize);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    auto add = [&](int level) {
        tessaril::BandLevels levels;
        levels[1] = level;
        history.add(levels);
        log.blockAdded();
    };
    for (int block = 0; block < 40; ++block)
        add(block);
    if (!places.isEmpty())
        log.setCaret(places[1], places[0]);
    if (scrolledTo >= 0)
        log.verticalScrollBar()->setValue(scrolledTo);
    const QString top = log.text().line(log.firstLineInView());
    const QString selected = log.selectedText();

    add(40);  // the first chunk of 8 goes
    QCOMPARE(log.lineCount(), 33);
    QCOMPARE(log.text().line(0), QStringLiteral("8"));
    QCOMPARE(log.text().line(32), QStringLiteral("40"));
    QScrollBar* bar = log.verticalScrollBar();
    if (scrolledTo < 0)
        QCOMPARE(bar->value(), bar->maximum());
    else if (top.toInt() >= 8)
        QCOMPARE(log.text().line(log.firstLineInView()), top);
    else
        QCOMPARE(log.firstLineInView(), 0);
    if (places.size() == 2 && places[0].line >= 8)
        QCOMPARE(log.selectedText(), selected);
    else if (places.size() == 2)
        QCOMPARE(log.selectedText(), selected.mid(selected.indexOf(QStringLiteral("\n8\n")) + 1));
    QVERIFY(screenShowsItself(log));
}

// A log held while lines arrive and then released against one that took them one by one: the
// same text, the same view and the same selection.
void BandLogTest::heldLinesGoInAsIfAddedOneByOne_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("scrolledTo");  // -1: following the newest line
    QTest::addColumn<Places>("places");

    QTest::newRow("into an empty log") << 0 << 12 << -1 << Places{};
    QTest::newRow("a few lines, following") << 40 << 7 << -1 << Places{};
    QTest::newRow("a few lines, scrolled up") << 40 << 7 << 3 << Places{};
    QTest::newRow("a few lines, a line selected") << 40 << 7 << -1 << Places{{35, 0}, {35, 1}};
    QTest::newRow("a caret at the end") << 40 << 7 << -1 << Places{{39, 1}, {39, 1}};
    QTest::newRow("an hour: more held than were there") << 123 << 36000 << -1 << Places{};
}

void BandLogTest::heldLinesGoInAsIfAddedOneByOne()
{
    QFETCH(int, before);
    QFETCH(int, held);
    QFETCH(int, scrolledTo);
    QFETCH(Places, places);
    LevelHistory history;
    BandLog oneByOne(history, 1);
    BandLog released(history, 1);
    auto add = [&](int level) {
        tessaril::BandLevels levels;
        levels[1] = level;
        history.add(levels);
        oneByOne.blockAdded();
        released.blockAdded();
    };
    for (BandLog* log : {&oneByOne, &released}) {
        log->resize(LogAndWitness::LogSize);
        log->show();
        QVERIFY(QTest::qWaitForWindowExposed(log));
    }
    for (int i = 0; i < before; ++i)
        add(i % 90);
    for (BandLog* log : {&oneByOne, &released}) {
        if (scrolledTo >= 0)
            log->verticalScrollBar()->setValue(scrolledTo);
        if (!places.isEmpty())
            log->setCaret(places[1], places[0]);
    }

    released.setHeld(true);
    QVERIFY(released.isHeld());
    for (int i = before; i < before + held; ++i)
        add(i % 90);
    QCOMPARE(released.lineCount(), before);  // nothing went into the text while held
    released.setHeld(false);

    QCOMPARE(released.lineCount(), oneByOne.lineCount());
    QCOMPARE(released.toPlainText(), oneByOne.toPlainText());
    QCOMPARE(released.verticalScrollBar()->maximum(), oneByOne.verticalScrollBar()->maximum());
    QCOMPARE(released.verticalScrollBar()->value(), oneByOne.verticalScrollBar()->value());
    QCOMPARE(released.firstLineInView(), oneByOne.firstLineInView());
    QCOMPARE(released.anchor(), oneByOne.anchor());
    QCOMPARE(released.caret(), oneByOne.caret());
    QCOMPARE(onScreen(released), picture(oneByOne));
}

// The scroll area queues a relayout for every change of the scroll bar's range, i.e. for every
// line; the log takes that connection out. The slot is Qt's own: should a Qt rename it, this
// says so instead of the log silently paying again.
void BandLogTest::rangeChangesDoNotQueueARelayout()
{
    LevelHistory history;
    BandLog log(history, 1);
    QVERIFY2(log.metaObject()->indexOfSlot("_q_showOrHideScrollBars()") >= 0,
             "Qt's scroll area has no slot _q_showOrHideScrollBars() any more: find what queues its relayout now");
    QVERIFY2(!QObject::disconnect(log.verticalScrollBar(), SIGNAL(rangeChanged(int, int)), &log,
                                  SLOT(_q_showOrHideScrollBars())),
             "the scroll bar's range changes still queue a relayout of the log");
}

QTEST_MAIN(BandLogTest)
#include "BandLogTest.moc"
