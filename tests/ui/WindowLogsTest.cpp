// Real blocks through WaveDataINN: one line per block in every band's log, the exact level
// in plain decimal, newest last.

#include "BandLog.h"
#include "TestSignals.h"
#include "Unit1.h"

#include <QtTest>

#include "PaintCounter.h"
#include "ScreenShows.h"

using Block = std::vector<std::uint8_t>;
Q_DECLARE_METATYPE(Block)

class WindowLogsTest : public QObject {
    Q_OBJECT

private slots:
    void emptyBeforeTheFirstBlock();
    void lines_data();
    void lines();
    void linesReachTheScreenWithTheNextFrame();
    void theLogsMoveOnWithTheNextFrame_data();
    void theLogsMoveOnWithTheNextFrame();
    void logsKeepEveryLine();
    void aSilentRoomDrawsNothingOnceTheLogsShowZeros();
};

void WindowLogsTest::emptyBeforeTheFirstBlock()
{
    TForm1 form;
    for (int k = 1; k <= 20; ++k) {
        QVERIFY(form.Memo(k)->toPlainText().isEmpty());
        QCOMPARE(form.Memo(k)->lineCount(), 0);
    }
}

// The whole text of each log after the blocks; "*" where the band is not pinned down.
void WindowLogsTest::lines_data()
{
    using namespace tessaril::test;
    QTest::addColumn<QList<Block>>("blocks");
    QTest::addColumn<QStringList>("logs");

    const QStringList anyLog(20, QStringLiteral("*"));

    QTest::newRow("three silent blocks: three 0 lines everywhere")
        << QList<Block>{constantBlock(128), constantBlock(128), constantBlock(128)}
        << QStringList(20, QStringLiteral("0\n0\n0"));

    QTest::newRow("constant 255")
        << QList<Block>{constantBlock(255)}
        << QStringList{"1", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                       "0", "0", "0", "1", "5", "6", "7", "10", "10", "3"};

    QStringList tone = anyLog;
    tone[8] = QStringLiteral("71");  // far above the meter's 20, written in full
    QTest::newRow("full-scale 1 kHz: band 9 reads 71") << QList<Block>{tessaril::test::tone(1000.0)} << tone;

    QStringList silenceThenTone = anyLog;
    silenceThenTone[8] = QStringLiteral("0\n71\n0");
    QTest::newRow("newest last")
        << QList<Block>{constantBlock(128), tessaril::test::tone(1000.0), constantBlock(128)} << silenceThenTone;
}

void WindowLogsTest::lines()
{
    QFETCH(QList<Block>, blocks);
    QFETCH(QStringList, logs);

    TForm1 form;
    for (const Block& block : blocks)
        form.WaveDataINN(&form.WaveIn, block.data(), static_cast<int>(block.size()));

    for (int k = 1; k <= 20; ++k) {
        const BandLog* log = form.Memo(k);
        QCOMPARE(log->lineCount(), blocks.size());
        if (logs[k - 1] != QLatin1String("*"))
            QVERIFY2(log->toPlainText() == logs[k - 1],
                     qPrintable(QStringLiteral("band %1 log: %2").arg(k).arg(log->toPlainText())));
        for (const QString& line : log->toPlainText().split(QLatin1Char('\n'))) {
            bool isNumber = false;
            QVERIFY(line.toInt(&isNumber) >= 0 && isNumber);
            QCOMPARE(QString::number(line.toInt()), line);  // no sign, padding or leading zeros
        }
    }
}

// A block's new lines are not painted on their own: they wait for the window's next frame
// (at most a frame later), and the screen then shows them.
void WindowLogsTest::linesReachTheScreenWithTheNextFrame()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    PaintCounter logPaints;
    form.Memo(9)->viewport()->installEventFilter(&logPaints);

    form.WaveDataINN(&form.WaveIn, tessaril::test::tone(1000.0).data(), static_cast<int>(tessaril::BlockSamples));
    QCoreApplication::sendPostedEvents();  // what would paint the lines at once
    QCOMPARE(logPaints.paints, 0);
    QTRY_COMPARE(logPaints.paints, 1);

    form.Timer1.stop();  // no more frames: what is on screen stays
    form.Timer2.stop();
    QVERIFY(screenShows(form));
    QCOMPARE(form.Memo(9)->toPlainText(), QStringLiteral("71"));
}

// Once the logs are longer than their views every block moves their lines up a line; that move
// too waits for the window's next frame, to reach the display in the frame's one paint: until
// then the screen is as it was, every pixel. A paint of the window before that frame (a grab)
// cannot move pixels: the frame then paints the logs anew.
void WindowLogsTest::theLogsMoveOnWithTheNextFrame_data()
{
    QTest::addColumn<bool>("grabbedFirst");
    QTest::newRow("the frame moves the lines") << false;
    QTest::newRow("the window grabbed before the frame") << true;
}

void WindowLogsTest::theLogsMoveOnWithTheNextFrame()
{
    QFETCH(bool, grabbedFirst);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    std::size_t number = 0;
    for (; number < 40; ++number) {
        const Block& sound = tessaril::test::varyingBlock(number);
        form.WaveDataINN(&form.WaveIn, sound.data(), static_cast<int>(sound.size()));
    }
    QTRY_VERIFY(screenShows(form));
    QVERIFY(form.Memo(9)->firstLineInView() > 0);
    const auto onScreen = [&form] { return form.screen()->grabWindow(form.winId()).toImage(); };
    const QImage before = onScreen();

    const Block& sound = tessaril::test::varyingBlock(number);
    form.WaveDataINN(&form.WaveIn, sound.data(), static_cast<int>(sound.size()));
    QCoreApplication::sendPostedEvents();  // what would repaint or move anything at once
    QCOMPARE(onScreen(), before);
    if (grabbedFirst)
        form.grab();
    QTRY_VERIFY(onScreen() != before);
    QTRY_VERIFY(screenShows(form));
}

// Longer than the text views ever held (ten minutes): every log keeps every line of its band,
// newest last, and the history the window saves holds the same levels, numbered by their blocks.
void WindowLogsTest::logsKeepEveryLine()
{
    constexpr int Blocks = 7500;
    TForm1 form;
    std::array<QStringList, 20> given;
    for (int number = 0; number < Blocks; ++number) {
        const Block& sound = tessaril::test::varyingBlock(static_cast<std::size_t>(number));
        form.WaveDataINN(&form.WaveIn, sound.data(), static_cast<int>(sound.size()));
        for (int k = 1; k <= 20; ++k)
            given[k - 1] << QString::number(form.BandLevels[k]);
    }
    QCOMPARE(form.history().first(), std::uint64_t{0});
    QCOMPARE(form.history().end(), std::uint64_t{Blocks});
    for (int k = 1; k <= 20; ++k) {
        const BandLog& log = *form.Memo(k);
        QCOMPARE(log.lineCount(), Blocks);
        QCOMPARE(log.toPlainText(), given[k - 1].join(QLatin1Char('\n')));
        for (std::uint64_t number = 0; number < Blocks; number += 97)
            QCOMPARE(QString::number(form.history().level(number, k)), given[k - 1][static_cast<qsizetype>(number)]);
    }
}

// Once every log shows only zeros, a silent block changes nothing on screen: the logs draw
// nothing, though each takes its line (a loud block then is drawn, at the next frame).
void WindowLogsTest::aSilentRoomDrawsNothingOnceTheLogsShowZeros()
{
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const Block silence = tessaril::test::constantBlock(128);
    for (int i = 0; i < 30; ++i)
        form.WaveDataINN(&form.WaveIn, silence.data(), static_cast<int>(silence.size()));
    QTRY_VERIFY(screenShows(form));
    PaintCounter logPaints;
    for (int k = 1; k <= 20; ++k)
        form.Memo(k)->viewport()->installEventFilter(&logPaints);

    for (int i = 0; i < 10; ++i) {
        form.WaveDataINN(&form.WaveIn, silence.data(), static_cast<int>(silence.size()));
        QCoreApplication::processEvents();
    }
    const Block loud = tessaril::test::constantBlock(255);
    form.WaveDataINN(&form.WaveIn, loud.data(), static_cast<int>(loud.size()));
    QTRY_VERIFY(logPaints.paints > 0);  // a frame came, and drew the loud block's lines
    QCOMPARE(logPaints.paints, 8);      // the eight bands a constant block reaches, none of the silent ones
    QCOMPARE(form.Memo(1)->lineCount(), 41);
    QVERIFY(screenShows(form));
}

QTEST_MAIN(WindowLogsTest)
#include "WindowLogsTest.moc"
