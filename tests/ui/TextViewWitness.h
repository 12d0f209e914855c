#pragma once

#include "BandLog.h"
#include "LevelHistory.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

// A band log beside Qt's plain text view holding the same lines, made as the window's logs were
// made before they were drawn from the history: the witness of how a log must look and behave.
// Both are the window's log size; levels are added to band 1 of a history of their own.
class LogAndWitness {
public:
    static constexpr QSize LogSize{49, 145};

    LogAndWitness() : log(std::make_unique<BandLog>(history, 1)), witness(std::make_unique<QPlainTextEdit>())
    {
        log->resize(LogSize);
        witness->resize(LogSize);
        witness->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        witness->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        witness->setLineWrapMode(QPlainTextEdit::NoWrap);
        witness->setUndoRedoEnabled(false);
        witness->setTabChangesFocus(true);
        QFont digits;
        digits.setStyleStrategy(QFont::PreferNoShaping);
        witness->setFont(digits);
    }

    // Shows both, side by side in windows of their own.
    bool show()
    {
        log->show();
        witness->show();
        witness->move(log->geometry().right() + 20, log->y());
        return QTest::qWaitForWindowExposed(log.get()) && QTest::qWaitForWindowExposed(witness.get());
    }

    // A block whose band 1 has `level`: a new last line in both.
    void add(int level)
    {
        tessaril::BandLevels levels;
        levels[1] = level;
        history.add(levels);
        log->blockAdded();
        appendToWitness(QString::number(level));
    }
    void add(const QList<int>& levels)
    {
        for (int level : levels)
            add(level);
    }

    // As the logs took a line: the view follows the newest line at the bottom unless a selection
    // holds it, a caret at the end goes on with it and a selection stays as it was.
    void appendToWitness(const QString& line)
    {
        QScrollBar* bar = witness->verticalScrollBar();
        const bool following = bar->value() >= bar->maximum() && !witness->textCursor().hasSelection();
        const int firstLineInView = bar->value();
        QTextDocument* document = witness->document();
        QTextCursor end(document);
        end.movePosition(QTextCursor::End);
        const QTextCursor user = witness->textCursor();
        const bool selectionAtEnd = user.hasSelection() && std::max(user.anchor(), user.position()) == end.position();
        const int anchor = user.anchor();
        const int position = user.position();
        if (!document->isEmpty())
            end.insertBlock();
        end.insertText(line);
        if (selectionAtEnd) {
            QTextCursor kept = witness->textCursor();
            kept.setPosition(anchor);
            kept.setPosition(position, QTextCursor::KeepAnchor);
            witness->setTextCursor(kept);
        }
        bar->setValue(following ? bar->maximum() : firstLineInView);
    }

    // Selects in both, from the start of line `fromLine` plus `fromColumn` to `toLine`, `toColumn`.
    void select(LogPlace from, LogPlace to)
    {
        log->setCaret(to, from);
        QTextCursor cursor(witness->document()->findBlockByNumber(static_cast<int>(from.line)));
        cursor.setPosition(cursor.position() + static_cast<int>(from.column));
        const QTextBlock last = witness->document()->findBlockByNumber(static_cast<int>(to.line));
        cursor.setPosition(last.position() + static_cast<int>(to.column), QTextCursor::KeepAnchor);
        witness->setTextCursor(cursor);
    }

    void scrollTo(int value)
    {
        log->verticalScrollBar()->setValue(value);
        witness->verticalScrollBar()->setValue(value);
    }

    LevelHistory history;
    std::unique_ptr<BandLog> log;
    std::unique_ptr<QPlainTextEdit> witness;
};
