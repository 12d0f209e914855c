// The sound input when the sound server is missing or goes away. Qt connects to the server
// once per process, so ctest runs each case in a process of its own.

#include "PipeFeeder.h"
#include "SoundServer.h"
#include "TestSignals.h"
#include "WaveInput.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class WaveInputFailureTest : public QObject {
    Q_OBJECT

private slots:
    void noServer();
    void serverGoesAwayWhileRecording();
    void deviceGoesAwayWhileRecording();
};

namespace {

// A sound input set up as the window sets it, counting the blocks it delivers.
struct CountingInput {
    CountingInput()
    {
        input.samples = 44100;
        input.BufferSize = 4410;
        input.OnData = [this](QObject*, const std::uint8_t*, int) { ++blocks; };
    }
    WaveInput input;
    int blocks = 0;
};

} // namespace

// PULSE_SERVER points at a socket nobody listens on.
void WaveInputFailureTest::noServer()
{
    CountingInput counting;
    WaveInput& input = counting.input;
    const int& blocks = counting.blocks;
    QSignalSpy lost(&input, &WaveInput::lost);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!input.open());
    QVERIFY2(clock.elapsed() < 5000, "open() must give up on a missing server, not hang");
    QVERIFY(!input.isOpen());
    input.close();
    QTest::qWait(200);
    QCOMPARE(blocks, 0);
    QCOMPARE(lost.count(), 0);
}

void WaveInputFailureTest::serverGoesAwayWhileRecording()
{
    std::unique_ptr<SoundServer> server = SoundServer::fixture();
    QVERIFY2(server, "no sound server: run through ctest, which starts one");
    server->useInThisProcess();

    CountingInput counting;
    WaveInput& input = counting.input;
    const int& blocks = counting.blocks;
    QSignalSpy lost(&input, &WaveInput::lost);

    QVERIFY(input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), tessaril::test::NoiseSource(3).block(4410), true);
    QTRY_VERIFY_WITH_TIMEOUT(blocks >= 3, 20000);

    QVERIFY(server->stop());
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 20000);
    QVERIFY(!input.isOpen());
    feeder.stop();

    // The event loop goes on, nothing more arrives, and the input stays usable.
    const int atLoss = blocks;
    bool ticked = false;
    QTimer::singleShot(100, [&ticked] { ticked = true; });
    QTRY_VERIFY(ticked);
    QCOMPARE(blocks, atLoss);
    input.close();
    QVERIFY(!input.open());  // no server any more: fails quietly
    QCOMPARE(lost.count(), 1);
}

// The recorded source is removed while the server stays up (a USB microphone pulled out).
void WaveInputFailureTest::deviceGoesAwayWhileRecording()
{
    std::unique_ptr<SoundServer> server = SoundServer::startPrivate(1);
    QVERIFY2(server, "could not start a sound server");
    server->useInThisProcess();

    CountingInput counting;
    QSignalSpy lost(&counting.input, &WaveInput::lost);
    QVERIFY(counting.input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->fifo(1), tessaril::test::NoiseSource(5).block(4410), true);
    QTRY_VERIFY_WITH_TIMEOUT(counting.blocks >= 3, 20000);

    QProcess pactl;
    pactl.setProcessEnvironment(server->environment());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QStringLiteral("module-pipe-source")});
    QVERIFY(pactl.waitForFinished(10000));
    QCOMPARE(pactl.exitCode(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 20000);
    QVERIFY(!counting.input.isOpen());
    feeder.stop();
    const int atLoss = counting.blocks;
    QTest::qWait(300);
    QCOMPARE(counting.blocks, atLoss);
    QVERIFY(server->isRunning());
}

QTEST_GUILESS_MAIN(WaveInputFailureTest)
#include "WaveInputFailureTest.moc"
