#pragma once

#include "LevelHistory.h"

#include <QAction>
#include <QObject>
#include <QPointer>

class QDateTime;
class QFileDialog;
class QWidget;

// Saves the window's history of levels, every block of it, as one CSV file, in the columns of
// tessaril-analyze --csv.
// Its action (Ctrl+S, "Save levels…" in the context menu) asks for a file name in a dialog that
// leaves the window's event loop running, so blocks go on being logged and the meters moving
// meanwhile; the file is written once a name is chosen, whole or not at all, and a write the
// system refuses is told with its reason.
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
    // Writes every block the history holds now to `path`. When that fails nothing is left there and a
    // message box gives the path and the reason; false.
    bool saveTo(const QString& path);

    // tessaril-levels-2026-12-17-221503.csv for a save at 22:15:03 on 17 December 2026.
    static QString proposedName(const QDateTime& at);

private:
    QString proposedFolder() const;
    void tellRefused(const QString& path, const QString& reason);

    QWidget& window;
    const LevelHistory& history;
    QAction saveAction;
    QPointer<QFileDialog> dialog;  // while a name is asked for; deletes itself when closed
};
