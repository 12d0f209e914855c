#include "BandLog.h"

#include "AccessibilityGate.h"
#include "LogScrollBar.h"

#include <QAccessible>

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

BandLog::BandLog(QWidget* parent) : QPlainTextEdit(parent), scrollBar(new LogScrollBar)
{
    setVerticalScrollBar(scrollBar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);  // an undo stack of every appended line would grow without end
    setTabChangesFocus(true);   // Tab goes on to the next control; nobody types tabs into a log

    // Plain digits need no text shaping: each new line is laid out and drawn without it.
    // Only this property is set, so family and size still come from the window.
    QFont digits;
    digits.setStyleStrategy(QFont::PreferNoShaping);
    setFont(digits);

    // The bar is always shown, so a change of its range never shows or hides it; yet the
    // scroll area queues a relayout for every such change, i.e. for every line.
    if (metaObject()->indexOfSlot("_q_showOrHideScrollBars()") >= 0)
        disconnect(scrollBar, SIGNAL(rangeChanged(int,int)), this, SLOT(_q_showOrHideScrollBars()));
}

int BandLog::lineCount() const
{
    return document()->isEmpty() ? 0 : document()->blockCount();
}

bool BandLog::isFollowing() const
{
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() >= bar->maximum() && !textCursor().hasSelection();
}

void BandLog::appendLevel(int level)
{
    logged.add(level);
    if (held) {
        // No released text holds more than MaxLines lines, so older held lines are only
        // counted; they are let go a MaxLines at a time.
        if (heldLevels.size() >= 2 * static_cast<std::size_t>(MaxLines))
            heldLevels.erase(heldLevels.begin(), heldLevels.begin() + MaxLines);
        heldLevels.push_back(level);
        ++heldCount;
        return;
    }
    addLines(QString::number(level), lineCount() >= MaxLines ? TrimChunk : 0);
}

void BandLog::setHeld(bool hold)
{
    if (hold == held)
        return;
    held = hold;
    if (!held && heldCount > 0)
        releaseHeld();
}

void BandLog::releaseHeld()
{
    // The lines the bound leaves when the held lines are added one by one: a chunk of the
    // oldest goes whenever the next line would pass it.
    const int before = lineCount();
    qint64 lines = before;
    for (qint64 i = 0; i < heldCount; ++i) {
        if (lines >= MaxLines)
            lines -= TrimChunk;
        ++lines;
    }
    const qint64 dropped = before + heldCount - lines;  // the text's lines first, then held ones
    const auto kept = static_cast<std::ptrdiff_t>(std::min(heldCount, lines));
    QString text;
    text.reserve(static_cast<qsizetype>(kept) * 3);
    for (auto level = heldLevels.end() - kept; level != heldLevels.end(); ++level) {
        if (!text.isEmpty())
            text += u'\n';
        text += QString::number(*level);
    }
    heldLevels.clear();
    heldCount = 0;
    addLines(text, static_cast<int>(std::min<qint64>(dropped, before)));
}

void BandLog::addLines(const QString& lines, int dropped)
{
    Appended appended;
    {
        // A screen reader hears the new lines once (below), not the caret and the scroll bar
        // that move along with them.
        const AccessibilityGate::Hold quiet;
        appended = append(lines, dropped);
    }
    if (QAccessible::isActive()) {
        if (appended.droppedChars > 0) {
            QAccessibleTextRemoveEvent removed(this, 0, QString(appended.droppedChars, u' '));
            QAccessible::updateAccessibility(&removed);
        }
        QAccessibleTextInsertEvent added(this, appended.at, appended.at > 0 ? u'\n' + lines : lines);
        QAccessible::updateAccessibility(&added);
    }
}

BandLog::Appended BandLog::append(const QString& lines, int dropped)
{
    // The range grows with the new lines, then the value follows it: one look to judge.
    const LogScrollBar::Batch barChange(*scrollBar);
    const bool following = isFollowing();
    // The scroll bar counts lines, so the first line in view is its value.
    int firstLineInView = verticalScrollBar()->value();

    Appended appended;
    const QTextCursor caret = textCursor();
    const bool caretFollowsEnd = !caret.hasSelection() && caret.position() == document()->characterCount() - 1;
    if (dropped > 0) {
        // An edit of its own: made together with the new lines, the change would span the
        // whole text, and every line's layout would be thrown away and made again.
        appended.droppedChars = dropOldestLines(dropped);
        firstLineInView = std::max(0, firstLineInView - dropped);
    }
    // With all of the old text gone, a cursor that was in it goes to the start, where lines
    // added one by one would have left it, and stays there; one at the end goes on with it.
    const bool emptied = dropped > 0 && document()->isEmpty() && !caretFollowsEnd;
    QTextCursor end(document());
    // Inside the edit a cursor's moves leave its horizontal place to be worked out when it is
    // next needed; outside, each move would lay out the line it lands on at once.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    // The user's cursor and selection are document cursors: they shift with the dropped
    // lines by themselves. Only an end that touches the end of the text would be carried
    // along by the new lines, so a selection is put back as it was.
    const QTextCursor user = textCursor();
    const bool selectionAtEnd = user.hasSelection() && std::max(user.anchor(), user.position()) == end.position();
    const int anchor = user.anchor();
    const int position = user.position();
    appended.at = end.position();
    if (!document()->isEmpty())
        end.insertBlock();
    end.insertText(lines);  // each newline starts a line of its own
    end.endEditBlock();

    if (emptied) {
        QTextCursor start = textCursor();
        start.setPosition(0);
        setTextCursor(start);
    } else if (selectionAtEnd) {
        QTextCursor kept = textCursor();
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(following ? bar->maximum() : firstLineInView);
    return appended;
}

int BandLog::dropOldestLines(int count)
{
    QTextCursor oldest(document());
    oldest.beginEditBlock();
    if (count >= lineCount())
        oldest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    else
        oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
    const int dropped = oldest.selectionEnd();
    oldest.removeSelectedText();
    oldest.endEditBlock();
    return dropped;
}
