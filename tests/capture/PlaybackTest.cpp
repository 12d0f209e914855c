// Recording what the computer plays: the monitor of the default sink, followed as the user
// picks another output, and time going on in silence while nothing plays. Each case starts a
// server of its own with null sinks (PulseAudio, or PipeWire when TESSARIL_TEST_SOUND_SERVER
// says so) and plays test tones into them with paplay, as a music player would.

#include "Recorder.h"
#include "RetryLog.h"
#include "SinkPlayer.h"
#include "SoundBlocks.h"
#include "SoundServer.h"
#include "TestSignals.h"
#include "TimingBounds.h"
#include "TroubleMetaType.h"
#include "WaveInput.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace SoundBlocks;
using namespace tessaril::test;
using tessaril::SourceKind;
using tessaril::Trouble;
using tessaril::WaveInput;

namespace {

constexpr int FollowMs = 1000;  // a new default output is heard this soon

}  // namespace

class PlaybackTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toneLightsItsBand();
    void followsTheDefaultSink();
    void sinkRemovedAndBack();
    void idleOutputKeepsTime();
    void serverRestarts();
    void cannotRecordWhatIsPlayed();

private:
    bool startServer(int sinks);

    std::unique_ptr<SoundServer> server;
    std::unique_ptr<Recorder> rec;
};

void PlaybackTest::init()
{
    rec = std::make_unique<Recorder>();
    rec->input.source = SourceKind::Playback;
    rec->input.client.streamName = tessaril::namesOf(SourceKind::Playback).stream;
}

void PlaybackTest::cleanup()
{
    rec.reset();
    server.reset();
}

bool PlaybackTest::startServer(int sinks)
{
    server = SoundServer::startPrivate(1, SoundServer::kindToTest(), sinks);
    if (!server)
        return false;
    server->useInThisProcess();
    return true;
}


// A tone played into the default sink lights its band and no other; the microphone's sound
// (the pipe source, fed nothing) is not what is recorded.
void PlaybackTest::toneLightsItsBand()
{
    QVERIFY(startServer(1));
    QSignalSpy lost(&rec->input, &WaveInput::lost);
    QVERIFY(rec->input.open());
    QVERIFY(server->waitRecording(WaitMs));
    const SinkPlayer player(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 20));
    QVERIFY(player.started());

    std::size_t at = 0;
    QVERIFY2(rec->waitForBlock(0, [](const auto& row) { return lights(row, LowBand); }, at),
             "the tone was not heard");
    // Once it is heard, the whole blocks that follow show it too (the tone plays on).
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= at + 5, WaitMs);
    for (std::size_t i = at; i < at + 5; ++i)
        QVERIFY2(lights(rec->levels(i), LowBand), qPrintable(rowText(rec->levels(i))));
    QCOMPARE(lost.count(), 0);
}

// The user picks another output while music plays there: the recording follows within a
// second. (The player into the old default is stopped first: PulseAudio moves the streams
// that play to the default along with it, which would mix both tones on the new one.)
void PlaybackTest::followsTheDefaultSink()
{
    QVERIFY(startServer(2));  // out2 is the default
    QVERIFY(rec->input.open());
    QVERIFY(server->waitRecording(WaitMs));
    const SinkPlayer other(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 30));
    auto played = std::make_unique<SinkPlayer>(server->environment(), SoundServer::sinkName(2), toneFor(HighTone, 30));
    std::size_t at = 0;
    QVERIFY(rec->waitForBlock(0, [](const auto& row) { return lights(row, HighBand); }, at));
    for (std::size_t i = 0; i < rec->blocks(); ++i)
        QVERIFY2(!lights(rec->levels(i), LowBand), "out's tone is heard before it is the default");
    played.reset();

    // Blocks recorded before the change may still be on their way: the first block of the new
    // sink's sound counts, and how long after the change it came.
    const std::size_t before = rec->blocks();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(server->pactl({QStringLiteral("set-default-sink"), SoundServer::sinkName(1)}));
    QVERIFY(rec->waitForBlock(before, [](const auto& row) { return lights(row, LowBand); }, at));
    const qint64 took = clock.elapsed();
    qInfo("the new default output was heard %lld ms after the change", took);
    if (tessaril::test::timingsMeaningful())
        QVERIFY2(took <= FollowMs, qPrintable(QStringLiteral("%1 ms").arg(took)));
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= at + 5, WaitMs);
    for (std::size_t i = at; i < at + 5; ++i)
        QVERIFY2(lights(rec->levels(i), LowBand), qPrintable(rowText(rec->levels(i))));
}

// The output is unplugged and plugged back: time goes on in silence meanwhile (the computer
// plays to no one), and once it is back its sound is heard again.
void PlaybackTest::sinkRemovedAndBack()
{
    QVERIFY(startServer(1));
    QSignalSpy lost(&rec->input, &WaveInput::lost);
    QVERIFY(rec->input.open());
    QVERIFY(server->waitRecording(WaitMs));
    std::size_t at = 0;
    {
        const SinkPlayer player(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 20));
        QVERIFY(rec->waitForBlock(0, [](const auto& row) { return lights(row, LowBand); }, at));
    }
    QVERIFY(server->removeSink(1));
    const std::size_t removed = rec->blocks();
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= removed + 10, WaitMs);  // silence, at the block rate
    for (std::size_t i = removed + 5; i < removed + 10; ++i)
        QVERIFY2(silent(rec->levels(i)), qPrintable(rowText(rec->levels(i))));

    QVERIFY(server->addSink(1));
    const SinkPlayer again(server->environment(), SoundServer::sinkName(1), toneFor(HighTone, 20));
    QVERIFY2(rec->waitForBlock(removed, [](const auto& row) { return lights(row, HighBand); }, at),
             "the output that came back is not heard");
    QCOMPARE(lost.count(), 0);
}

// Nothing plays for ten seconds, and the sink is suspended meanwhile: the logs still get a
// block of silence every 100 ms, and the recording is never taken as lost.
void PlaybackTest::idleOutputKeepsTime()
{
    constexpr std::size_t Blocks = 100;  // ten seconds
    QVERIFY(startServer(1));
    QSignalSpy lost(&rec->input, &WaveInput::lost);
    QSignalSpy started(&rec->input, &WaveInput::recordingStarted);
    QVERIFY(rec->input.open());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= 1, WaitMs);
    QElapsedTimer clock;
    clock.start();
    const std::size_t first = rec->blocks();

    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= first + Blocks / 3, WaitMs);
    QVERIFY(server->pactl({QStringLiteral("suspend-sink"), SoundServer::sinkName(1), QStringLiteral("1")}));
    // PulseAudio did suspend it: its monitor sends nothing now, and the silence is ours.
    // (pipewire-pulse keeps a sink whose monitor is recorded running: there the case shows
    // an idle output only.)
    if (SoundServer::kindToTest() == SoundServer::Kind::PulseAudio)
        QTRY_VERIFY_WITH_TIMEOUT(server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                                 .value_or(QString())
                                 .contains(QRegularExpression(QStringLiteral("^\\d+\\s+out\\s.*SUSPENDED"),
                                                              QRegularExpression::MultilineOption)),
                             WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= first + Blocks, 3 * WaitMs);
    const qint64 ms = clock.elapsed();
    qInfo("%zu blocks in %lld ms, the sink suspended after a third of them", Blocks, ms);
    // Ten a second: never blocks made up faster than time passes, and (where the threads run
    // at their own speed) no stall.
    QVERIFY2(ms >= 8000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    if (tessaril::test::timingsMeaningful())
        QVERIFY2(ms <= 13000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    for (std::size_t i = first; i < first + Blocks; ++i)
        QVERIFY2(silent(rec->levels(i)), qPrintable(rowText(rec->levels(i))));
    QCOMPARE(lost.count(), 0);
    QCOMPARE(started.count(), 1);
}

// The server dies while music plays and comes back: that is a loss, as for the input (a lost
// recording makes no silence: CaptureFeedTest), and once the server is back what it plays is
// heard again.
void PlaybackTest::serverRestarts()
{
    QVERIFY(startServer(1));
    QSignalSpy lost(&rec->input, &WaveInput::lost);
    QSignalSpy started(&rec->input, &WaveInput::recordingStarted);
    QVERIFY(rec->input.open());
    QVERIFY(server->waitRecording(WaitMs));
    std::size_t at = 0;
    {
        const SinkPlayer player(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 20));
        QVERIFY(rec->waitForBlock(0, [](const auto& row) { return lights(row, LowBand); }, at));
        QVERIFY(server->signal(QStringLiteral("KILL")));
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, WaitMs);
    }
    const std::size_t atLoss = rec->blocks();
    std::size_t atStart = 0;  // the blocks handed over when recording began again
    QObject::connect(&rec->input, &WaveInput::recordingStarted, &rec->input, [&] { atStart = rec->blocks(); });
    QVERIFY(server->restart());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, WaitMs);
    QCOMPARE(atStart, atLoss);  // a lost recording of what is played makes no silence
    const SinkPlayer again(server->environment(), SoundServer::sinkName(1), toneFor(HighTone, 20));
    if (!rec->waitForBlock(atLoss, [](const auto& row) { return lights(row, HighBand); }, at)) {
        // What the server says it records, and what came, tell a stream left unlinked from one
        // that records another place.
        const QString streams = server->pactl({QStringLiteral("list"), QStringLiteral("source-outputs")})
                                    .value_or(QStringLiteral("(no answer)"));
        QFAIL(qPrintable(QStringLiteral("what is played after the restart is not heard: %1 blocks since, the last %2; "
                                        "the server records:\n%3")
                             .arg(rec->blocks() - atLoss)
                             .arg(rec->blocks() > atLoss ? rowText(rec->levels(rec->blocks() - 1)) : QString())
                             .arg(streams)));
    }
}

// A backend that cannot record what is played says so once, and keeps asking on the backoff's
// growing waits, never in a fast loop; one that can is shown to record (the other cases).
void PlaybackTest::cannotRecordWhatIsPlayed()
{
    if (!qEnvironmentVariableIsSet("TESSARIL_TEST_NO_PLAYBACK"))
        QSKIP("this build records what is played");
    constexpr std::size_t Retries = 6;  // waits of 100 ms doubling to 1,000: 2.5 s
    QVERIFY(startServer(1));
    RetryLog retries;
    QSignalSpy troubles(&rec->input, &WaveInput::cannotRecord);
    QVERIFY(rec->input.open());
    QTRY_VERIFY_WITH_TIMEOUT(retries.retries().size() >= Retries, WaitMs);
    const QString backoff = retries.backsOff(Retries);
    QVERIFY2(backoff.isEmpty(), qPrintable(backoff));
    QCOMPARE(troubles.size(), 1);
    QCOMPARE(troubles.first().first().value<Trouble>(), Trouble::PlaybackUnsupported);
    QCOMPARE(rec->blocks(), std::size_t(0));
}

QTEST_GUILESS_MAIN(PlaybackTest)
#include "PlaybackTest.moc"
