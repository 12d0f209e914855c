// The window from disclaimer to closing, with sound from a real server (offscreen platform).

#include "BandLog.h"
#include "LevelMeter.h"
#include "LoopProbe.h"
#include "PipeFeeder.h"
#include "SoundBlocks.h"
#include "SoundServer.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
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

private:
    std::unique_ptr<SoundServer> server;
};

void Form1SoundTest::initTestCase()
{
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
    DisclaimerAnswer ok(QMessageBox::Ok);
    QVERIFY(form.startt(&form));
    form.show();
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
    DisclaimerAnswer ok(QMessageBox::Ok);
    QVERIFY(form.startt(&form));
    form.show();
    QVERIFY(doomed->waitRecording());

    PipeFeeder feeder(doomed->defaultFifo(), std::vector<std::uint8_t>(BlockBytes, 255), true);
    const int loudest = LoudRow[17];  // band 18
    QTRY_COMPARE_WITH_TIMEOUT(form.ProgressBar(18)->value(), loudest, BlockTimeoutMs);
    QVERIFY(doomed->signal(QStringLiteral("KILL")));
    QTRY_COMPARE_WITH_TIMEOUT(form.BandLevels[18], 0, BlockTimeoutMs);
    const qsizetype logged = lines(form.Memo(18)).size();
    for (int k = 1; k <= tessaril::BandCount; ++k)
        QTRY_COMPARE_WITH_TIMEOUT(form.ProgressBar(k)->value(), 0, BlockTimeoutMs);
    QCOMPARE(lines(form.Memo(18)).size(), logged);
    QVERIFY(form.WaveIn.isOpen());  // waiting for the server to come back
}

// Sound far faster than real time (a pipe source fed flat out): every block is logged, and
// the window answers its user within 100 ms throughout.
void Form1SoundTest::floodKeepsTheWindowAnswering()
{
    constexpr int Blocks = 300;  // 30 s of sound, fed in well under a second
    TForm1 form;
    DisclaimerAnswer ok(QMessageBox::Ok);
    QVERIFY(form.startt(&form));
    form.show();
    QVERIFY(server->waitRecording());

    LoopProbe probe;
    QElapsedTimer clock;
    clock.start();
    PipeFeeder feeder(server->defaultFifo(), tessaril::test::NoiseSource(3).block(Blocks * BlockBytes));
    QTRY_COMPARE_WITH_TIMEOUT(lines(form.Memo(20)).size(), Blocks, BlockTimeoutMs * 3);
    qInfo("%d blocks logged in %lld ms; worst event-loop gap %lld ms, work %lld ms", Blocks, clock.elapsed(),
          probe.worstGapMs(), probe.worstWorkMs());
    QVERIFY2(probe.answered(), qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(probe.worstGapMs())));
}

QTEST_MAIN(Form1SoundTest)
#include "Form1SoundTest.moc"
