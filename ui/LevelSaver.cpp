/*
 * Saves the level history to a file the user names. The action opens a file dialog, the chosen
 * path goes to the writer with a snapshot of the history, and a progress dialog follows the
 * writer's row count on a timer until the writer reports its end. Control goes back to the event
 * loop between these steps, so each one continues from a signal or a timer event. The dialogs
 * delete themselves when closed, which is why they are held by guarded pointers and tested before
 * use.
 */
#include "LevelSaver.h"

#include "LevelTable.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <climits>

LevelSaver::LevelSaver(QWidget& window, const LevelHistory& history)
    : QObject(&window), window(window), history(history), saveAction(QStringLiteral("Save levels…"))
{
    setObjectName(QStringLiteral("LevelSaver"));
    saveAction.setObjectName(QStringLiteral("SaveLevels"));
    saveAction.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(&saveAction, &QAction::triggered, this, &LevelSaver::save);
    window.addAction(&saveAction);  // Ctrl+S wherever the focus is in the window, a log too
    connect(&writer, &TableWriter::finished, this, &LevelSaver::written);
}

QString LevelSaver::proposedName(const QDateTime& at)
{
    return QStringLiteral("tessaril-levels-%1.csv").arg(at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

QString LevelSaver::proposedFolder() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The empty path is tested first because QDir takes it as the current folder, which would pass
    // as existing.
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

void LevelSaver::save()
{
    if (dialog) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    dialog = new QFileDialog(&window, QStringLiteral("Save levels"));
    dialog->setObjectName(QStringLiteral("SaveLevelsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setDirectory(proposedFolder());
    dialog->selectFile(proposedName(QDateTime::currentDateTime()));
    // Written once the dialog is gone, so that a message about it does not come over the dialog.
    connect(dialog, &QFileDialog::fileSelected, this, &LevelSaver::saveTo, Qt::QueuedConnection);
    dialog->open();  // window-modal, and returns at once: the window's event loop goes on
}

bool LevelSaver::saveTo(const QString& path)
{
    if (!writer.start(path, history.snapshot())) {
        if (progress) {
            progress->show();
            progress->raise();
        }
        return false;
    }
    showProgress();
    return true;
}

// A dialog with a bar and a Cancel button, shown by itself once the save has taken a while;
// the window beside it goes on as before.
void LevelSaver::showProgress()
{
    // The dialog counts in int and the writer in 64 bits, so counts are capped at INT_MAX here and
    // in timerEvent instead of wrapping. The maximum is at least 1, as a range of 0..0 makes Qt
    // show a busy bar.
    const auto rows = static_cast<int>(std::min<std::uint64_t>(writer.rows(), INT_MAX));
    progress = new QProgressDialog(
        QStringLiteral("Saving the levels of %1 blocks to %2")
            .arg(QLocale().toString(static_cast<qulonglong>(writer.rows())), QDir::toNativeSeparators(writer.path())),
        QStringLiteral("Cancel"), 0, std::max(rows, 1), &window);
    progress->setObjectName(QStringLiteral("SavingLevels"));
    progress->setWindowTitle(QStringLiteral("Saving levels"));
    progress->setWindowModality(Qt::NonModal);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    // Left on, these would reset and hide the dialog when the bar reaches its maximum, though the
    // writer may not have reported its end yet; written() closes it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(ProgressShownAfterMs);
    progress->setValue(0);
    connect(progress, &QProgressDialog::canceled, &writer, &TableWriter::cancel);
    progressTicks.start(ProgressIntervalMs, this);
}

void LevelSaver::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != progressTicks.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A cancelled QProgressDialog has reset itself, and a new value could bring it up again while
    // the writer winds down.
    if (progress && !progress->wasCanceled())
        progress->setValue(static_cast<int>(std::min<std::uint64_t>(writer.rowsWritten(), INT_MAX)));
}

void LevelSaver::written(bool saved, bool cancelled, const QString& reason)
{
    progressTicks.stop();
    // Cancel only hides the dialog; closing it here is what deletes it.
    if (progress)
        progress->close();
    if (!saved && !cancelled)
        tellRefused(writer.path(), reason);
    emit finished(saved);
}

void LevelSaver::tellRefused(const QString& path, const QString& reason)
{
    auto* box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Levels not saved"),
        QStringLiteral("The levels could not be saved to %1:\n%2").arg(QDir::toNativeSeparators(path), reason),
        QMessageBox::Ok, &window);
    box->setObjectName(QStringLiteral("SaveRefused"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, so written() goes on to emit finished while the box is still up.
    box->open();
}
