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
    const QString line = QString::number(level);
    Appended appended;
    {
        // A screen reader hears the new line once (below), not the caret and the scroll bar
        // that move along with it.
        const AccessibilityGate::Hold quiet;
        appended = append(line);
    }
    if (QAccessible::isActive()) {
        if (appended.droppedChars > 0) {
            QAccessibleTextRemoveEvent dropped(this, 0, QString(appended.droppedChars, u' '));
            QAccessible::updateAccessibility(&dropped);
        }
        QAccessibleTextInsertEvent added(this, appended.at, appended.at > 0 ? u'\n' + line : line);
        QAccessible::updateAccessibility(&added);
    }
}

BandLog::Appended BandLog::append(const QString& line)
{
    // The range grows with the new line, then the value follows it: one look to judge.
    const LogScrollBar::Batch barChange(*scrollBar);
    const bool following = isFollowing();
    // The scroll bar counts lines, so the first line in view is its value.
    int firstLineInView = verticalScrollBar()->value();

    Appended appended;
    QTextCursor end(document());
    end.beginEditBlock();
    if (lineCount() >= MaxLines) {
        appended.droppedChars = dropOldestLines(TrimChunk);
        firstLineInView = std::max(0, firstLineInView - TrimChunk);
    }
    end.movePosition(QTextCursor::End);
    // The user's cursor and selection are document cursors: they shift with the dropped
    // lines by themselves. Only an end that touches the end of the text would be carried
    // along by the new line, so a selection is put back as it was.
    const QTextCursor user = textCursor();
    const bool selectionAtEnd = user.hasSelection() && std::max(user.anchor(), user.position()) == end.position();
    const int anchor = user.anchor();
    const int position = user.position();
    appended.at = end.position();
    if (!document()->isEmpty())
        end.insertBlock();
    end.insertText(line);
    end.endEditBlock();

    if (selectionAtEnd) {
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
    oldest.movePosition(QTextCursor::Start);
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
    const int dropped = oldest.selectionEnd();
    oldest.removeSelectedText();
    return dropped;
}
