#pragma once

#include "FrameClock.h"
#include "LineLayouts.h"
#include "LogPlace.h"
#include "LogText.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <vector>

class LevelHistory;
class LogScrollBar;
class QMenu;
class QMimeData;

// The log of one band: one line per block, newest last, each the level in plain decimal, drawn
// from the window's history of levels (LogText). Only the lines in view are laid out and
// painted, so a new block costs the same at the first line as at the millionth, and the log
// spans the whole of the history.
//
// It looks and behaves as Qt's plain text view with a vertical scroll bar and no wrapping: the
// same margins, line spacing, colours, caret and selection, the same scroll range, the view
// following the newest line while the user is at the bottom and left alone while they have
// scrolled up or are selecting. It is an ordinary editable text: the user may click into it,
// select with the mouse or the keyboard, copy, cut, paste and type; what they type stays as
// typed, and new lines go on below it. Tab moves on to the next control. A screen reader reads
// its text (BandLogAccessible) and hears each new line once.
//
// While its window cannot be seen the log can be held: new blocks are not taken in, laid out,
// painted or announced; released, it takes them in one step, with the same text, view and
// selection as had each come on its own.
//
// In a window painted at frames (FrameClock) a new block's scroll and its new lines wait for
// the next frame, so that they reach the display server in the frame's one paint and flush.
class BandLog : public QAbstractScrollArea, private FrameClock::Client {
    Q_OBJECT

public:
    // The ways the keyboard moves the caret.
    enum class Move {
        NextCharacter,
        PreviousCharacter,
        NextWord,
        PreviousWord,
        StartOfLine,
        EndOfLine,
        Start,
        End,
        NextLine,
        PreviousLine
    };

    // Shows band 1..20 of `history` (not owned; outlives the log).
    BandLog(const LevelHistory& history, int band, QWidget* parent = nullptr);
    ~BandLog() override;

    // The history has new blocks: their levels go in as new last lines, also after text the user
    // typed; the lines of blocks the history has let go go with them.
    void blockAdded();

    const LogText& text() const { return logText; }
    // The lines in the text; 0 while it is empty.
    std::int64_t lineCount() const;
    QString toPlainText() const { return logText.toPlainText(); }

    // Holds new lines back (true) or takes in those held at once (false).
    void setHeld(bool held);
    bool isHeld() const { return held; }

    // The caret, and the other end of the selection (the caret's own place when nothing is selected).
    LogPlace caret() const { return caretAt; }
    LogPlace anchor() const { return anchorAt; }
    bool hasSelection() const { return caretAt != anchorAt; }
    QString selectedText() const;
    // Puts the caret at `place`, selecting from `anchor` when given, and scrolls it into view.
    void setCaret(LogPlace place, std::optional<LogPlace> anchor = std::nullopt);
    void selectAll();
    // What the user does with the keyboard, the menu or the clipboard.
    void copy() const;
    void cut();
    void paste();
    void removeSelectedText();
    void insertText(const QString& typed);
    // The edit entries of a text view's context menu, as a new menu for the caller to own.
    QMenu* createStandardContextMenu();

    // The first line in view; the caret's place and a point's place, in viewport coordinates.
    std::int64_t firstLineInView() const { return top; }
    QRect caretRect() const;
    QRect characterRect(LogPlace place) const;
    LogPlace placeAt(const QPoint& point) const;

    void setCursorWidth(int width);
    int cursorWidth() const { return caretWidth; }

    // The frames of the window the log is in, when that window is painted only at frames
    // (FrameClock::paceWindow); none by default: a new block is scrolled in at once.
    void setFrameClock(FrameClock* clock);

signals:
    void cursorPositionChanged();
    void selectionChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    LineLayouts::Layout layoutOf(std::int64_t line) const;
    qreal heightOf(std::int64_t line) const;
    qreal topMargin() const { return top == 0 ? LineLayouts::Margin : 0; }
    qreal lineTop(std::int64_t line) const;  // in the viewport
    bool isFollowing() const;
    void takeNewLines();
    void dropGoneLines();
    void adjustScrollBars();
    void adjustWidth();
    void setTopLine(std::int64_t line, bool force = false);
    bool showsTheSame(std::int64_t from, std::int64_t before, std::int64_t to) const;
    void ensureLineVisible(std::int64_t line);
    void ensureCaretVisible();
    void pageUpDown(bool down, bool select);
    LogPlace moved(Move move, bool select);
    LogPlace nextCharacter(LogPlace at) const;
    LogPlace previousCharacter(LogPlace at) const;
    LogPlace nextWord(LogPlace at) const;
    LogPlace previousWord(LogPlace at) const;
    LogPlace verticalMove(LogPlace from, std::int64_t lines);
    bool editKey(QKeyEvent* event);
    void edit(LogPlace from, LogPlace to, const QString& typed);
    void moveCaret(LogPlace place, bool keepAnchor);
    void caretMoved(LogPlace oldCaret, LogPlace oldAnchor);
    void updateLines(std::int64_t from, std::int64_t to);
    void updateView();
    void updateCaret();
    void scrollView(int dy);
    void scrollWaitingNow();
    void drawFrame() override;
    void setCaretShown(bool shown);
    void setClipboardSelection() const;
    QMimeData* selectionAsMimeData() const;
    void announceInserted(std::int64_t offset, const QString& text);

    const LevelHistory& history;
    LogText logText;
    mutable LineLayouts layouts;
    LogScrollBar* scrollBar;  // owned by the log; repaints only when its slider's look changes
    std::int64_t top = 0;     // the first line in view
    LogPlace caretAt;
    LogPlace anchorAt;
    std::optional<qreal> caretX;      // where vertical moves keep the caret, in the layout
    std::optional<qreal> pageCaretY;  // how high in the view pages turned one after another keep it
    std::uint64_t keptFrom = 0;       // the oldest block of the history, as last seen
    bool held = false;
    int caretWidth = 1;
    bool caretShown = false;  // it has the focus
    bool caretOn = false;     // in the blink's visible half
    QBasicTimer blink;
    bool mouseSelecting = false;
    std::optional<std::pair<LogPlace, LogPlace>> wordClicked;  // the word a double click selected
    QBasicTimer autoScroll;
    QBasicTimer tripleClick;
    QPoint tripleClickAt;
    QPointer<FrameClock> frames;
    bool frameAsked = false;
    bool takingBlock = false;                      // a new block's lines are being taken in
    int scrollWaiting = 0;                         // rows the view moves by at the next frame
    std::optional<std::int64_t> linesWaitingFrom;  // new lines from here on are drawn then
};
