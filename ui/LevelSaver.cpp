#include "LevelSaver.h"

#include "LevelTable.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

LevelSaver::LevelSaver(QWidget& window, const LevelHistory& history)
    : QObject(&window), window(window), history(history), saveAction(QStringLiteral("Save levels…"))
{
    setObjectName(QStringLiteral("LevelSaver"));
    saveAction.setObjectName(QStringLiteral("SaveLevels"));
    saveAction.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(&saveAction, &QAction::triggered, this, &LevelSaver::save);
    window.addAction(&saveAction);  // Ctrl+S wherever the focus is in the window, a log too
}

QString LevelSaver::proposedName(const QDateTime& at)
{
    return QStringLiteral("tessaril-levels-%1.csv").arg(at.toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
}

QString LevelSaver::proposedFolder() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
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
    const std::string table = LevelTable::csv(history.snapshot());
    // Written beside the file and renamed onto it when whole; on any error the part written
    // is removed and a file already there stays as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(table.data(), static_cast<qint64>(table.size()));
        if (file.commit())
            return true;
    }
    tellRefused(path, file.errorString());
    return false;
}

void LevelSaver::tellRefused(const QString& path, const QString& reason)
{
    auto* box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Levels not saved"),
        QStringLiteral("The levels could not be saved to %1:\n%2").arg(QDir::toNativeSeparators(path), reason),
        QMessageBox::Ok, &window);
    box->setObjectName(QStringLiteral("SaveRefused"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
