// The sound input against a real PulseAudio server, fed exact sound through pipe sources.

#include "PipeFeeder.h"
#include "PulseCalls.h"
#include "Recorder.h"
#include "SoundBlocks.h"
#include "SoundServer.h"
#include "TestSignals.h"
#include "WaveInput.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace SoundBlocks;
using tessaril::WaveInput;

namespace {

std::vector<std::uint8_t> noise(std::uint64_t seed, std::size_t samples)
{
    return tessaril::test::NoiseSource(seed).block(samples);
}

} // namespace

class WaveInputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void constantSoundGivesItsLevels_data();
    void constantSoundGivesItsLevels();
    void blocksAreTheSoundFedInOrder_data();
    void blocksAreTheSoundFedInOrder();
    void recordsTheServersDefaultSource();
    void unfinishedBlockIsDroppedAtClose();
    void closeIsHarmlessWhenRepeated();
    void noBlockAfterClose();
    void closeFromInsideOnData();
    void noBlockWhileClosing();

private:
    std::unique_ptr<SoundServer> server;
};

void WaveInputTest::initTestCase()
{
    // A backend that records the first source it finds rather than the default (Qt
    // Multimedia's) gets a server of its own with one source.
    if (qEnvironmentVariableIsSet("TESSARIL_TEST_PRIVATE_SERVER")) {
        server = SoundServer::startPrivate(1);
        QVERIFY(server);
    } else {
        server = SoundServer::fixture();
        QVERIFY2(server, "no sound server: run through ctest, which starts one");
        QVERIFY2(server->sources() >= 2, "the fixture server needs two pipe sources");
    }
    server->useInThisProcess();
}

void WaveInputTest::init()
{
    QVERIFY(server->waitNotRecording());
    server->drainFifos();  // sound left over from the previous case
}

void WaveInputTest::constantSoundGivesItsLevels_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("row");
    QTest::newRow("full positive swing") << 255 << rowText(LoudRow);
    QTest::newRow("silence") << 128 << rowText(SilentRow);
}

void WaveInputTest::constantSoundGivesItsLevels()
{
    QFETCH(int, value);
    QFETCH(QString, row);
    constexpr int Blocks = 12;

    Recorder rec;
    QVERIFY(rec.input.open());
    QVERIFY(rec.input.isOpen());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), repeated(static_cast<std::uint8_t>(value), Blocks));

    QTRY_COMPARE_WITH_TIMEOUT(rec.blocks(), std::size_t(Blocks), WaitMs);
    QVERIFY(rec.senderRight);
    QVERIFY(rec.onLoopThread);
    for (std::size_t i = 0; i < rec.blocks(); ++i) {
        QCOMPARE(rec.sizes[i], BlockBytes);
        QCOMPARE(rowText(levelsOf(rec.block(i))), row);
    }
}

void WaveInputTest::blocksAreTheSoundFedInOrder_data()
{
    QTest::addColumn<std::vector<std::uint8_t>>("sound");
    constexpr std::size_t Samples = 25 * BlockBytes;
    QTest::newRow("noise") << noise(20261216, Samples);
    QTest::newRow("1 kHz tone") << tessaril::test::tone(1000, Samples, 100);
    QTest::newRow("tone whose period does not divide a block") << tessaril::test::tone(61.7, Samples, 127);
}

// The concatenated blocks are exactly the bytes fed: nothing lost, repeated or reordered,
// whatever chunks the server delivered them in.
void WaveInputTest::blocksAreTheSoundFedInOrder()
{
    QFETCH(std::vector<std::uint8_t>, sound);

    Recorder rec;
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), sound);

    const std::size_t blocks = sound.size() / BlockBytes;
    QTRY_COMPARE_WITH_TIMEOUT(rec.blocks(), blocks, WaitMs);
    QVERIFY(rec.bytes == sound);
}

// Qt takes the first source it finds; the input must take the one the server calls default.
void WaveInputTest::recordsTheServersDefaultSource()
{
    Recorder rec;
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder other(server->fifo(1), repeated(0, 4));  // not the default: must never be heard
    PipeFeeder chosen(server->defaultFifo(), repeated(255, 4));

    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= 4, WaitMs);
    for (std::size_t i = 0; i < rec.blocks(); ++i)
        QCOMPARE(rowText(levelsOf(rec.block(i))), rowText(LoudRow));
    rec.input.close();
    other.stop();
}

void WaveInputTest::unfinishedBlockIsDroppedAtClose()
{
    Recorder rec;
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    std::vector<std::uint8_t> first = noise(7, 2 * BlockBytes + 2000);
    const std::size_t takenBefore = PulseCalls::bytesTaken();
    {
        PipeFeeder feeder(server->defaultFifo(), first);
        QTRY_COMPARE_WITH_TIMEOUT(rec.blocks(), std::size_t(2), WaitMs);
        // The last 2000 bytes reach the unfinished block: dropping them is then the input's doing.
        QTRY_VERIFY_WITH_TIMEOUT(PulseCalls::bytesTaken() - takenBefore >= first.size(), WaitMs);
    }
    rec.input.close();
    QVERIFY(server->waitNotRecording());
    server->drainFifos();

    const std::vector<std::uint8_t> second = tessaril::test::tone(2000, BlockBytes);
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), second);
    QTRY_COMPARE_WITH_TIMEOUT(rec.blocks(), std::size_t(3), WaitMs);
    QVERIFY2(rec.block(2) == second, "the block after reopening must start with the new sound");
    QVERIFY(std::equal(first.begin(), first.begin() + 2 * BlockBytes, rec.bytes.begin()));
}

void WaveInputTest::closeIsHarmlessWhenRepeated()
{
    {
        WaveInput input;
        QSignalSpy lostSpy(&input, &WaveInput::lost);
        input.close();  // never opened
        input.close();
        QVERIFY(!input.isOpen());

        QVERIFY(input.open());
        QVERIFY(input.open());  // already recording: no second stream
        QVERIFY(server->waitRecording());
        QCOMPARE(server->recordStreams(), 1);
        input.close();
        input.close();
        QVERIFY(!input.isOpen());
        QVERIFY(server->waitNotRecording());
        QCOMPARE(lostSpy.count(), 0);

        QVERIFY(input.open());  // destroying an open input closes it
        QVERIFY(server->waitRecording());
    }
    QVERIFY(server->waitNotRecording());
}

void WaveInputTest::noBlockAfterClose()
{
    const std::size_t takenBefore = PulseCalls::bytesTaken();
    Recorder rec;
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), repeated(255, 1), true);
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= 3, WaitMs);

    // Closed while a whole block the input took waits to be handed over: it must stay there.
    QTRY_VERIFY_WITH_TIMEOUT(PulseCalls::bytesTaken() - takenBefore >= rec.bytes.size() + BlockBytes, WaitMs);
    rec.input.close();
    const std::size_t atClose = rec.blocks();
    QVERIFY(server->waitNotRecording());  // the event loop runs meanwhile
    QCOMPARE(rec.blocks(), atClose);
    QVERIFY(!rec.input.isOpen());
    QVERIFY(server->waitNotRecording());
}

// Whatever the sound system does while it stops (Qt Multimedia runs the event loop inside a
// source's destructor, where blocks already queued would be handed over), OnData is not called
// from inside close(): the owner may be taking itself apart.
void WaveInputTest::noBlockWhileClosing()
{
    Recorder rec;
    bool closing = false;
    bool calledWhileClosing = false;
    rec.afterBlock = [&] { calledWhileClosing = calledWhileClosing || closing; };
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), repeated(255, 1), true);  // flat out: blocks always wait
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= 20, WaitMs);
    closing = true;
    rec.input.close();
    closing = false;
    QVERIFY(!calledWhileClosing);
    QVERIFY(server->waitNotRecording());
}

void WaveInputTest::closeFromInsideOnData()
{
    Recorder rec;
    rec.afterBlock = [&rec] { rec.input.close(); };
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    {
        PipeFeeder feeder(server->defaultFifo(), repeated(255, 4));
        QTRY_COMPARE_WITH_TIMEOUT(rec.blocks(), std::size_t(1), WaitMs);
        QVERIFY(!rec.input.isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(feeder.finished(), WaitMs);  // the three blocks more are in the server
        QVERIFY(server->waitNotRecording());
        QCOMPARE(rec.blocks(), std::size_t(1));
    }
    QVERIFY(server->waitNotRecording());
    server->drainFifos();

    // The input is as good as new afterwards.
    rec.afterBlock = nullptr;
    QVERIFY(rec.input.open());
    QVERIFY(server->waitRecording());
    PipeFeeder feeder(server->defaultFifo(), repeated(128, 2));
    QTRY_COMPARE_WITH_TIMEOUT(rec.blocks(), std::size_t(3), WaitMs);
    QCOMPARE(rowText(levelsOf(rec.block(2))), rowText(SilentRow));
}

QTEST_GUILESS_MAIN(WaveInputTest)
#include "WaveInputTest.moc"
