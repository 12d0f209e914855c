#include "BandLog.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

BandLog::BandLog(QWidget* parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setUndoRedoEnabled(false);  // an undo stack of every appended line would grow without end
}

void BandLog::appendLevel(int level)
{
    QScrollBar* bar = verticalScrollBar();
    const bool following = bar->value() == bar->maximum() && !textCursor().hasSelection();
    const int keptValue = bar->value();

    appendPlainText(QString::number(level));
    (void)following;
    (void)keptValue;
}
