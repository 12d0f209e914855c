// The window while nobody can see it (hidden, or minimised): blocks keep arriving, nothing is
// drawn or asked to be; seen again, it shows what a window that was never out of sight shows.

#include "BandLog.h"
#include "LevelMeter.h"
#include "MeterMotion.h"
#include "TestSignals.h"
#include "Unit1.h"
#include "WhileHidden.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>

#include "PaintCounter.h"
#include "ScreenShows.h"

using Block = std::vector<std::uint8_t>;

namespace {

enum class Way { Hidden, Minimised };

// How the window goes out of sight and comes back: hidden and shown again (its platform
// window unmapped), or minimised and restored.
void leaveSight(TForm1& form, Way way)
{
    if (way == Way::Hidden)
        form.hide();
    else
        form.showMinimized();
}

void comeBack(TForm1& form, Way way)
{
    if (way == Way::Hidden)
        form.show();
    else
        form.showNormal();
}

WhileHidden& whileHidden(TForm1& form)
{
    return *form.findChild<WhileHidden*>();
}

MeterMotion& meterMotion(TForm1& form)
{
    return *form.findChild<MeterMotion*>();
}

bool shown(TForm1& form)
{
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}

const Block& block(int number)
{
    return tessaril::test::varyingBlock(static_cast<std::size_t>(number));
}

void feed(TForm1& form, int number)
{
    const Block& sound = block(number);
    form.WaveDataINN(&form.WaveIn, sound.data(), static_cast<int>(sound.size()));
}

QList<int> meters(const TForm1& form)
{
    QList<int> values;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        values << form.ProgressBar(k)->value();
    return values;
}

// The ticks of a window whose timers are stopped, run by hand as timers started at 0 ms
// would have given them from `from` (excluded) to `to` ms.
void tickThrough(TForm1& form, qint64 from, qint64 to)
{
    for (qint64 ms = from + 1; ms <= to; ++ms) {
        if (ms % TForm1::FallIntervalMs == 0)
            form.Timer1Timer(&form.Timer1);
        if (ms % TForm1::RiseIntervalMs == 0)
            form.Timer2Timer(&form.Timer2);
    }
}

// Counts the window's update requests: every frame asks for one, and so does Qt for changes.
class UpdateRequests : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        return false;
    }
};

// What the window draws: paints of its meters and of its logs' text, frames asked for.
struct DisplayWork {
    PaintCounter meters;
    PaintCounter logs;
    UpdateRequests updates;

    explicit DisplayWork(TForm1& form)
    {
        form.installEventFilter(&updates);
        for (int k = 1; k <= tessaril::BandCount; ++k) {
            form.ProgressBar(k)->installEventFilter(&meters);
            form.Memo(k)->viewport()->installEventFilter(&logs);
        }
    }
    bool any() const { return meters.paints > 0 || logs.paints > 0 || updates.count > 0; }
    void reset() { meters.paints = logs.paints = updates.count = 0; }
};

}  // namespace

Q_DECLARE_METATYPE(Way)

class HiddenWindowTest : public QObject {
    Q_OBJECT

private slots:
    void nothingIsDrawnOutOfSight_data();
    void nothingIsDrawnOutOfSight();
    void seenAgainItShowsWhatItWouldHaveShown_data();
    void seenAgainItShowsWhatItWouldHaveShown();
};

void HiddenWindowTest::nothingIsDrawnOutOfSight_data()
{
    QTest::addColumn<Way>("way");
    QTest::newRow("hidden") << Way::Hidden;
    QTest::newRow("minimised") << Way::Minimised;
}

// A window out of sight beside one in sight, both fed the same blocks: each block is drawn in
// the one in sight, by the same frames that would draw it in the other, which draws nothing.
void HiddenWindowTest::nothingIsDrawnOutOfSight()
{
    QFETCH(Way, way);
    TForm1 form;
    TForm1 witness;
    QVERIFY(shown(form));
    QVERIFY(shown(witness));
    DisplayWork work(form);
    DisplayWork witnessWork(witness);

    // In sight, a block's lines and the meters' steps are drawn at the next frames.
    feed(form, 1);
    feed(witness, 1);
    QTRY_VERIFY(work.meters.paints > 0 && work.logs.paints > 0 && work.updates.count > 0);

    leaveSight(form, way);
    QTRY_VERIFY(whileHidden(form).isOutOfSight());
    work.reset();
    for (int number = 2; number < 12; ++number) {
        const int witnessLogPaints = witnessWork.logs.paints;
        feed(form, number);
        feed(witness, number);
        QTRY_VERIFY(witnessWork.logs.paints > witnessLogPaints);  // a frame has come and gone
    }
    QVERIFY2(!work.any(), qPrintable(QStringLiteral("meters painted %1 times, logs %2, frames asked for %3")
                                         .arg(work.meters.paints)
                                         .arg(work.logs.paints)
                                         .arg(work.updates.count)));
    QCOMPARE(form.Memo(1)->lineCount(), 1);                       // the lines wait to be laid out

    comeBack(form, way);
    QTRY_VERIFY(!whileHidden(form).isOutOfSight());
    QTRY_VERIFY(work.meters.paints > 0 && work.logs.paints > 0);
    for (int k = 1; k <= tessaril::BandCount; ++k)
        QCOMPARE(form.Memo(k)->toPlainText(), witness.Memo(k)->toPlainText());
}

void HiddenWindowTest::seenAgainItShowsWhatItWouldHaveShown_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<int>("before");  // blocks while in sight
    QTest::addColumn<int>("during");  // blocks while out of sight

    QTest::newRow("hidden for a few blocks") << Way::Hidden << 40 << 23;
    QTest::newRow("minimised for a few blocks") << Way::Minimised << 40 << 23;
    QTest::newRow("minimised for ten minutes of sound") << Way::Minimised << 700 << 6000;
}

// Two windows fed the same blocks at the same moments: one in sight all along, its meter ticks
// run by hand; the other out of sight meanwhile, its ticks worked out on a clock that reads the
// same milliseconds.
// Band 1's log is scrolled up and band 2's has a line selected in both.
void HiddenWindowTest::seenAgainItShowsWhatItWouldHaveShown()
{
    QFETCH(Way, way);
    QFETCH(int, before);
    QFETCH(int, during);
    TForm1 seen;
    TForm1 hidden;
    QVERIFY(shown(seen));
    QVERIFY(shown(hidden));
    seen.Timer1.stop();
    seen.Timer2.stop();
    qint64 nowMs = 0;
    meterMotion(hidden).setClock([&nowMs] { return nowMs; });

    for (int number = 0; number < before; ++number) {
        feed(seen, number);
        feed(hidden, number);
    }
    tickThrough(seen, 0, 1000);  // at rest on the last levels, as the other's frames bring it
    nowMs = 1000;
    QTRY_COMPARE(meters(hidden), meters(seen));
    for (TForm1* form : {&seen, &hidden}) {
        form->Memo(1)->verticalScrollBar()->setValue(5);
        BandLog* selecting = form->Memo(2);
        selecting->setCaret({before - 8, selecting->text().lineLength(before - 8)}, LogPlace{before - 8, 0});
    }

    leaveSight(hidden, way);
    QTRY_VERIFY(whileHidden(hidden).isOutOfSight());
    qint64 last = nowMs;
    for (int i = 0; i < during; ++i) {
        const qint64 at = 1000 + 100 * i + 37;
        tickThrough(seen, last, at);
        last = nowMs = at;
        feed(seen, before + i);
        feed(hidden, before + i);
    }
    tickThrough(seen, last, last + 43);  // seen again while the meters are on their way
    nowMs = last + 43;

    // What the meters show as it comes back (its clock stands still from here).
    QList<int> metersSeenAgain;
    connect(&whileHidden(hidden), &WhileHidden::outOfSightChanged, this, [&](bool outOfSight) {
        if (!outOfSight)
            metersSeenAgain = meters(hidden);
    });
    comeBack(hidden, way);
    QTRY_VERIFY(!metersSeenAgain.isEmpty());
    QCOMPARE(metersSeenAgain, meters(seen));
    QList<int> atRest;
    for (int k = 1; k <= tessaril::BandCount; ++k)
        atRest << std::clamp(seen.BandLevels[k], 0, LevelMeter::DefaultMaximum);
    QVERIFY(meters(seen) != atRest);  // some meters were still on their way

    for (int k = 1; k <= tessaril::BandCount; ++k) {
        const BandLog* expected = seen.Memo(k);
        const BandLog* log = hidden.Memo(k);
        const QString band = QStringLiteral("band %1").arg(k);
        QVERIFY2(log->toPlainText() == expected->toPlainText(), qPrintable(band));
        QVERIFY2(log->verticalScrollBar()->value() == expected->verticalScrollBar()->value(), qPrintable(band));
        QVERIFY2(log->verticalScrollBar()->maximum() == expected->verticalScrollBar()->maximum(), qPrintable(band));
        QVERIFY2(log->anchor() == expected->anchor(), qPrintable(band));
        QVERIFY2(log->caret() == expected->caret(), qPrintable(band));
    }
    QTRY_VERIFY(screenShows(hidden));

    // Every line, in order, from the keyboard.
    BandLog* log = hidden.Memo(20);
    log->setFocus();
    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), seen.Memo(20)->toPlainText());
}

QTEST_MAIN(HiddenWindowTest)
#include "HiddenWindowTest.moc"
