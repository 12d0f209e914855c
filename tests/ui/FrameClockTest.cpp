// A paced window: repaints asked for between frames wait for the next frame and are done
// there in one pass with the meters' steps, and nothing asked for is lost on the way.

#include "FrameClock.h"
#include "LevelMeter.h"

#include <QLabel>
#include <QPainter>
#include <QtTest>

#include "PaintCounter.h"
#include "ScreenShows.h"

namespace {

// A widget that, from inside its first paint, asks for another paint of its own and of a
// neighbour, as widgets do that find out only while painting that something needs another
// look. Qt handles the two differently: its own comes back as an event to itself, the
// neighbour's goes straight to the window's list of repaints.
class RepaintsOnce : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;
    QWidget* neighbour = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), paints == 0 ? Qt::red : Qt::green);
        if (++paints == 1) {
            update();
            if (neighbour)
                neighbour->update();
        }
    }
};

// A window with a caption, a meter and a widget that repaints once more, each counted.
struct Window {
    QWidget window;
    QLabel* caption = new QLabel(QStringLiteral("before"), &window);
    LevelMeter* meter = new LevelMeter(&window);
    RepaintsOnce* repainting = new RepaintsOnce(&window);
    PaintCounter captionPaints;
    PaintCounter meterPaints;

    Window()
    {
        window.resize(200, 260);
        caption->setGeometry(10, 10, 100, 20);
        meter->setGeometry(150, 10, 17, 225);
        repainting->setGeometry(10, 40, 40, 40);
    }

    // Shown, with every paint of the first showing done; from then on paints are counted.
    bool show()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        if (!QTest::qWaitFor([this] { return repainting->paints >= 2; }))
            return false;
        caption->installEventFilter(&captionPaints);
        meter->installEventFilter(&meterPaints);
        return true;
    }

    // From now on the window is paced by a clock whose frames the test draws (frame()): kept
    // paused, the clock's own timer rests.
    void pace()
    {
        clock.paceWindow(&window);
        clock.setPaused(true);
    }

    // One frame, drawn now: resumed, the clock draws what waits at once; paused again, it
    // draws nothing more of its own.
    void frame()
    {
        clock.setPaused(false);
        clock.setPaused(true);
    }

    FrameClock clock;
};

// A clock beside the one under test, drawing a frame of its own every frame's time: what it
// has drawn shows how long an unpaused clock has had to draw.
class FrameWitness final : private FrameClock::Client {
public:
    FrameWitness() { clock.schedule(&clock, this); }
    int frames = 0;

private:
    void drawFrame() override
    {
        ++frames;
        clock.schedule(&clock, this);
    }

    FrameClock clock;
};

// Hands out the posted events, and those posted while handing them out (a widget that asks
// for a repaint from inside its paint posts itself an event that asks again), as a turn of
// the event loop does; timers are left alone.
void settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::sendPostedEvents();
}

} // namespace

class FrameClockTest : public QObject {
    Q_OBJECT

private slots:
    void repaintsWaitForTheFrame();
    void aFramePaintsEverythingInOnePass();
    void aRepaintAskedForWhilePaintingComesNextFrame();
    void onItsOwnTheClockPaintsWhatWaits();
    void pausedNothingIsDrawnUntilResumed();
};

// Unpaced, a changed caption is painted as soon as the posted repaint is handled; paced, it
// waits for the frame and is painted there, once.
void FrameClockTest::repaintsWaitForTheFrame()
{
    Window w;
    QVERIFY(w.show());
    w.caption->setText(QStringLiteral("unpaced"));
    settle();
    QCOMPARE(w.captionPaints.paints, 1);

    w.pace();
    w.caption->setText(QStringLiteral("paced"));
    settle();
    QCoreApplication::processEvents();
    QCOMPARE(w.captionPaints.paints, 1);

    w.frame();
    QCOMPARE(w.captionPaints.paints, 2);
    settle();
    w.frame();
    QCOMPARE(w.captionPaints.paints, 2);  // nothing changed since: no second paint
    QVERIFY(screenShows(w.window));
}

// A change of the window's own and a meter's step made between two frames are painted in
// the same pass, at the frame, with nothing left over for another pass after it.
void FrameClockTest::aFramePaintsEverythingInOnePass()
{
    Window w;
    QVERIFY(w.show());
    w.pace();
    w.meter->setFrameClock(&w.clock);

    for (int level : {5, 17, 0}) {
        const int captions = w.captionPaints.paints;
        const int meters = w.meterPaints.paints;
        w.caption->setText(QString::number(level));
        w.meter->setValue(level);
        settle();
        QCOMPARE(w.captionPaints.paints, captions);
        QCOMPARE(w.meterPaints.paints, meters);

        w.frame();  // paints synchronously: whatever it painted shares one pass
        QCOMPARE(w.captionPaints.paints, captions + 1);
        QCOMPARE(w.meterPaints.paints, meters + 1);

        settle();
        w.frame();
        QCOMPARE(w.captionPaints.paints, captions + 1);
        QCOMPARE(w.meterPaints.paints, meters + 1);
        QVERIFY2(screenShows(w.window), qPrintable(QStringLiteral("at level %1").arg(level)));
    }
}

void FrameClockTest::aRepaintAskedForWhilePaintingComesNextFrame()
{
    Window w;
    QVERIFY(w.show());
    w.pace();

    w.repainting->paints = 0;
    w.repainting->neighbour = w.caption;
    w.repainting->update();
    settle();
    w.frame();
    QCOMPARE(w.repainting->paints, 1);
    QCOMPARE(w.captionPaints.paints, 0);  // asked for from inside that paint
    settle();
    w.frame();
    QCOMPARE(w.repainting->paints, 2);
    QCOMPARE(w.captionPaints.paints, 1);
    QVERIFY(screenShows(w.window));
}

// On its own timer the clock starts frames for a repaint that waits.
void FrameClockTest::onItsOwnTheClockPaintsWhatWaits()
{
    Window w;
    QVERIFY(w.show());
    w.clock.paceWindow(&w.window);  // not paused: the clock's own frames
    w.caption->setText(QStringLiteral("later"));
    QTRY_COMPARE(w.captionPaints.paints, 1);
    QVERIFY(screenShows(w.window));
}

// Paused (its window out of sight), the clock draws no frame however long a repaint and a
// meter's step wait; resumed, both are drawn at once, in one pass.
void FrameClockTest::pausedNothingIsDrawnUntilResumed()
{
    Window w;
    QVERIFY(w.show());
    w.clock.paceWindow(&w.window);  // not paused: the clock's own frames
    w.meter->setFrameClock(&w.clock);
    w.caption->setText(QStringLiteral("in sight"));
    w.meter->setValue(9);
    QTRY_COMPARE(w.captionPaints.paints, 1);
    QTRY_COMPARE(w.meterPaints.paints, 1);

    w.clock.setPaused(true);
    w.caption->setText(QStringLiteral("out of sight"));
    w.meter->setValue(3);
    FrameWitness witness;
    QTRY_VERIFY(witness.frames >= 5);  // time for five frames has passed
    QCOMPARE(w.captionPaints.paints, 1);
    QCOMPARE(w.meterPaints.paints, 1);

    w.clock.setPaused(false);
    QCOMPARE(w.captionPaints.paints, 2);
    QCOMPARE(w.meterPaints.paints, 2);
    QVERIFY(screenShows(w.window));
}

QTEST_MAIN(FrameClockTest)
#include "FrameClockTest.moc"
