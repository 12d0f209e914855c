#include "BandLog.h"

#include "LogScrollBar.h"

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
    // The range grows with the new line, then the value follows it: one look to judge.
    const LogScrollBar::Batch barChange(*scrollBar);
    const bool following = isFollowing();
    // The scroll bar counts lines, so the first line in view is its value.
    int firstLineInView = verticalScrollBar()->value();

    QTextCursor end(document());
    end.beginEditBlock();
    if (lineCount() >= MaxLines) {
        dropOldestLines(TrimChunk);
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
    if (!document()->isEmpty())
        end.insertBlock();
    end.insertText(QString::number(level));
    end.endEditBlock();

    if (selectionAtEnd) {
        QTextCursor kept = textCursor();
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(kept);
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(following ? bar->maximum() : firstLineInView);
}

void BandLog::dropOldestLines(int count)
{
    QTextCursor oldest(document());
    oldest.movePosition(QTextCursor::Start);
    oldest.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
    oldest.removeSelectedText();
}
