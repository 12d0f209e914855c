#pragma once

#include "LevelHistory.h"
#include "TableWriter.h"

#include <QAction>
#include <QBasicTimer>
#include <QObject>
#include <QPointer>

class QDateTime;
class QFileDialog;
class QProgressDialog;
class QWidget;

// Saves the window's history of levels, every block of it, as one CSV file, in the columns of
// tessaril-analyze --csv.
// Its action (Ctrl+S, "Save levels…" in the context menu) asks for a file name in a dialog that
// leaves the window's event loop running, so blocks go on being logged and the meters moving
// meanwhile. The file is written once a name is chosen, on a thread of its own (TableWriter),
// whole or not at all: the window goes on meanwhile, and a save that takes a while shows how far
// it has come, in a dialog that can cancel it. A write the system refuses is told with its
// reason.
class LevelSaver : public QObject {
    Q_OBJECT

public:
    // Works in `window` (its parent, which its dialogs belong to and where Ctrl+S saves) on
    // `history`, the window's own, read when a file is written.
    LevelSaver(QWidget& window, const LevelHistory& history);

    QAction* action() { return &saveAction; }

    // Asks for a file name, proposing one with the date and time in the documents folder; the
    // levels are saved when the user chooses one. While asked, asking again brings the dialog up.
    void save();
    // Starts writing every block the history holds now to `path` (false while another save is
    // under way: its progress is brought up). When the write fails nothing is left there and a
    // message box gives the path and the reason.
    bool saveTo(const QString& path);
    bool isSaving() const { return writer.isWriting(); }
    // The write itself, for what watches or holds it.
    TableWriter& tableWriter() { return writer; }

    static constexpr int ProgressShownAfterMs = 500;  // a quicker save shows nothing
    static constexpr int ProgressIntervalMs = 100;

    // tessaril-levels-2026-12-17-221503.csv for a save at 22:15:03 on 17 December 2026.
    static QString proposedName(const QDateTime& at);

signals:
    // A save has ended: written whole (true), or cancelled or refused (false).
    void finished(bool saved);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QString proposedFolder() const;
    void showProgress();
    void written(bool saved, bool cancelled, const QString& reason);
    void tellRefused(const QString& path, const QString& reason);

    QWidget& window;
    const LevelHistory& history;
    QAction saveAction;
    QPointer<QFileDialog> dialog;        // while a name is asked for; deletes itself when closed
    QPointer<QProgressDialog> progress;  // while a file is written; owned by the window
    QBasicTimer progressTicks;           // runs while a file is written
    TableWriter writer;
};
