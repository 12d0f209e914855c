// Saving the levels: Ctrl+S or "Save levels…" asks for a file while the window goes on
// logging, and the file holds the twenty logs' lines as tessaril-analyze --csv rows, aligned
// by block; a write the system refuses is told and leaves nothing behind.

#include "BandLog.h"
#include "LevelHistory.h"
#include "LevelMeter.h"
#include "LevelSaver.h"
#include "TableWriter.h"
#include "TestSignals.h"
#include "Unit1.h"
#include "WhileHidden.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

using Block = std::vector<std::uint8_t>;

namespace {

const QString Header = QStringLiteral("block,time_s,64Hz,125Hz,180Hz,250Hz,360Hz,500Hz,630Hz,800Hz,1000Hz,1200Hz,"
                                      "1600Hz,2000Hz,2500Hz,3200Hz,4000Hz,6300Hz,8000Hz,10000Hz,12000Hz,16000Hz");

const Block& block(qint64 number)
{
    return tessaril::test::varyingBlock(static_cast<std::size_t>(number));
}

// Feeds the window its blocks in order, as the sound input hands them over.
class Feeder {
public:
    explicit Feeder(TForm1& form) : form(form) {}
    void feed(int blocks)
    {
        for (int i = 0; i < blocks; ++i) {
            const Block& sound = block(fed++);
            form.WaveDataINN(&form.WaveIn, sound.data(), static_cast<int>(sound.size()));
        }
    }
    qint64 fed = 0;

private:
    TForm1& form;
};

// The table the logs' text gives, row for row: the header, then for each line of the logs the
// block it was logged for (counted back from the blocks fed), its start time and the lines.
QStringList readBack(const TForm1& form, qint64 blocksFed)
{
    std::vector<QStringList> lines;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        lines.push_back(form.Memo(k)->toPlainText().split(u'\n', Qt::SkipEmptyParts));
    QStringList rows{Header};
    const auto count = lines.front().size();
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 number = blocksFed - count + i;
        QString row = QString::number(number) + u',' + QString::number(static_cast<double>(number) / 10.0, 'f', 1);
        for (const QStringList& log : lines)
            row += u',' + log.value(i, QStringLiteral("(no line)"));
        rows << row;
    }
    return rows;
}

QStringList fileRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(cannot be read: %1)").arg(file.errorString())};
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.endsWith(u'\n'))
        return {QStringLiteral("(no line end after the last row)")};
    return text.chopped(1).split(u'\n');
}

// Where two tables part, for the failure message; empty when they are the same.
QString difference(const QStringList& saved, const QStringList& expected)
{
    for (qsizetype i = 0; i < std::max(saved.size(), expected.size()); ++i)
        if (saved.value(i) != expected.value(i))
            return QStringLiteral("row %1 of %2 (expected %3):\n saved:    %4\n expected: %5")
                .arg(i)
                .arg(saved.size())
                .arg(expected.size())
                .arg(saved.value(i, QStringLiteral("(none)")), expected.value(i, QStringLiteral("(none)")));
    return {};
}

QList<int> meters(const TForm1& form)
{
    QList<int> values;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        values << form.ProgressBar(k)->value();
    return values;
}

LevelSaver& saver(TForm1& form)
{
    return *form.findChild<LevelSaver*>();
}

// Saves to `path` and waits for the save's end; whether the file was written whole.
bool saved(LevelSaver& saver, const QString& path)
{
    QSignalSpy ended(&saver, &LevelSaver::finished);
    if (!saver.saveTo(path) || !ended.wait(60000))
        return false;
    return ended.front().front().toBool();
}

QStringList entries(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// A long session's history, each band's level a function of its block.
std::int32_t levelOf(std::uint64_t block, int band)
{
    return static_cast<std::int32_t>((block * 7 + static_cast<std::uint64_t>(band) * 13) % 97);
}

void fill(LevelHistory& history, std::uint64_t blocks)
{
    for (std::uint64_t block = 0; block < blocks; ++block) {
        tessaril::BandLevels levels;
        for (int k = 1; k <= tessaril::BandCount; ++k)
            levels[k] = levelOf(block, k);
        history.add(levels);
    }
}

QString rowOf(std::uint64_t block)
{
    QString row = QString::number(block) + u',' + QString::number(static_cast<double>(block) / 10.0, 'f', 1);
    for (int k = 1; k <= tessaril::BandCount; ++k)
        row += u',' + QString::number(levelOf(block, k));
    return row;
}

// Holds a table's write after its first batch until released, so that what goes on meanwhile
// can be watched.
struct HeldWrite {
    QSemaphore reached;
    QSemaphore release;

    explicit HeldWrite(TableWriter& writer)
    {
        writer.setBatchHook([this](std::uint64_t rows) {
            if (rows == TableWriter::RowsABatch) {
                reached.release();
                release.acquire();
            }
        });
    }
};

QProgressDialog* progressOf(QWidget& window)
{
    auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("SavingLevels"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

enum class Ask { CtrlS, LogMenu, WindowMenu };

}  // namespace

Q_DECLARE_METATYPE(Ask)

class SaveLevelsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void savedTableIsWhatTheLogsHold_data();
    void savedTableIsWhatTheLogsHold();
    void theDialogAsksWhileBlocksGoOn_data();
    void theDialogAsksWhileBlocksGoOn();
    void refusedWriteIsToldAndLeavesNothing_data();
    void refusedWriteIsToldAndLeavesNothing();
    void aLongSessionIsWrittenAsTheWindowGoesOn();
    void aCancelledSaveLeavesTheFileAsItWas();

private:
    QTemporaryDir home;
};

void SaveLevelsTest::initTestCase()
{
    // A home of the test's own, with a documents folder for the dialog to propose.
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), home.filePath("Documents"));
}

void SaveLevelsTest::savedTableIsWhatTheLogsHold_data()
{
    QTest::addColumn<int>("inSight");     // blocks logged while the window is seen
    QTest::addColumn<int>("outOfSight");  // then blocks held back while it is not, saved then
    QTest::addColumn<bool>("typedInto");  // a log's text replaced by the user before saving

    QTest::newRow("a few blocks") << 25 << 0 << false;
    QTest::newRow("longer than ten minutes") << 6777 << 0 << false;
    QTest::newRow("out of sight: the held lines are saved") << 40 << 23 << false;
    QTest::newRow("out of sight for ten minutes") << 700 << 6000 << false;
    QTest::newRow("a log typed into: the levels logged are saved, not the text") << 30 << 0 << true;
}

// The file against what the logs show once they hold everything given to them (seen again), or
// as they were before the user typed into one.
void SaveLevelsTest::savedTableIsWhatTheLogsHold()
{
    QFETCH(int, inSight);
    QFETCH(int, outOfSight);
    QFETCH(bool, typedInto);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("levels.csv"));

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Feeder feeder(form);
    feeder.feed(inSight);
    if (outOfSight > 0) {
        form.hide();
        QTRY_VERIFY(form.findChild<WhileHidden*>()->isOutOfSight());
        feeder.feed(outOfSight);
        QVERIFY(form.Memo(1)->isHeld());
        QCOMPARE(form.Memo(1)->lineCount(), inSight);
    }
    QStringList expected = readBack(form, feeder.fed);
    if (typedInto) {
        BandLog* log = form.Memo(7);
        QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(log, QStringLiteral("no"));
        QTest::keyClick(log, Qt::Key_Return);
        QTest::keyClicks(log, QStringLiteral("numbers"));
        QCOMPARE(log->toPlainText(), QStringLiteral("no\nnumbers"));
    }

    QVERIFY(saved(saver(form), path));

    if (outOfSight > 0) {
        form.show();
        QTRY_VERIFY(!form.Memo(1)->isHeld());
        expected = readBack(form, feeder.fed);
    }
    QCOMPARE(expected.size(), static_cast<qsizetype>(1 + form.history().end() - form.history().first()));
    QVERIFY(expected.size() > 1);
    const QStringList saved = fileRows(path);
    QVERIFY2(difference(saved, expected).isEmpty(), qPrintable(difference(saved, expected)));
    QVERIFY(saved.last().startsWith(QString::number(feeder.fed - 1) + u','));  // the newest block is the last row
}

void SaveLevelsTest::theDialogAsksWhileBlocksGoOn_data()
{
    QTest::addColumn<Ask>("ask");
    QTest::newRow("Ctrl+S in a log") << Ask::CtrlS;
    QTest::newRow("Save levels… in a log's menu") << Ask::LogMenu;
    QTest::newRow("Save levels… in the window's menu") << Ask::WindowMenu;
}

// The dialog proposes a dated name in the documents folder; while it is up, blocks come every
// 10 ms as the sound input hands them over, and are logged and move the meters; the file
// chosen then holds them too.
void SaveLevelsTest::theDialogAsksWhileBlocksGoOn()
{
    QFETCH(Ask, ask);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("chosen.csv"));

    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Feeder feeder(form);
    feeder.feed(30);
    QTimer sound;
    connect(&sound, &QTimer::timeout, this, [&feeder] { feeder.feed(1); });
    sound.start(10);

    BandLog* log = form.Memo(3);
    QStringList offered;
    const QDateTime before = QDateTime::currentDateTime();
    if (ask == Ask::CtrlS) {
        log->setFocus();
        QTest::keyClick(log, Qt::Key_S, Qt::ControlModifier);
    } else {
        QTimer::singleShot(0, this, [&offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            offered = entries(*menu);
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("Save levels…"))
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QWidget* over = ask == Ask::LogMenu ? static_cast<QWidget*>(log) : &form;
        form.showContextMenu(over, over->mapToGlobal(over->rect().center()));
        // Its place: after the log's own entries, before the sources, set apart from both with
        // the window's other entry, peak hold.
        const auto at = offered.indexOf(QStringLiteral("Save levels…"));
        QVERIFY2(at >= 0, qPrintable(offered.join(u'|')));
        QCOMPARE(offered.value(at + 1), QStringLiteral("Peak hold"));
        QCOMPARE(offered.value(at + 2), QStringLiteral("---"));
        QVERIFY(offered.size() > at + 3);
        if (ask == Ask::LogMenu) {
            QCOMPARE(offered.value(at - 1), QStringLiteral("---"));
            QVERIFY2(offered.value(at - 2).contains(QStringLiteral("Select All")), qPrintable(offered.join(u'|')));
        } else {
            QCOMPARE(at, 0);
        }
    }

    QFileDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())));
    const QDateTime after = QDateTime::currentDateTime();
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("CSV files (*.csv)")});
    const QString proposed = dialog->selectedFiles().value(0);
    QCOMPARE(QFileInfo(proposed).absolutePath(), home.filePath(QStringLiteral("Documents")));
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("^tessaril-levels-(\\d{4}-\\d\\d-\\d\\d-\\d{6})\\.csv$"))
            .match(QFileInfo(proposed).fileName());
    QVERIFY2(name.hasMatch(), qPrintable(proposed));
    const QDateTime named = QDateTime::fromString(name.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
    QVERIFY2(named.secsTo(before) <= 0 && named.secsTo(after) >= 0, qPrintable(proposed));

    // The window goes on while the user chooses.
    const qint64 atOpen = feeder.fed;
    const QList<int> metersAtOpen = meters(form);
    QTRY_VERIFY(feeder.fed >= atOpen + 20);
    QTRY_VERIFY(meters(form) != metersAtOpen);
    QCOMPARE(static_cast<qint64>(form.history().end()), feeder.fed);
    QCOMPARE(static_cast<qint64>(form.Memo(1)->toPlainText().count(u'\n') + 1), feeder.fed);

    auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(fileName);
    fileName->setText(path);  // typed in place of the name proposed
    QTest::keyClick(fileName, Qt::Key_Return);
    sound.stop();
    QTRY_VERIFY(QFile::exists(path));
    const QStringList saved = fileRows(path);
    const QStringList expected = readBack(form, feeder.fed);
    QVERIFY2(difference(saved, expected).isEmpty(), qPrintable(difference(saved, expected)));
    QVERIFY(saved.size() >= 1 + atOpen + 20);      // the blocks logged while the dialog was up
    QTRY_VERIFY(!form.findChild<QFileDialog*>());  // gone with its answer
}

void SaveLevelsTest::refusedWriteIsToldAndLeavesNothing_data()
{
    QTest::addColumn<QString>("where");  // in a fresh folder
    QTest::addColumn<bool>("isFolder");  // made there as a folder first
    QTest::newRow("a folder that is not there") << QStringLiteral("missing/levels.csv") << false;
    QTest::newRow("a folder where the file would go") << QStringLiteral("levels.csv") << true;
}

// A save that works and one the system refuses, side by side: the refused one is told with its
// path and reason, and leaves the folder as it was.
void SaveLevelsTest::refusedWriteIsToldAndLeavesNothing()
{
    QFETCH(QString, where);
    QFETCH(bool, isFolder);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(where);
    if (isFolder)
        QVERIFY(QDir(folder.path()).mkdir(where));

    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Feeder(form).feed(12);
    QVERIFY(saved(saver(form), folder.filePath(QStringLiteral("saved.csv"))));
    QCOMPARE(fileRows(folder.filePath(QStringLiteral("saved.csv"))).size(), 13);
    QVERIFY(!form.findChild<QMessageBox*>());
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QStringList there = QDir(folder.path()).entryList(all);

    QVERIFY(!saved(saver(form), path));

    QMessageBox* box = nullptr;
    QTRY_VERIFY((box = form.findChild<QMessageBox*>()) && box->isVisible());
    const QString told = box->text();
    QVERIFY2(told.contains(QDir::toNativeSeparators(path)), qPrintable(told));
    QVERIFY2(told.section(u'\n', 1).trimmed().size() > 3, qPrintable(told));  // the reason, under the path
    QCOMPARE(QDir(folder.path()).entryList(all), there);
    QCOMPARE(QFileInfo(path).isDir(), isFolder);
    if (isFolder)
        QVERIFY(QDir(path).isEmpty(all));
    qInfo().noquote() << "told:" << QString(told).replace(u'\n', u' ');
    box->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!form.findChild<QMessageBox*>());
}

// A long session (here 100,000 blocks) is written on a thread of its own: while it is being
// written the window's event loop goes on, the history grows, a dialog shows how far the save has
// come and the file is not there yet; then it is there whole, every block in it.
void SaveLevelsTest::aLongSessionIsWrittenAsTheWindowGoesOn()
{
    constexpr std::uint64_t Blocks = 100'000;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("session.csv"));
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LevelHistory history;
    fill(history, Blocks);
    LevelSaver saver(window, history);
    HeldWrite held(saver.tableWriter());
    QSignalSpy ended(&saver, &LevelSaver::finished);
    int ticks = 0;
    QTimer goingOn;
    connect(&goingOn, &QTimer::timeout, this, [&] {
        ++ticks;
        history.add({});
    });
    goingOn.start(10);

    QVERIFY(saver.saveTo(path));
    QVERIFY(held.reached.tryAcquire(1, 60000));
    QTRY_VERIFY(ticks >= 3);  // blocks go on while the table is written
    QVERIFY(saver.isSaving());
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY((progress = progressOf(window)));
    QCOMPARE(progress->maximum(), static_cast<int>(Blocks));
    QTRY_COMPARE(progress->value(), static_cast<int>(TableWriter::RowsABatch));
    QVERIFY2(progress->labelText().contains(QDir::toNativeSeparators(path)), qPrintable(progress->labelText()));
    QVERIFY(!QFile::exists(path));  // half written: not there yet
    QVERIFY(!saver.saveTo(folder.filePath(QStringLiteral("another.csv"))));  // one save at a time

    held.release.release();
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.front().front().toBool(), true);
    goingOn.stop();
    QTRY_VERIFY(!progressOf(window));
    const QStringList rows = fileRows(path);
    QCOMPARE(rows.size(), qsizetype{1 + Blocks});
    QCOMPARE(rows.front(), Header);
    for (std::uint64_t block : {std::uint64_t{0}, TableWriter::RowsABatch - 1, TableWriter::RowsABatch, Blocks / 2,
                                Blocks - 1})
        QCOMPARE(rows[static_cast<qsizetype>(block + 1)], rowOf(block));
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("another.csv"))));
}

// Cancelled from its dialog half way, a save leaves the file that was there as it was, and nothing
// beside it; nothing is told, as nothing went wrong.
void SaveLevelsTest::aCancelledSaveLeavesTheFileAsItWas()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("levels.csv"));
    {
        QFile before(path);
        QVERIFY(before.open(QIODevice::WriteOnly));
        before.write("the table saved before\n");
    }
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LevelHistory history;
    fill(history, 3 * TableWriter::RowsABatch);
    LevelSaver saver(window, history);
    HeldWrite held(saver.tableWriter());
    QSignalSpy ended(&saver, &LevelSaver::finished);

    QVERIFY(saver.saveTo(path));
    QVERIFY(held.reached.tryAcquire(1, 60000));
    QProgressDialog* progress = nullptr;
    QTRY_VERIFY((progress = progressOf(window)));
    auto* cancel = progress->findChild<QPushButton*>();
    QVERIFY(cancel);
    cancel->click();
    held.release.release();
    QVERIFY(ended.wait(60000));
    QCOMPARE(ended.front().front().toBool(), false);
    QVERIFY(!window.findChild<QMessageBox*>());
    QCOMPARE(fileRows(path), QStringList{QStringLiteral("the table saved before")});
    const auto all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(folder.path()).entryList(all), QStringList{QStringLiteral("levels.csv")});
}

QTEST_MAIN(SaveLevelsTest)
#include "SaveLevelsTest.moc"
