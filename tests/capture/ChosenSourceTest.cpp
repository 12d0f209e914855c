// Recording what the user picked by name: one input, one output, one program, and what is
// listed to pick from. Each case starts a server of its own (PulseAudio, or PipeWire when
// TESSARIL_TEST_SOUND_SERVER says so) with two pipe sources fed different tones, null sinks,
// and players (paplay under program names of their own) playing different tones into them.

#include "PipeFeeder.h"
#include "Recorder.h"
#include "SinkPlayer.h"
#include "SoundBlocks.h"
#include "SoundServer.h"
#include "SourceCatalog.h"
#include "TestSignals.h"
#include "TroubleMetaType.h"
#include "WaveInput.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace SoundBlocks;
using namespace tessaril::test;
using tessaril::SoundSource;
using tessaril::SourceKind;
using tessaril::Trouble;
using tessaril::WaveInput;

namespace {

std::vector<std::uint8_t> toneBlock(double frequency)
{
    return tessaril::test::tone(frequency, BlockBytes, 60);
}

const QString PlayerOne = QStringLiteral("PlayerOne");
const QString PlayerTwo = QStringLiteral("PlayerTwo");

using Row = std::array<int, tessaril::BandCount>;

}  // namespace

class ChosenSourceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listsWhatCanBeRecorded();
    void inputByName();
    void outputByName();
    void chosenInputUnpluggedAndBack();
    void programAloneAndItsNewStream();
    void programEndsAndNeverPlayed();
    void noticeHoldsWhileSilenceIsAdded();
    void cannotRecordAProgram();

private:
    bool startServer(int sources, int sinks);
    std::unique_ptr<Recorder> recorder(const SoundSource& source) const;
    // The recording hears its band's tone, and never the other band's.
    static void expectAlone(const Recorder& rec, int band, int otherBand);
    static bool waitListed(tessaril::SourceCatalog& catalog,
                           const std::function<bool(const tessaril::SourceListing&)>& holds);

    std::unique_ptr<SoundServer> server;
};

void ChosenSourceTest::init() {}

void ChosenSourceTest::cleanup()
{
    server.reset();
}

bool ChosenSourceTest::startServer(int sources, int sinks)
{
    server = SoundServer::startPrivate(sources, SoundServer::kindToTest(), sinks);
    if (!server)
        return false;
    server->useInThisProcess();
    return true;
}

std::unique_ptr<Recorder> ChosenSourceTest::recorder(const SoundSource& source) const
{
    auto rec = std::make_unique<Recorder>();
    rec->input.source = source;
    rec->input.client.streamName = tessaril::streamName(source);
    return rec;
}


bool ChosenSourceTest::waitListed(tessaril::SourceCatalog& catalog,
                                  const std::function<bool(const tessaril::SourceListing&)>& holds)
{
    return QTest::qWaitFor([&] { return catalog.hasAnswered() && holds(catalog.listing()); }, WaitMs);
}

namespace {

bool listed(const tessaril::SourceListing& listing, SourceKind kind, const QString& name, const QString& shown = {})
{
    return std::any_of(listing.sources.begin(), listing.sources.end(), [&](const SoundSource& s) {
        return s.kind == kind && s.name == name.toStdString() && (shown.isEmpty() || s.shown == shown.toStdString());
    });
}

QString listingText(const tessaril::SourceListing& listing)
{
    QStringList lines;
    for (const SoundSource& s : listing.sources)
        lines << QStringLiteral("%1 %2 (%3)").arg(QString::fromUtf8(tessaril::namesOf(s.kind).word.data()),
                                                   QString::fromStdString(s.name), QString::fromStdString(s.shown));
    return lines.join(QStringLiteral("; "));
}

}  // namespace

// Inputs (not the outputs' monitors), outputs and playing programs, each by the name people see
// and a name that stays; kept current as a program ends and a device goes.
void ChosenSourceTest::listsWhatCanBeRecorded()
{
    QVERIFY(startServer(2, 2));
    tessaril::SourceCatalog catalog;
    QVERIFY(catalog.start({"Tessaril", "io.github.tessaril.Tessaril", "", ""}));
    auto one = std::make_unique<SinkPlayer>(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 30),
                                            PlayerOne);
    const SinkPlayer two(server->environment(), SoundServer::sinkName(2), toneFor(HighTone, 30), PlayerTwo);
    const auto everything = [](const tessaril::SourceListing& l) {
        return l.reachable && listed(l, SourceKind::Input, "fifo_src", "Pipe-input-1")
               && listed(l, SourceKind::Input, "fifo_src2", "Pipe-input-2")
               && listed(l, SourceKind::Playback, "out", "Null-output-1")
               && listed(l, SourceKind::Playback, "out2", "Null-output-2")
               && listed(l, SourceKind::Program, PlayerOne, PlayerOne)
               && listed(l, SourceKind::Program, PlayerTwo, PlayerTwo);
    };
    QVERIFY2(waitListed(catalog, everything), qPrintable(listingText(catalog.listing())));
    const tessaril::SourceListing& now = catalog.listing();
    QVERIFY2(!listed(now, SourceKind::Input, "out.monitor") && !listed(now, SourceKind::Input, "out2.monitor"),
             qPrintable(listingText(now)));
    QCOMPARE(std::count_if(now.sources.begin(), now.sources.end(),
                           [](const SoundSource& s) { return s.kind == SourceKind::Program; }),
             2);
    // In groups: the inputs, then the outputs, then the programs.
    QVERIFY(std::is_sorted(now.sources.begin(), now.sources.end(),
                           [](const SoundSource& a, const SoundSource& b) { return a.kind < b.kind; }));

    one.reset();
    QVERIFY2(waitListed(catalog, [](const auto& l) { return !listed(l, SourceKind::Program, PlayerOne); }),
             qPrintable(listingText(catalog.listing())));
    QVERIFY(listed(catalog.listing(), SourceKind::Program, PlayerTwo));
    QVERIFY(server->removeSource(1));
    QVERIFY2(waitListed(catalog, [](const auto& l) { return !listed(l, SourceKind::Input, "fifo_src"); }),
             qPrintable(listingText(catalog.listing())));
    QVERIFY(listed(catalog.listing(), SourceKind::Input, "fifo_src2"));
}

// Each input picked by name records its own tone and never the other's, though both are fed:
// the one that is not the default, and the default picked by name.
void ChosenSourceTest::inputByName()
{
    QVERIFY(startServer(2, 0));
    const auto low = recorder(SoundSource(SourceKind::Input, "fifo_src"));
    const auto high = recorder(SoundSource(SourceKind::Input, "fifo_src2"));
    QVERIFY(low->input.open());
    QVERIFY(high->input.open());
    QTRY_COMPARE_WITH_TIMEOUT(server->recordStreams(), 2, WaitMs);
    const PipeFeeder lowFeeder(server->fifo(1), toneBlock(LowTone), true);
    const PipeFeeder highFeeder(server->fifo(2), toneBlock(HighTone), true);
    expectAlone(*low, LowBand, HighBand);
    expectAlone(*high, HighBand, LowBand);
}

// Each output picked by name records what is played into it, and never what the other plays.
void ChosenSourceTest::outputByName()
{
    QVERIFY(startServer(1, 2));
    const auto low = recorder(SoundSource(SourceKind::Playback, "out"));
    const auto high = recorder(SoundSource(SourceKind::Playback, "out2"));
    QVERIFY(low->input.open());
    QVERIFY(high->input.open());
    QTRY_COMPARE_WITH_TIMEOUT(server->recordStreams(), 2, WaitMs);
    const SinkPlayer lowPlayer(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 30));
    const SinkPlayer highPlayer(server->environment(), SoundServer::sinkName(2), toneFor(HighTone, 30));
    expectAlone(*low, LowBand, HighBand);
    expectAlone(*high, HighBand, LowBand);
}

void ChosenSourceTest::expectAlone(const Recorder& rec, int band, int otherBand)
{
    std::size_t at = 0;
    QVERIFY2(rec.waitForBlock(0, [&](const Row& row) { return lights(row, band); }, at), "its tone was not heard");
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= at + 10, WaitMs);
    for (std::size_t i = 0; i < rec.blocks(); ++i)
        QVERIFY2(!holdsTone(rec.levels(i), otherBand), qPrintable(rowText(rec.levels(i))));
}

// The picked input is unplugged: the recording says it is not there and takes nothing from the
// other input, which goes on being heard by whoever records the default; plugged back, it is
// recorded again by itself.
void ChosenSourceTest::chosenInputUnpluggedAndBack()
{
    QVERIFY(startServer(2, 0));
    const auto rec = recorder(SoundSource(SourceKind::Input, "fifo_src", "Pipe-input-1"));
    QSignalSpy troubles(&rec->input, &WaveInput::cannotRecord);
    QVERIFY(rec->input.open());
    QVERIFY(server->waitRecording(WaitMs));
    std::size_t at = 0;
    {
        const PipeFeeder low(server->fifo(1), toneBlock(LowTone), true);
        QVERIFY(rec->waitForBlock(0, [](const Row& row) { return lights(row, LowBand); }, at));
    }
    QVERIFY(server->removeSource(1));
    QTRY_VERIFY_WITH_TIMEOUT(!troubles.isEmpty() && troubles.last().first().value<Trouble>() == Trouble::NoDevice,
                             WaitMs);
    const std::size_t atUnplug = rec->blocks();

    // The other input, the default, is fed and heard meanwhile: by another recording only.
    const auto other = recorder(SoundSource(SourceKind::Input));
    QVERIFY(other->input.open());
    {
        const PipeFeeder high(server->fifo(2), toneBlock(HighTone), true);
        QVERIFY2(other->waitForBlock(0, [](const Row& row) { return lights(row, HighBand); }, at),
                 "the other input was not heard at all");
        QTRY_VERIFY_WITH_TIMEOUT(other->blocks() >= at + 20, WaitMs);
    }
    for (std::size_t i = atUnplug; i < rec->blocks(); ++i)
        QVERIFY2(rec->levels(i)[HighBand - 1] < 6, "the other input was recorded in the picked one's place");

    QElapsedTimer clock;
    clock.start();
    QVERIFY(server->addSource(1, false));
    const PipeFeeder again(server->fifo(1), toneBlock(MidTone), true);
    QVERIFY2(rec->waitForBlock(atUnplug, [](const Row& row) { return lights(row, MidBand); }, at),
             "the input plugged back was not heard");
    qInfo("the input plugged back was heard %lld ms after it was loaded", clock.elapsed());
    QTRY_COMPARE_WITH_TIMEOUT(troubles.last().first().value<Trouble>(), Trouble::None, WaitMs);
}

// Two programs play into one output: the one picked is heard alone; when it plays on in a new
// stream (a new track), the recording follows it there.
void ChosenSourceTest::programAloneAndItsNewStream()
{
    QVERIFY(startServer(1, 1));
    const auto rec = recorder(SoundSource(SourceKind::Program, PlayerTwo.toStdString(), PlayerTwo.toStdString()));
    const auto whole = recorder(SoundSource(SourceKind::Playback));
    QVERIFY(rec->input.open());
    QVERIFY(whole->input.open());
    const SinkPlayer one(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 60), PlayerOne);
    auto two = std::make_unique<SinkPlayer>(server->environment(), SoundServer::sinkName(1), toneFor(HighTone, 60),
                                            PlayerTwo);
    std::size_t at = 0;
    QVERIFY2(rec->waitForBlock(0, [](const Row& row) { return lights(row, HighBand); }, at), "PlayerTwo was not heard");
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= at + 10, WaitMs);
    // PlayerOne plays all along: the whole output has its tone.
    QVERIFY(whole->waitForBlock(0, [](const Row& row) { return row[LowBand - 1] >= 12 && row[HighBand - 1] >= 12; }, at));
    for (std::size_t i = 0; i < rec->blocks(); ++i)
        QVERIFY2(!holdsTone(rec->levels(i), LowBand), qPrintable(rowText(rec->levels(i))));

    two.reset();
    const std::size_t before = rec->blocks();
    QElapsedTimer clock;
    clock.start();
    const SinkPlayer next(server->environment(), SoundServer::sinkName(1), toneFor(MidTone, 60), PlayerTwo);
    QVERIFY2(rec->waitForBlock(before, [](const Row& row) { return lights(row, MidBand); }, at),
             "PlayerTwo's new stream was not followed");
    qInfo("PlayerTwo's new stream was heard %lld ms after the player started", clock.elapsed());
    for (std::size_t i = before; i < rec->blocks(); ++i)
        QVERIFY2(!holdsTone(rec->levels(i), LowBand), qPrintable(rowText(rec->levels(i))));
}

// A program that stops playing, or never played: the recording says it is not playing and goes
// on in silence, ten blocks a second, never lost; it is heard once it plays.
void ChosenSourceTest::programEndsAndNeverPlayed()
{
    QVERIFY(startServer(1, 1));
    const auto rec = recorder(SoundSource(SourceKind::Program, PlayerOne.toStdString()));
    QSignalSpy troubles(&rec->input, &WaveInput::cannotRecord);
    QSignalSpy lost(&rec->input, &WaveInput::lost);
    QVERIFY(rec->input.open());
    QTRY_VERIFY_WITH_TIMEOUT(!troubles.isEmpty(), WaitMs);
    QCOMPARE(troubles.first().first().value<Trouble>(), Trouble::NoDevice);
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= 10, WaitMs);
    for (std::size_t i = 0; i < 10; ++i)
        QVERIFY2(silent(rec->levels(i)), qPrintable(rowText(rec->levels(i))));

    std::size_t at = 0;
    {
        const SinkPlayer one(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 60), PlayerOne);
        QVERIFY2(rec->waitForBlock(0, [](const Row& row) { return lights(row, LowBand); }, at),
                 "the program was not heard once it played");
        QTRY_COMPARE_WITH_TIMEOUT(troubles.last().first().value<Trouble>(), Trouble::None, WaitMs);
    }
    const int toldBefore = static_cast<int>(troubles.count());
    QTRY_VERIFY_WITH_TIMEOUT(troubles.count() > toldBefore, WaitMs);
    QCOMPARE(troubles.last().first().value<Trouble>(), Trouble::NoDevice);
    const std::size_t ended = rec->blocks();
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= ended + 15, WaitMs);
    for (std::size_t i = ended + 5; i < ended + 15; ++i)
        QVERIFY2(silent(rec->levels(i)), qPrintable(rowText(rec->levels(i))));
    QCOMPARE(lost.count(), 0);
}

// The only output is removed while what is played is recorded: the reason is told once and
// stays told while silence is added at the block rate; only sound heard again ends it.
void ChosenSourceTest::noticeHoldsWhileSilenceIsAdded()
{
    QVERIFY(startServer(1, 1));
    const auto rec = recorder(SoundSource(SourceKind::Playback));
    QSignalSpy troubles(&rec->input, &WaveInput::cannotRecord);
    QVERIFY(rec->input.open());
    QVERIFY(server->waitRecording(WaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= 3, WaitMs);
    QVERIFY(server->removeSink(1));
    QTRY_VERIFY_WITH_TIMEOUT(!troubles.isEmpty(), WaitMs);
    const std::size_t removed = rec->blocks();
    QTRY_VERIFY_WITH_TIMEOUT(rec->blocks() >= removed + 20, WaitMs);
    for (const QList<QVariant>& told : troubles)
        QCOMPARE(told.first().value<Trouble>(), Trouble::NoDevice);

    QVERIFY(server->addSink(1));
    const SinkPlayer player(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 30));
    std::size_t at = 0;
    QVERIFY(rec->waitForBlock(removed, [](const Row& row) { return lights(row, LowBand); }, at));
    QTRY_COMPARE_WITH_TIMEOUT(troubles.last().first().value<Trouble>(), Trouble::None, WaitMs);
}

// A backend that cannot record one program's sound says so in those words, and records
// nothing in its place; one that can is shown to record (the cases above).
void ChosenSourceTest::cannotRecordAProgram()
{
    if (!qEnvironmentVariableIsSet("TESSARIL_TEST_NO_PLAYBACK"))
        QSKIP("this build records one program's sound");
    QVERIFY(startServer(1, 1));
    const auto rec = recorder(SoundSource(SourceKind::Program, PlayerOne.toStdString()));
    QSignalSpy troubles(&rec->input, &WaveInput::cannotRecord);
    QVERIFY(rec->input.open());
    const SinkPlayer one(server->environment(), SoundServer::sinkName(1), toneFor(LowTone, 30), PlayerOne);
    QTRY_VERIFY_WITH_TIMEOUT(!troubles.isEmpty(), WaitMs);
    QCOMPARE(troubles.first().first().value<Trouble>(), Trouble::PlaybackUnsupported);
    QCOMPARE(rec->blocks(), std::size_t(0));
}

QTEST_GUILESS_MAIN(ChosenSourceTest)
#include "ChosenSourceTest.moc"
