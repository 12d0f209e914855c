// The window from disclaimer to closing, with sound from a real server (offscreen platform).

#include "BandLog.h"
#include "LevelMeter.h"
#include "LoopProbe.h"
#include "PipeFeeder.h"
#include "SoundBlocks.h"
#include "SoundServer.h"
#include "SourceMemory.h"
#include "TestSignals.h"
#include "TimingBounds.h"
#include "TroubleNotice.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace SoundBlocks;

namespace {

constexpr int BlockTimeoutMs = 20000;

// Answers the disclaimer as soon as it is up, as a user would, by pressing one of its buttons.
class DisclaimerAnswer : public QObject {
public:
    explicit DisclaimerAnswer(QMessageBox::StandardButton answer) : answer(answer)
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            title = box->windowTitle();
            text = box->text();
            if (QAbstractButton* button = box->button(this->answer))
                button->click();
        });
        poll.start(20);
    }
    QString title;
    QString text;

private:
    QMessageBox::StandardButton answer;
    QTimer poll;
};

QStringList lines(const BandLog* log)
{
    return log->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// The window as a user opens it: the disclaimer accepted, the window shown and on screen
// before any sound comes (a window out of sight holds its logs' new lines until it is seen).
[[nodiscard]] bool openWindow(TForm1& form)
{
    DisclaimerAnswer ok(QMessageBox::Ok);
    if (!form.startt(&form))
        return false;
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

// Picks an entry of the context menu as soon as it is up, as a user would; keeps what it
// offered.
class MenuAnswer : public QObject {
public:
    explicit MenuAnswer(const QString& entry) : entry(entry)
    {
        connect(&poll, &QTimer::timeout, this, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            for (QAction* action : menu->actions()) {
                offered << action->text();
                if (action->text() == this->entry)
                    menu->setActiveAction(action);
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
        poll.start(20);
    }
    QStringList offered;

private:
    QString entry;
    QTimer poll;
};

// The source each record stream on the server takes from.
QStringList recordedSources(const SoundServer& server)
{
    QHash<QString, QString> names;
    const QString sources = server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                .value_or(QString());
    for (const QString& line : sources.split(u'\n', Qt::SkipEmptyParts))
        names.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1, 1));
    QStringList taken;
    const QString outputs = server.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                                .value_or(QString());
    for (const QString& line : outputs.split(u'\n', Qt::SkipEmptyParts))
        taken << names.value(line.section(u'\t', 1, 1));
    return taken;
}

} // namespace

class Form1SoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void okOpensTheInputAndLogsEveryBlock();
    void cancelNeverOpensTheInput();
    void closingTheWindowStopsTheBlocks();
    void metersDrainWhenTheRecordingIsLost();
    void floodKeepsTheWindowAnswering();
    void contextMenuSwitchesTheSource();
    void pickedInputIsKeptAndWaitedFor();
    void noticeSaysWhyNothingIsHeard();

private:
    std::unique_ptr<SoundServer> server;
};

void Form1SoundTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);  // the choices kept go to a folder of the tests
    server = SoundServer::fixture();
    QVERIFY2(server, "no sound server: run through ctest, which starts one");
}

void Form1SoundTest::init()
{
    server->useInThisProcess();
    QVERIFY(server->waitNotRecording());
    server->drainFifos();
}

void Form1SoundTest::okOpensTheInputAndLogsEveryBlock()
{
    constexpr int Blocks = 8;
    TForm1 form;
    DisclaimerAnswer ok(QMessageBox::Ok);
    QVERIFY(form.startt(&form));
    QCOMPARE(ok.title, QStringLiteral("Warning"));
    QCOMPARE(ok.text, QStringLiteral("THIS SOFTWARE IS PROVIDED IN AN \"AS IS\" CONDITION. NO WARRANTIES!!!"));
    QVERIFY(form.WaveIn.isOpen());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), std::vector<std::uint8_t>(Blocks * BlockBytes, 255));
    QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(1)).size(), Blocks, BlockTimeoutMs);
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        const QStringList logged = lines(form.Memo(k));
        QCOMPARE(logged.size(), Blocks);
        for (const QString& line : logged)
            QCOMPARE(line, QString::number(LoudRow[static_cast<std::size_t>(k - 1)]));
        QCOMPARE(form.BandLevels[k], LoudRow[static_cast<std::size_t>(k - 1)]);
    }
}

void Form1SoundTest::cancelNeverOpensTheInput()
{
    TForm1 form;
    DisclaimerAnswer cancel(QMessageBox::Cancel);
    QVERIFY(!form.startt(&form));
    QCOMPARE(cancel.title, QStringLiteral("Warning"));
    QVERIFY(!form.WaveIn.isOpen());  // opening is the only way to a record stream
    QCOMPARE(server->recordStreams(), 0);
}

void Form1SoundTest::closingTheWindowStopsTheBlocks()
{
    TForm1 form;
    QVERIFY(openWindow(form));
    QVERIFY(server->waitRecording());

    PipeFeeder feeder(server->defaultFifo(), std::vector<std::uint8_t>(BlockBytes, 255), true);
    QTRY_VERIFY_WITH_TIMEOUT(lines(form.Memo(20)).size() >= 3, BlockTimeoutMs);
    QVERIFY(form.close());
    QVERIFY(!form.WaveIn.isOpen());

    std::array<qsizetype, tessaril::BandCount> atClose{};
    for (int k = 1; k <= tessaril::BandCount; ++k)
        atClose[static_cast<std::size_t>(k - 1)] = lines(form.Memo(k)).size();
    // Blocks were coming right up to the close; the event loop runs until the stream is gone.
    QVERIFY(server->waitNotRecording());
    for (int k = 1; k <= tessaril::BandCount; ++k)
        QCOMPARE(lines(form.Memo(k)).size(), atClose[static_cast<std::size_t>(k - 1)]);
}

// The sound server dies while the meters show sound: they fall to zero instead of standing
// at the last block's levels, and no line is logged for sound that was not heard.
void Form1SoundTest::metersDrainWhenTheRecordingIsLost()
{
    std::unique_ptr<SoundServer> doomed = SoundServer::startPrivate(1);
    QVERIFY(doomed);
    doomed->useInThisProcess();
    TForm1 form;
    QVERIFY(openWindow(form));
    QVERIFY(doomed->waitRecording());

    PipeFeeder feeder(doomed->defaultFifo(), std::vector<std::uint8_t>(BlockBytes, 255), true);
    const int loudest = LoudRow[17];  // band 18
    // A block first: the meters start full and pass the loudest level on their way down.
    QTRY_COMPARE_WITH_TIMEOUT(form.BandLevels[18], loudest, BlockTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(form.ProgressBar(18)->value(), loudest, BlockTimeoutMs);
    QVERIFY(doomed->signal(QStringLiteral("KILL")));
    QTRY_COMPARE_WITH_TIMEOUT(form.BandLevels[18], 0, BlockTimeoutMs);
    // Counted in the history, whether the logs show them yet or hold them while the platform
    // calls the window unexposed for a moment.
    const std::uint64_t logged = form.history().end();
    QVERIFY(logged > 0);
    for (int k = 1; k <= tessaril::BandCount; ++k)
        QTRY_COMPARE_WITH_TIMEOUT(form.ProgressBar(k)->value(), 0, BlockTimeoutMs);
    QCOMPARE(form.history().end(), logged);
    QVERIFY(form.WaveIn.isOpen());  // waiting for the server to come back
}

// Sound far faster than real time (a pipe source fed flat out): every block is logged, and
// the window answers its user within 100 ms throughout.
void Form1SoundTest::floodKeepsTheWindowAnswering()
{
    constexpr int Blocks = 300;  // 30 s of sound, fed in well under a second
    TForm1 form;
    QVERIFY(openWindow(form));
    QVERIFY(server->waitRecording());

    LoopProbe probe;
    QElapsedTimer clock;
    clock.start();
    PipeFeeder feeder(server->defaultFifo(), tessaril::test::NoiseSource(3).block(Blocks * BlockBytes));
    QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(20)).size(), Blocks, BlockTimeoutMs * 3);
    qInfo("%d blocks logged in %lld ms; worst event-loop gap %lld ms, work %lld ms", Blocks, clock.elapsed(),
          probe.worstGapMs(), probe.worstWorkMs());
    if (tessaril::test::timingsMeaningful())
        QVERIFY2(probe.answered(),
                 qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(probe.worstGapMs())));
}

// The running window switches from the microphone to what is played and back, from its
// context menu (right click, then Shift+F10 from the keyboard): the record stream moves to the
// default sink's monitor and back, the line under the credit says so, the logs go on, and each
// choice is what the next start records. The menu offers saving the levels, then the two
// defaults, then the server's inputs, outputs and playing programs.
void Form1SoundTest::contextMenuSwitchesTheSource()
{
    const QStringList Offered{QStringLiteral("Microphone"),   QStringLiteral("What's playing"),
                              QStringLiteral("Inputs"),       QStringLiteral("Pipe-input-1"),
                              QStringLiteral("Outputs"),      QStringLiteral("Null-output-1"),
                              QStringLiteral("Programs"),     QStringLiteral("No program is playing")};
    std::unique_ptr<SoundServer> own = SoundServer::startPrivate(1, SoundServer::Kind::PulseAudio, 1);
    QVERIFY(own);
    own->useInThisProcess();
    TForm1 form;
    QVERIFY(openWindow(form));
    QVERIFY(own->waitRecording());
    QCOMPARE(form.SourceLabel->text(), QStringLiteral("Recording: Microphone"));
    QTRY_VERIFY_WITH_TIMEOUT(form.catalog().listing().sources.size() == 2, BlockTimeoutMs);
    {
        PipeFeeder feeder(own->defaultFifo(), std::vector<std::uint8_t>(3 * BlockBytes, 255));
        QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(18)).size(), 3, BlockTimeoutMs);
    }

    {
        MenuAnswer pick(QStringLiteral("What's playing"));
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, QPoint(500, 40));  // as the platform delivers it
        QTRY_VERIFY_WITH_TIMEOUT(!pick.offered.isEmpty(), BlockTimeoutMs);
        const QStringList windowEntries{QStringLiteral("Save levels…"), QStringLiteral("Peak hold"), QString()};
        QCOMPARE(pick.offered, windowEntries + Offered);
    }
    QCOMPARE(form.source(), tessaril::SoundSource(tessaril::SourceKind::Playback));
    QCOMPARE(SourceMemory::load(), tessaril::SoundSource(tessaril::SourceKind::Playback));
    QCOMPARE(form.SourceLabel->text(), QStringLiteral("Recording: What's playing"));
    QTRY_COMPARE_WITH_TIMEOUT(recordedSources(*own), QStringList{QStringLiteral("out.monitor")}, BlockTimeoutMs);
    // The sink plays nothing: its silence is logged below the microphone's lines.
    QTRY_VERIFY_WITH_TIMEOUT(lines(form.Memo(18)).size() >= 6, BlockTimeoutMs);
    const QStringList logged = lines(form.Memo(18));
    QCOMPARE(logged.mid(0, 3), QStringList(3, QString::number(LoudRow[17])));
    QCOMPARE(logged.last(), QStringLiteral("0"));

    form.Memo(3)->setFocus();
    {
        MenuAnswer pick(QStringLiteral("Microphone"));
        QTest::keyClick(&form, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!pick.offered.isEmpty(), BlockTimeoutMs);
        QVERIFY2(pick.offered.size() > 2, "a log's menu keeps its own entries (copy, select all)");
        QCOMPARE(pick.offered.mid(pick.offered.size() - Offered.size()), Offered);
    }
    QCOMPARE(form.source(), tessaril::SoundSource(tessaril::SourceKind::Input));
    QCOMPARE(SourceMemory::load(), tessaril::SoundSource(tessaril::SourceKind::Input));
    QTRY_COMPARE_WITH_TIMEOUT(recordedSources(*own), QStringList{QStringLiteral("fifo_src")}, BlockTimeoutMs);
    const qsizetype before = lines(form.Memo(18)).size();
    PipeFeeder feeder(own->defaultFifo(), std::vector<std::uint8_t>(2 * BlockBytes, 255));
    QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(18)).size(), before + 2, BlockTimeoutMs);
    QCOMPARE(lines(form.Memo(18)).last(), QString::number(LoudRow[17]));
}

// An input picked in the menu by the name people see is recorded, named under the credit and
// kept for the next start. Unplugged, it is said to be missing over the meters and nothing is
// logged, though the default input goes on delivering; plugged back, it is heard again and the
// notice goes. Picking the default entry forgets the choice.
void Form1SoundTest::pickedInputIsKeptAndWaitedFor()
{
    std::unique_ptr<SoundServer> own = SoundServer::startPrivate(2);  // fifo_src2 is the default
    QVERIFY(own);
    own->useInThisProcess();
    SourceMemory::save(tessaril::SoundSource());
    TForm1 form;
    QVERIFY(openWindow(form));
    QTRY_VERIFY_WITH_TIMEOUT(form.catalog().listing().sources.size() == 2, BlockTimeoutMs);
    {
        MenuAnswer pick(QStringLiteral("Pipe-input-1"));
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, QPoint(500, 40));
        QTRY_VERIFY_WITH_TIMEOUT(!pick.offered.isEmpty(), BlockTimeoutMs);
    }
    const tessaril::SoundSource picked(tessaril::SourceKind::Input, "fifo_src", "Pipe-input-1");
    QCOMPARE(form.source(), picked);
    QCOMPARE(form.SourceLabel->text(), QStringLiteral("Recording: Pipe-input-1"));
    QCOMPARE(SourceMemory::load(), picked);
    QCOMPARE(SourceMemory::load().shown, picked.shown);
    QTRY_COMPARE_WITH_TIMEOUT(recordedSources(*own), QStringList{QStringLiteral("fifo_src")}, BlockTimeoutMs);
    {
        PipeFeeder feeder(own->fifo(1), std::vector<std::uint8_t>(2 * BlockBytes, 255));
        QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(18)).size(), 2, BlockTimeoutMs);
    }

    QVERIFY(own->removeSource(1));
    QTRY_COMPARE_WITH_TIMEOUT(form.Notice->text(),
                              QStringLiteral("Pipe-input-1 is not there: plug it in, or right-click to choose another."),
                              BlockTimeoutMs);
    QVERIFY(form.Notice->isVisible());
    {
        // The default input delivers meanwhile, to a recording of its own.
        tessaril::WaveInput other;
        other.samples = 44100;
        other.BufferSize = BlockBytes;
        int heard = 0;
        other.OnData = [&](QObject*, const std::uint8_t*, int) { ++heard; };
        QVERIFY(other.open());
        PipeFeeder feeder(own->fifo(2), std::vector<std::uint8_t>(5 * BlockBytes, 255));
        QTRY_COMPARE_WITH_TIMEOUT(heard, 5, BlockTimeoutMs);
    }
    QCOMPARE(lines(form.Memo(18)).size(), 2);
    QVERIFY(form.Notice->isVisible());

    QVERIFY(own->addSource(1, false));
    QTRY_COMPARE_WITH_TIMEOUT(recordedSources(*own), QStringList{QStringLiteral("fifo_src")}, BlockTimeoutMs);
    PipeFeeder again(own->fifo(1), std::vector<std::uint8_t>(BlockBytes, 128));
    QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(18)).size(), 3, BlockTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(form.Notice->isHidden(), BlockTimeoutMs);

    {
        MenuAnswer pick(QStringLiteral("Microphone"));
        QTest::keyClick(&form, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!pick.offered.isEmpty(), BlockTimeoutMs);
    }
    QCOMPARE(form.source(), tessaril::SoundSource());
    QCOMPARE(SourceMemory::load(), tessaril::SoundSource());
    QTRY_COMPARE_WITH_TIMEOUT(recordedSources(*own), QStringList{QStringLiteral("fifo_src2")}, BlockTimeoutMs);
}

// While nothing can be recorded the window says why, over the meters; the first block
// recorded takes the notice away. Silence that is recorded shows none.
void Form1SoundTest::noticeSaysWhyNothingIsHeard()
{
    std::unique_ptr<SoundServer> own = SoundServer::startPrivate(0);  // a server without any input
    QVERIFY(own);
    own->useInThisProcess();
    QVERIFY(own->signal(QStringLiteral("TERM")));  // and not even that, at first
    TForm1 form;
    QVERIFY(openWindow(form));
    QTRY_VERIFY_WITH_TIMEOUT(form.Notice->isVisible(), BlockTimeoutMs);
    QCOMPARE(form.Notice->text(), QStringLiteral("Waiting for the sound server to start."));
    QVERIFY(form.Notice->geometry().intersects(form.ProgressBar(10)->geometry()));  // over the meters

    QVERIFY(own->restart());
    QTRY_COMPARE_WITH_TIMEOUT(form.Notice->text(), QStringLiteral("No sound input: plug in a microphone."),
                              BlockTimeoutMs);
    QVERIFY(form.Notice->isVisible());
    QCOMPARE(lines(form.Memo(1)).size(), 0);  // the notice is not written into the logs

    QVERIFY(own->addSource(1));
    QVERIFY(own->waitRecording());
    QVERIFY(form.Notice->isVisible());  // recording, but nothing recorded yet
    PipeFeeder feeder(own->defaultFifo(), std::vector<std::uint8_t>(BlockBytes, 128));
    QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(1)).size(), 1, BlockTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(form.Notice->isHidden(), BlockTimeoutMs);
    QCOMPARE(form.windowTitle(), QStringLiteral("Tessaril"));
}

QTEST_MAIN(Form1SoundTest)
#include "Form1SoundTest.moc"
