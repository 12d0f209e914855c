// The sound input through a desktop's life: a sound server that starts late, crashes, hangs,
// restarts; sources that come, go and change; sound far faster than real time. Each case
// starts a server of its own (PulseAudio, or PipeWire when TESSARIL_TEST_SOUND_SERVER says
// so) and runs in a process of its own.

#include "LoopProbe.h"
#include "PipeFeeder.h"
#include "PulseCalls.h"
#include "Recorder.h"
#include "SoundBlocks.h"
#include "SoundServer.h"
#include "TestSignals.h"
#include "TimingBounds.h"
#include "WaveInput.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace SoundBlocks;
using tessaril::WaveInput;

namespace {

std::size_t connectAttempts()
{
    return PulseCalls::connectAttempts().size();
}

} // namespace

class WaveInputRecoveryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noServerIsWaitedFor();
    void absentServerIsAskedWithBackoff();
    void serverStartedLate();
    void streamRefusedOnce();
    void sourceAddedLate();
    void serverRestarts_data();
    void serverRestarts();
    void sourceUnpluggedAndBack_data();
    void sourceUnpluggedAndBack();
    void followsTheDefaultSource();
    void defaultChangesInABurst();
    void defaultChangedAroundOpen();
    void serverHangs();
    void floodKeepsTheLoopAnswering();
    void mixerSeesTheProgram();
    void mixerChoiceIsKept();

private:
    bool startServer(int sources);
    // Feeds `blocks` blocks of constant `value` into the default source and waits until
    // that many blocks of its levels have arrived after block `from`.
    void expectConstantBlocks(Recorder& rec, std::uint8_t value, int blocks, std::size_t from);
    // The sources each record stream of the server takes from, by name.
    QStringList streamSources() const;
    // Waits until the server's record streams take from exactly `expected`; what they took
    // from last is in `seen`.
    bool waitStreamsOn(const QStringList& expected, QStringList& seen) const;

    std::unique_ptr<SoundServer> server;
    bool pipeWire = false;
};

void WaveInputRecoveryTest::init()
{
    pipeWire = SoundServer::kindToTest() == SoundServer::Kind::PipeWire;
    PulseCalls::reset();
}

void WaveInputRecoveryTest::cleanup()
{
    server.reset();
}

bool WaveInputRecoveryTest::startServer(int sources)
{
    server = SoundServer::startPrivate(sources, SoundServer::kindToTest());
    if (!server)
        return false;
    server->useInThisProcess();
    return true;
}

void WaveInputRecoveryTest::expectConstantBlocks(Recorder& rec, std::uint8_t value, int blocks, std::size_t from)
{
    const auto row = levelsOf(repeated(value, 1));
    // PipeWire's pipe source sends silence between writes, and resamples: blocks that straddle
    // the start of the sound differ. PulseAudio's waits for the writer: every block is exact.
    PipeFeeder feeder(server->defaultFifo(), repeated(value, blocks), pipeWire);
    QTRY_VERIFY_WITH_TIMEOUT(rec.count(row, from) >= std::size_t(blocks), WaitMs);
    if (!pipeWire)
        QCOMPARE(rec.blocks() - from, std::size_t(blocks));
}

QStringList WaveInputRecoveryTest::streamSources() const
{
    QHash<QString, QString> names;  // index -> name
    const QString sources = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                                .value_or(QString());
    for (const QString& line : sources.split(u'\n', Qt::SkipEmptyParts))
        names.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1, 1));
    QStringList taken;
    const QString outputs = server->pactl({QStringLiteral("list"), QStringLiteral("short"),
                                           QStringLiteral("source-outputs")})
                                .value_or(QString());
    for (const QString& line : outputs.split(u'\n', Qt::SkipEmptyParts))
        taken.append(names.value(line.section(u'\t', 1, 1), QStringLiteral("?")));
    return taken;
}

bool WaveInputRecoveryTest::waitStreamsOn(const QStringList& expected, QStringList& seen) const
{
    const QDeadlineTimer deadline(WaitMs);
    while ((seen = streamSources()) != expected) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(50);
    }
    return true;
}

// PULSE_SERVER names a socket nobody listens on: open() succeeds at once, the input waits
// quietly, the event loop runs, and close() ends it at once.
void WaveInputRecoveryTest::noServerIsWaitedFor()
{
    QTemporaryDir nowhere(QStringLiteral("/tmp/tessaril-none-XXXXXX"));
    qputenv("PULSE_SERVER", ("unix:" + nowhere.path() + "/native").toLocal8Bit());
    qputenv("PULSE_COOKIE", (nowhere.path() + "/cookie").toLocal8Bit());

    Recorder rec;
    QSignalSpy lost(&rec.input, &WaveInput::lost);
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rec.input.open());
    const qint64 openMs = clock.elapsed();
    QVERIFY(rec.input.isOpen());
    QVERIFY(!rec.input.isRecording());

    LoopProbe probe;
    QTRY_VERIFY_WITH_TIMEOUT(connectAttempts() >= 4, WaitMs);
    QCOMPARE(rec.blocks(), std::size_t(0));
    QCOMPARE(lost.count(), 0);
    QCOMPARE(started.count(), 0);
    clock.restart();
    rec.input.close();
    qInfo("open() took %lld ms, close() %lld ms; worst event-loop gap %lld ms, work %lld ms", openMs,
          clock.elapsed(), probe.worstGapMs(), probe.worstWorkMs());
    QVERIFY(!rec.input.isOpen());
    QVERIFY(probe.answered());
}

// The program started before the sound server: it records as soon as the server is there.
void WaveInputRecoveryTest::serverStartedLate()
{
    QVERIFY(startServer(1));
    QVERIFY(server->signal(QStringLiteral("TERM")));

    Recorder rec;
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QVERIFY(rec.input.open());
    QTRY_VERIFY_WITH_TIMEOUT(connectAttempts() >= 3, WaitMs);
    QCOMPARE(started.count(), 0);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(server->restart());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WaitMs);
    qInfo("recording %lld ms after the server started", clock.elapsed());
    QVERIFY(rec.input.isRecording());
    expectConstantBlocks(rec, 255, 5, 0);
}

// The server is not there for a while: the input asks after 100 ms, then after waits that
// double up to one a second, one attempt at a time; once the server is there it records.
void WaveInputRecoveryTest::absentServerIsAskedWithBackoff()
{
    QVERIFY(startServer(1));
    QVERIFY(server->signal(QStringLiteral("TERM")));
    Recorder rec;
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QVERIFY(rec.input.open());
    constexpr int expectedMs[] = {100, 200, 400, 800, 1000, 1000, 1000};  // 4.5 s in all
    constexpr std::size_t attempts = std::size(expectedMs) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(connectAttempts() >= attempts, WaitMs);

    const auto times = PulseCalls::connectAttempts();
    QString seen;
    for (std::size_t i = 1; i < times.size(); ++i)
        seen += QStringLiteral(" %1").arg(std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count());
    qInfo("waits between attempts (ms):%s", qPrintable(seen));
    for (std::size_t i = 0; i < std::size(expectedMs); ++i) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(times[i + 1] - times[i]).count();
        // Never early; late only by what a busy machine adds, not by a second wait on top.
        QVERIFY2(waited >= expectedMs[i] - 5 && waited <= expectedMs[i] + 250, qPrintable(seen));
    }
    QCOMPARE(started.count(), 0);

    QVERIFY(server->restart());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WaitMs);
    expectConstantBlocks(rec, 255, 3, 0);
}

// libpulse refuses the first record stream at once: the input asks again by itself.
void WaveInputRecoveryTest::streamRefusedOnce()
{
    QVERIFY(startServer(1));
    PulseCalls::failStreamConnects(1);
    Recorder rec;
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QSignalSpy lost(&rec.input, &WaveInput::lost);
    QVERIFY(rec.input.open());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WaitMs);
    QCOMPARE(PulseCalls::streamConnects(), 2);
    QCOMPARE(lost.count(), 0);  // nothing was recorded yet, so nothing was lost
    expectConstantBlocks(rec, 255, 3, 0);
}

// A server without any source (no microphone yet): recording starts when one appears.
void WaveInputRecoveryTest::sourceAddedLate()
{
    QVERIFY(startServer(0));
    Recorder rec;
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QVERIFY(rec.input.open());
    QTRY_VERIFY_WITH_TIMEOUT(connectAttempts() >= 1, WaitMs);
    QCOMPARE(server->recordStreams(), 0);
    QCOMPARE(started.count(), 0);

    QVERIFY(server->addSource());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WaitMs);
    QVERIFY(server->waitRecording());
    expectConstantBlocks(rec, 255, 5, 0);
}

void WaveInputRecoveryTest::serverRestarts_data()
{
    QTest::addColumn<QString>("signal");
    QTest::newRow("crash (SIGKILL)") << QStringLiteral("KILL");
    QTest::newRow("restart (SIGTERM)") << QStringLiteral("TERM");
}

// The server goes away while recording and comes back: lost is told once, the blocks stop,
// and recording starts again by itself with blocks exactly as fed.
void WaveInputRecoveryTest::serverRestarts()
{
    QFETCH(QString, signal);
    QVERIFY(startServer(1));
    Recorder rec;
    QSignalSpy lost(&rec.input, &WaveInput::lost);
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording(WaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, WaitMs);
    {
        // Three blocks and half of a fourth: the half must not be glued to the new stream's sound.
        std::vector<std::uint8_t> sound = repeated(128, 3);
        sound.resize(sound.size() + BlockBytes / 2, 128);
        PipeFeeder feeder(server->defaultFifo(), sound);
        QTRY_COMPARE_WITH_TIMEOUT(rec.blocks(), std::size_t(3), WaitMs);
        // The half block reaches the input (PipeWire sends silence after it, so more may come).
        QTRY_VERIFY_WITH_TIMEOUT(PulseCalls::bytesTaken() >= sound.size(), WaitMs);
    }

    QVERIFY(server->signal(signal));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, WaitMs);
    QVERIFY(!rec.input.isRecording());
    QVERIFY(rec.input.isOpen());
    const std::size_t atLoss = rec.blocks();
    std::size_t atStart = 0;  // the blocks handed over when recording began again
    QObject::connect(&rec.input, &WaveInput::recordingStarted, &rec.input, [&] { atStart = rec.blocks(); });

    QElapsedTimer clock;
    clock.start();
    QVERIFY(server->restart());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, WaitMs);
    qInfo("recording again %lld ms after the server restarted", clock.elapsed());
    QCOMPARE(atStart, atLoss);  // no block came while nothing was recorded
    QVERIFY(server->waitRecording(WaitMs));
    QCOMPARE(lost.count(), 1);
    expectConstantBlocks(rec, 255, 5, atLoss);
}

void WaveInputRecoveryTest::sourceUnpluggedAndBack_data()
{
    QTest::addColumn<bool>("told");
    QTest::newRow("the server tells") << true;
    // pipewire-pulse, setting up a device, has been seen to send no event once it can be
    // recorded: asking again on the backoff finds it.
    QTest::newRow("the server says nothing") << false;
}

// A USB microphone pulled out and plugged back in.
void WaveInputRecoveryTest::sourceUnpluggedAndBack()
{
    QFETCH(bool, told);
    QVERIFY(startServer(1));
    Recorder rec;
    QSignalSpy lost(&rec.input, &WaveInput::lost);
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording(WaitMs));
    expectConstantBlocks(rec, 128, 3, 0);

    QVERIFY(server->pactl({QStringLiteral("unload-module"), QStringLiteral("module-pipe-source")}));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, WaitMs);
    const std::size_t atLoss = rec.blocks();
    QVERIFY(server->waitNotRecording(WaitMs));

    PulseCalls::holdEvents(!told);
    QVERIFY(server->addSource(1));
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, WaitMs);
    QVERIFY(server->waitRecording(WaitMs));
    expectConstantBlocks(rec, 255, 5, atLoss);
}

// The user makes another source the default while the program records: it follows.
void WaveInputRecoveryTest::followsTheDefaultSource()
{
    QVERIFY(startServer(2));
    Recorder rec;
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording(WaitMs));
    // Source 1 is not the default: its sound must not be heard until it becomes the default.
    PipeFeeder first(server->fifo(1), repeated(255, 1), true);
    PipeFeeder second(server->fifo(2), repeated(128, 1), true);
    QTRY_VERIFY_WITH_TIMEOUT(rec.count(SilentRow) >= 3, WaitMs);
    QCOMPARE(rec.count(LoudRow), std::size_t(0));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(server->pactl({QStringLiteral("set-default-source"), QStringLiteral("fifo_src")}));
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() > 0 && rec.levels(rec.blocks() - 1) == LoudRow, WaitMs);
    qInfo("the new default's sound arrived %lld ms after the change", clock.elapsed());
    const std::size_t switched = rec.blocks();
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= switched + 5, WaitMs);
    QCOMPARE(rec.count(LoudRow, switched), rec.blocks() - switched);
    QCOMPARE(server->recordStreams(), 1);
}

// A mixer scrolled through the inputs: three bursts of fifty changes of the default, the first
// while the input opens. After each, one stream is left, on the last default, whose sound comes
// within a second; recordingStarted is told once, for the whole recording.
void WaveInputRecoveryTest::defaultChangesInABurst()
{
    QVERIFY(startServer(2));
    PipeFeeder first(server->fifo(1), repeated(255, 1), true);
    PipeFeeder second(server->fifo(2), repeated(128, 1), true);
    Recorder rec;
    QSignalSpy started(&rec.input, &WaveInput::recordingStarted);
    QSignalSpy lost(&rec.input, &WaveInput::lost);
    for (int round = 0; round < 3; ++round) {
        QProcess burst;
        burst.setProcessEnvironment(server->environment());
        burst.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("for i in $(seq 25); do pactl set-default-source fifo_src2; "
                                                          "pactl set-default-source fifo_src; done")});
        QVERIFY(burst.waitForStarted());
        if (round == 0)
            QVERIFY(rec.input.open());
        QTRY_VERIFY_WITH_TIMEOUT(burst.state() == QProcess::NotRunning, WaitMs);
        QCOMPARE(burst.exitCode(), 0);
        QElapsedTimer clock;
        clock.start();
        const std::size_t atEnd = rec.blocks();
        QTRY_VERIFY_WITH_TIMEOUT(rec.count(LoudRow, atEnd) >= 1, WaitMs);
        const qint64 soundMs = clock.elapsed();
        qInfo("burst %d: the last default's sound came %lld ms after it", round + 1, soundMs);
        if (tessaril::test::timingsMeaningful(tessaril::test::SlowedBy::EitherSanitizer))
            QVERIFY2(soundMs < 1000, qPrintable(QStringLiteral("%1 ms").arg(soundMs)));
        QStringList seen;
        QVERIFY2(waitStreamsOn({QStringLiteral("fifo_src")}, seen),
                 qPrintable(QStringLiteral("burst %1: streams on %2").arg(round + 1).arg(seen.join(u' '))));
        // Sound recorded before the last change may still be on its way (a busy machine lets
        // it pile up): the new default's sound follows it, block after block.
        QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= 5 && rec.count(LoudRow, rec.blocks() - 5) == 5, WaitMs);
    }
    QCOMPARE(started.count(), 1);
    QCOMPARE(lost.count(), 0);

    rec.input.close();
    QVERIFY(server->waitNotRecording(WaitMs));
}

// The default changes once, at a moment between 40 ms before and 40 ms after open(), fifty
// times over: each time exactly one stream is left, on the new default.
void WaveInputRecoveryTest::defaultChangedAroundOpen()
{
    QVERIFY(startServer(2));
    QRandomGenerator random(1617);
    for (int round = 0; round < 50; ++round) {
        const QString from = round % 2 ? QStringLiteral("fifo_src") : QStringLiteral("fifo_src2");
        const QString to = round % 2 ? QStringLiteral("fifo_src2") : QStringLiteral("fifo_src");
        QVERIFY(server->pactl({QStringLiteral("set-default-source"), from}));
        const int offsetMs = random.bounded(-40, 41);
        QProcess change;
        change.setProcessEnvironment(server->environment());
        QElapsedTimer clock;
        const auto changeNow = [&] { change.start(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), to}); };
        Recorder rec;
        if (offsetMs < 0) {
            changeNow();
            QTest::qWait(-offsetMs);  // the moment of the change is what is varied
            QVERIFY(rec.input.open());
        } else {
            QVERIFY(rec.input.open());
            QTest::qWait(offsetMs);
            changeNow();
        }
        QTRY_VERIFY_WITH_TIMEOUT(change.state() == QProcess::NotRunning, WaitMs);
        QCOMPARE(change.exitCode(), 0);
        QStringList seen;
        QVERIFY2(waitStreamsOn({to}, seen), qPrintable(QStringLiteral("round %1, change %2 ms after open(): streams on %3")
                                                           .arg(round)
                                                           .arg(offsetMs)
                                                           .arg(seen.join(u' '))));
        rec.input.close();
        QVERIFY(server->waitNotRecording(WaitMs));
    }
}

// The server stops answering (SIGSTOP) for 6 s: the event loop never waits on it, and
// recording goes on when the server does.
void WaveInputRecoveryTest::serverHangs()
{
    QVERIFY(startServer(1));
    Recorder rec;
    QSignalSpy lost(&rec.input, &WaveInput::lost);
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording(WaitMs));
    expectConstantBlocks(rec, 128, 3, 0);

    QVERIFY(server->signal(QStringLiteral("STOP")));
    LoopProbe probe;
    {
        // Sound waiting in the source, and a second input opened and closed meanwhile:
        // nothing of it may wait on the stopped server.
        PipeFeeder feeder(server->defaultFifo(), repeated(255, 2));
        QTest::qWait(3000);
        Recorder other;
        other.input.open();
        QTest::qWait(3000);
        other.input.close();
    }
    const qint64 worst = probe.worstGapMs();
    const bool answered = probe.answered();
    QVERIFY(server->signal(QStringLiteral("CONT")));
    qInfo("during a 6 s hang of the server: worst event-loop gap %lld ms, work %lld ms", worst, probe.worstWorkMs());
    QVERIFY2(answered, qPrintable(QStringLiteral("the event loop waited %1 ms").arg(worst)));

    // The sound that waited in the source comes first, then new sound, all of it exact.
    const std::size_t before = rec.blocks();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(LoudRow, before), std::size_t(2), WaitMs);
    expectConstantBlocks(rec, 255, 3, before + 2);
    QCOMPARE(lost.count(), 0);
}

// Sound far faster than real time (a pipe source fed flat out): the blocks come, and the
// event loop still answers between them.
void WaveInputRecoveryTest::floodKeepsTheLoopAnswering()
{
    constexpr int Blocks = 400;  // 40 s of sound
    QVERIFY(startServer(1));
    Recorder rec;
    rec.afterBlock = [&rec] { (void)rec.levels(rec.blocks() - 1); };  // the window's work per block
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording(WaitMs));

    LoopProbe probe;
    QElapsedTimer clock;
    clock.start();
    PipeFeeder feeder(server->defaultFifo(), tessaril::test::NoiseSource(11).block(Blocks * BlockBytes));
    QTRY_VERIFY_WITH_TIMEOUT(feeder.finished(), WaitMs * 3);
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= std::size_t(Blocks) * 9 / 10, WaitMs);
    qInfo("%zu of %d blocks in %lld ms; worst event-loop gap %lld ms, work %lld ms", rec.blocks(), Blocks,
          clock.elapsed(), probe.worstGapMs(), probe.worstWorkMs());
    if (tessaril::test::timingsMeaningful())
        QVERIFY(probe.answered());
    for (int size : rec.sizes)
        QCOMPARE(size, BlockBytes);
}

// Mixers list the recording under the program's name and icon; a source chosen for it is
// remembered under its application id, not under a process id.
void WaveInputRecoveryTest::mixerSeesTheProgram()
{
    QVERIFY(startServer(1));
    Recorder rec;
    rec.input.client.version = "9.8.7";
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording(WaitMs));

    const QString outputs = server->pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}).value_or(QString());
    for (const char* property : {"application.name = \"Tessaril\"", "application.id = \"io.github.tessaril.Tessaril\"",
                                 "application.icon_name = \"io.github.tessaril.Tessaril\"",
                                 "application.version = \"9.8.7\"", "media.name = \"Band levels\""})
        QVERIFY2(outputs.contains(QLatin1String(property)), qPrintable(property + (" not in\n" + outputs)));
    QVERIFY(!outputs.contains(QStringLiteral("QtPulseAudio")));
}

// The user moves the recording to another source in a mixer: it stays there while the
// default does not change, and the next start records from it again (the server remembers
// the choice under the application id).
void WaveInputRecoveryTest::mixerChoiceIsKept()
{
    QVERIFY(startServer(2));
    QVERIFY(server->pactl({QStringLiteral("load-module"), QStringLiteral("module-stream-restore")}));
    const auto streamSource = [this] {
        // "index<TAB>source index<TAB>..." of the one record stream
        const QStringList fields = server->pactl({QStringLiteral("list"), QStringLiteral("short"),
                                                  QStringLiteral("source-outputs")})
                                       .value_or(QString())
                                       .split(u'\t');
        return fields.size() > 1 ? fields[1] : QString();
    };
    const QString first = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")})
                              .value_or(QString())
                              .section(u'\t', 0, 0);  // fifo_src, not the default

    {
        Recorder rec;
        QVERIFY(rec.input.open());
        QVERIFY(server->waitRecording(WaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(!streamSource().isEmpty() && streamSource() != first, WaitMs);
        const QString stream = server->pactl({QStringLiteral("list"), QStringLiteral("short"),
                                              QStringLiteral("source-outputs")})
                                   ->section(u'\t', 0, 0);
        QVERIFY(server->pactl({QStringLiteral("move-source-output"), stream, QStringLiteral("fifo_src")}));
        QTRY_COMPARE_WITH_TIMEOUT(streamSource(), first, WaitMs);
        PipeFeeder feeder(server->fifo(1), repeated(255, 3));
        QTRY_VERIFY_WITH_TIMEOUT(rec.count(LoudRow) >= 3, WaitMs);
        QCOMPARE(streamSource(), first);  // not pulled back to the default
    }
    QVERIFY(server->waitNotRecording(WaitMs));

    Recorder again;
    QVERIFY(again.input.open());
    QVERIFY(server->waitRecording(WaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(streamSource(), first, WaitMs);
    PipeFeeder feeder(server->fifo(1), repeated(255, 3));
    QTRY_VERIFY_WITH_TIMEOUT(again.count(LoudRow) >= 3, WaitMs);
}

QTEST_GUILESS_MAIN(WaveInputRecoveryTest)
#include "WaveInputRecoveryTest.moc"
