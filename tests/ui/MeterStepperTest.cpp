// The meters' ticks worked out from the time passed give, at every tick, what running the
// 5 ms fall ticks and 10 ms rise ticks one by one gives, however rarely they are worked out.

#include "MeterStepper.h"

#include <QtTest>

#include <vector>

namespace {

// Checks the tick counts of MeterStepper::ticksBetween against literals, then checks them together
// with MeterStepper::stepped against a simulation that walks through every millisecond. In the
// second test stepTo moves the meters in jumps, while TickByTick runs the same blocks tick by
// tick, and the two are compared at each multiple of the fall interval. A jump uses one set of
// levels for its whole span, so the meters must be brought up to a block's time before its levels
// are put in.
constexpr int Lowest = 0;
// Bounds for the meter positions only; the levels in the test rows may lie outside them, such as
// 35 or -5.
constexpr int Highest = 20;

struct Block {
    qint64 atMs;
    std::vector<int> levels;  // one a meter
};
using Blocks = std::vector<Block>;

// The values are those at atMs, and the levels are the ones in force from then on. It is a plain
// value type, so a copy can be stepped ahead without moving the original.
struct Meters {
    qint64 atMs = 0;
    std::vector<int> values;
    std::vector<int> levels;
};

// The reference: the ticks one by one, as timers started at 0 ms run them; a block due at the
// same millisecond as a tick comes after it.
class TickByTick {
public:
    // Both vectors need the same length, since the ticks index them together.
    TickByTick(std::vector<int> start, std::vector<int> levels) : values(std::move(start)), levels(std::move(levels)) {}

    // Continues from where the last call stopped, up to and including toMs. The first millisecond
    // is atMs + 1, because a tick due at atMs has already run.
    void runTo(qint64 toMs, const Blocks& blocks)
    {
        for (qint64 ms = atMs + 1; ms <= toMs; ++ms) {
            if (ms % 5 == 0)
                for (std::size_t i = 0; i < values.size(); ++i)
                    if (values[i] > levels[i])
                        values[i] = std::max(Lowest, values[i] - 1);
            // At a multiple of 10 both ticks run, but no meter moves twice: one that has just
            // fallen is still at or above its level, so the rise passes it by.
            if (ms % 10 == 0)
                for (std::size_t i = 0; i < values.size(); ++i)
                    if (values[i] < levels[i])
                        values[i] = std::min(Highest, values[i] + 1);
            // Coming last, a block's levels first count at the next tick: one at 10 ms leaves the
            // ticks of 10 ms on the old levels.
            for (const Block& block : blocks)
                if (block.atMs == ms)
                    levels = block.levels;
        }
        atMs = toMs;
    }

    std::vector<int> values;
    std::vector<int> levels;
    qint64 atMs = 0;
};

// Makes one jump on the current levels, so call it before changing them. From 30 to 60 ms it
// applies 6 falls and 3 rises at once, with the same counts for every meter.
void stepTo(Meters& meters, qint64 toMs)
{
    const MeterStepper::Ticks ticks = MeterStepper::ticksBetween(meters.atMs, toMs);
    for (std::size_t i = 0; i < meters.values.size(); ++i)
        meters.values[i] = MeterStepper::stepped(meters.values[i], meters.levels[i], ticks, Lowest, Highest);
    meters.atMs = toMs;
}

QString describe(const std::vector<int>& values)
{
    QStringList numbers;
    for (int value : values)
        numbers << QString::number(value);
    return numbers.join(QLatin1Char(' '));
}

}  // namespace

// Lets QtTest carry Blocks as a data column; the macro has to stand outside the namespace.
Q_DECLARE_METATYPE(Blocks)

class MeterStepperTest : public QObject {
    Q_OBJECT

private slots:
    void ticksOnTheGrid_data();
    void ticksOnTheGrid();
    void sameAsTickByTick_data();
    void sameAsTickByTick();
};

// The start is left out of the span and the end is counted. From 3 to 27 the falls are at 5, 10,
// 15, 20 and 25, and the rises at 10 and 20.
void MeterStepperTest::ticksOnTheGrid_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("falls");
    QTest::addColumn<qint64>("rises");

    QTest::newRow("nothing due yet") << qint64{0} << qint64{4} << qint64{0} << qint64{0};
    QTest::newRow("the first fall, no rise") << qint64{0} << qint64{5} << qint64{1} << qint64{0};
    QTest::newRow("a rise comes with every second fall") << qint64{0} << qint64{10} << qint64{2} << qint64{1};
    QTest::newRow("a tick due at the start was run before it") << qint64{10} << qint64{14} << qint64{0} << qint64{0};
    QTest::newRow("off the grid at both ends") << qint64{3} << qint64{27} << qint64{5} << qint64{2};
    QTest::newRow("an hour") << qint64{7} << qint64{3'600'007} << qint64{720'000} << qint64{360'000};
    // The ticks are at -10, -5 and 0. Division that rounds towards zero would give 0 - (-2) = 2
    // falls instead of 3, so the count must round down.
    QTest::newRow("a clock before zero") << qint64{-12} << qint64{1} << qint64{3} << qint64{2};
    QTest::newRow("no time passed") << qint64{20} << qint64{20} << qint64{0} << qint64{0};
}

void MeterStepperTest::ticksOnTheGrid()
{
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, falls);
    QFETCH(qint64, rises);
    const MeterStepper::Ticks ticks = MeterStepper::ticksBetween(from, to);
    QCOMPARE(ticks.falls, falls);
    QCOMPARE(ticks.rises, rises);
}

void MeterStepperTest::sameAsTickByTick_data()
{
    QTest::addColumn<QList<int>>("start");
    QTest::addColumn<Blocks>("blocks");
    QTest::addColumn<qint64>("frameMs");  // how often the meters are worked out
    QTest::addColumn<qint64>("endMs");

    const QList<int> full{20, 20, 20, 20};
    const QList<int> empty{0, 0, 0, 0};
    QTest::newRow("rising from empty, frames every 30 ms")
        << empty << Blocks{{1, {20, 7, 35, 0}}} << qint64{30} << qint64{400};
    QTest::newRow("falling from full to silence, frames every 30 ms")
        << full << Blocks{{1, {0, 12, -5, 20}}} << qint64{30} << qint64{300};
    QTest::newRow("blocks every 100 ms, up and down in turn")
        << QList<int>{10, 3, 17, 0}
        << Blocks{{100, {20, 0, 5, 9}}, {200, {0, 20, 18, 1}}, {300, {14, 14, 0, 20}}, {400, {2, 19, 11, 6}}}
        << qint64{30} << qint64{700};
    QTest::newRow("a new level while the meters are half way, off the grid")
        << QList<int>{20, 0, 10, 5} << Blocks{{3, {0, 20, 0, 20}}, {47, {20, 0, 20, 0}}, {93, {10, 10, 10, 10}}}
        << qint64{17} << qint64{400};
    QTest::newRow("blocks on tick times, frames on tick times")
        << QList<int>{8, 8, 8, 8} << Blocks{{10, {0, 16, 8, 3}}, {20, {16, 0, 3, 8}}, {35, {8, 8, 20, 0}}} << qint64{5}
        << qint64{300};
    // The frame interval is longer than the run, so only blocks move the kept state. The jump from
    // 40 to 5040 ms holds 1000 falls and 500 rises, far more than the 20 steps of a meter, and
    // must still stop at the level.
    QTest::newRow("long gaps: worked out only at the blocks and once at the end")
        << full
        << Blocks{{40, {3, 20, 0, 11}}, {5'040, {18, 1, 20, 0}}, {5'047, {0, 0, 0, 0}}, {60'000, {20, 20, 20, 20}}}
        << qint64{1'000'000} << qint64{60'400};
    QTest::newRow("at rest all along") << QList<int>{4, 9, 0, 20} << Blocks{{100, {4, 9, 0, 20}}, {200, {4, 9, -1, 33}}}
                                       << qint64{30} << qint64{300};
}

// Worked out at each frame and at each block, and read between them at every tick's time (from
// the last frame on, without keeping it), the meters read what the reference has at that tick.
void MeterStepperTest::sameAsTickByTick()
{
    QFETCH(QList<int>, start);
    QFETCH(Blocks, blocks);
    QFETCH(qint64, frameMs);
    QFETCH(qint64, endMs);

    const std::vector<int> startValues(start.begin(), start.end());
    // Until the first block every level is 0, so meters drain from the start: one at 10 is empty
    // after 50 ms.
    const std::vector<int> silence(startValues.size(), 0);
    TickByTick reference(startValues, silence);
    Meters meters{0, startValues, silence};
    std::size_t nextBlock = 0;
    for (qint64 ms = 1; ms <= endMs; ++ms) {
        // A single index walks the blocks, so their times must be at least 1 and strictly
        // ascending; one out of order would never match and would hold back those after it.
        if (nextBlock < blocks.size() && blocks[nextBlock].atMs == ms) {
            stepTo(meters, ms);  // the ticks until now ran on the levels before
            meters.levels = blocks[nextBlock++].levels;
        } else if (ms % frameMs == 0) {
            stepTo(meters, ms);
        }
        // Positions change only at multiples of 5 ms, so other times need no comparison. The skip
        // comes after the stepping above, so blocks and frames off the grid still take effect.
        if (ms % MeterStepper::FallIntervalMs != 0)
            continue;
        reference.runTo(ms, blocks);
        // Steps a copy, so the kept state stays at its last frame or block. Stepping the original
        // here would cut every jump to 5 ms or less, and long spans would go untested.
        Meters read = meters;
        stepTo(read, ms);
        QVERIFY2(read.values == reference.values,
                 qPrintable(QStringLiteral("at %1 ms the meters read %2, the ticks give %3")
                                .arg(ms)
                                .arg(describe(read.values), describe(reference.values))));
    }
}

// Runs without an application object, as the test needs no window or event loop.
QTEST_APPLESS_MAIN(MeterStepperTest)
#include "MeterStepperTest.moc"
