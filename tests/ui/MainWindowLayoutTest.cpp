// The main window as built: every control where it belongs, named and captioned, and
// every caption readable with the fonts this machine has.

#include "BandLog.h"
#include "LevelMeter.h"
#include "Unit1.h"

#include <QAccessible>
#include <QLabel>
#include <QtTest>

// Builds a fresh TForm1 in each test, never shows it, and reads the geometry, texts and fonts
// straight from its widgets. The band and header tests are data-driven: the _data slot fills a
// table, and its test runs once for each row with a new window. Exact positions are compared with
// fixed numbers, while the fit and overlap tests measure with the font metrics of the running
// machine, so they can give different results on machines with other fonts.
class MainWindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void window();
    void band_data();
    void band();
    void captionsFitAndDoNotOverlap();
    void headers_data();
    void headers();
    void headersDoNotOverlap();
};

void MainWindowLayoutTest::window()
{
    TForm1 form;
    QCOMPARE(form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Tessaril"));
    QCOMPARE(form.size(), QSize(979, 616));
    // Equal minimum and maximum sizes pin the window, so both have to change together with the
    // size above.
    QCOMPARE(form.minimumSize(), QSize(979, 616));  // not resizable
    QCOMPARE(form.maximumSize(), QSize(979, 616));
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(form.autoFillBackground());
    // The background is filled with the Window role, so that role has to carry the Button colour
    // for the window to take on its shade.
    QCOMPARE(form.palette().color(QPalette::Window), form.palette().color(QPalette::Button));
    // QFont::family() gives the family asked for, not the one the system substitutes, so this
    // holds on a machine without that font. pixelSize() would be -1 had the size been set in
    // points.
    QCOMPARE(form.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(form.font().pixelSize(), 11);
}

void MainWindowLayoutTest::band_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("labelX");
    QTest::addColumn<int>("meterX");
    QTest::addColumn<QPoint>("logAt");

    struct Row {
        int k;
        const char* caption;
        int labelX;
        int meterX;
        QPoint logAt;
    };
    // Meters and logs advance 48 pixels a band: meter k is at 24 + 48 * (k - 1), so band 20 is at
    // 936. A log is 49 wide, so odd bands sit at y 320 and even ones at 464, which leaves 96
    // pixels between logs of the same row. A caption starts level with its meter or 8 pixels to
    // its left.
    const Row rows[] = {
        {1, "64Hz", 24, 24, {8, 320}},         {2, "125Hz", 64, 72, {56, 464}},
        {3, "180Hz", 112, 120, {104, 320}},    {4, "250Hz", 160, 168, {152, 464}},
        {5, "360Hz", 208, 216, {200, 320}},    {6, "500Hz", 264, 264, {248, 464}},
        {7, "630Hz", 312, 312, {296, 320}},    {8, "800Hz", 360, 360, {344, 464}},
        {9, "1KHz", 400, 408, {392, 320}},     {10, "1,2KHz", 448, 456, {440, 464}},
        {11, "1,6KHz", 496, 504, {488, 320}},  {12, "2KHz", 552, 552, {536, 464}},
        {13, "2,5KHz", 592, 600, {584, 320}},  {14, "3,2KHz", 640, 648, {632, 464}},
        {15, "4KHz", 688, 696, {680, 320}},    {16, "6,3KHz", 736, 744, {728, 464}},
        {17, "8KHz", 784, 792, {776, 320}},    {18, "10KHz", 832, 840, {824, 464}},
        {19, "12KHz", 880, 888, {872, 320}},   {20, "16KHz", 928, 936, {920, 464}},
    };
    for (const Row& row : rows)
        QTest::addRow("band %d %s", row.k, row.caption)
            << row.k << QString::fromLatin1(row.caption) << row.labelX << row.meterX << row.logAt;
}

void MainWindowLayoutTest::band()
{
    QFETCH(int, k);
    QFETCH(QString, caption);
    QFETCH(int, labelX);
    QFETCH(int, meterX);
    QFETCH(QPoint, logAt);
    TForm1 form;

    QLabel* label = form.findChild<QLabel*>(QStringLiteral("Label%1").arg(k));
    QVERIFY(label);
    // The lookup by object name and the accessor by band number must lead to the same widget, here
    // and for the meter and log below.
    QCOMPARE(form.Label(k), label);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->pos(), QPoint(labelX, 64));
    QCOMPARE(label->font().pixelSize(), 11);

    LevelMeter* meter = form.findChild<LevelMeter*>(QStringLiteral("ProgressBar%1").arg(k));
    QVERIFY(meter);
    QCOMPARE(form.ProgressBar(k), meter);
    QCOMPARE(meter->geometry(), QRect(meterX, 88, 17, 225));
    QCOMPARE(meter->minimum(), 0);
    QCOMPARE(meter->maximum(), 20);
    // Read before any event loop has run, so the meter is still full.
    QCOMPARE(meter->value(), 20);
    QVERIFY(meter->toolTip().isEmpty());
    QCOMPARE(meter->accessibleName(), caption + QStringLiteral(" level"));

    BandLog* log = form.findChild<BandLog*>(QStringLiteral("Memo%1").arg(k));
    QVERIFY(log);
    QCOMPARE(form.Memo(k), log);
    QCOMPARE(log->geometry(), QRect(logAt, QSize(49, 145)));
    QCOMPARE(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(QAccessible::queryAccessibleInterface(log)->state().editable);
    QVERIFY(log->toPlainText().isEmpty());
    QCOMPARE(log->accessibleName(), caption + QStringLiteral(" log"));
}

// The captions were placed for an 8-point Windows font; the fallback font must still show
// each one whole, without running into its neighbour or the meters below.
void MainWindowLayoutTest::captionsFitAndDoNotOverlap()
{
    TForm1 form;
    for (int k = 1; k <= 20; ++k) {
        const QLabel* label = form.Label(k);
        const QFontMetrics metrics(label->font());
        QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()), qPrintable(label->text()));
        QVERIFY2(label->height() >= std::max(13, metrics.height()), qPrintable(label->text()));
        // QRect::bottom() is the last row inside the label, y + height - 1. A caption at y 64 may
        // be 24 rows high: it ends on row 87, just above the meter at 88.
        QVERIFY2(label->geometry().bottom() < form.ProgressBar(k)->y(), qPrintable(label->text()));
        // Band 20 has no caption to its right. The tightest gap is 40 pixels, as from 24 to 64
        // between bands 1 and 2.
        if (k < 20)
            QVERIFY2(label->geometry().right() < form.Label(k + 1)->x(), qPrintable(label->text()));
    }
}

void MainWindowLayoutTest::headers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("family");

    QTest::newRow("version") << "Label22" << "V0.01 beta" << QPoint(256, 8) << "MS Sans Serif";
    QTest::newRow("preview") << "Label23" << "Technology preview!" << QPoint(216, 32) << "MS Sans Serif";
    // The asterisk is a marker, not the expected text: headers() then only asks that the label is
    // not empty.
    QTest::newRow("credit") << "Label21" << "*" << QPoint(624, 8) << "Arial";
}

void MainWindowLayoutTest::headers()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QPoint, at);
    QFETCH(QString, family);
    TForm1 form;

    QLabel* label = form.findChild<QLabel*>(name);
    QVERIFY(label);
    if (text != QLatin1String("*"))
        QCOMPARE(label->text(), text);
    QVERIFY(!label->text().isEmpty());
    QCOMPARE(label->pos(), at);
    QCOMPARE(label->font().family(), family);
    QCOMPARE(label->font().pixelSize(), 19);
    // Only this label has a fixed size to compare; the other two need only be large enough for
    // their text.
    if (name == QLatin1String("Label21"))
        QCOMPARE(label->size(), QSize(336, 22));

    const QFontMetrics metrics(label->font());
    QVERIFY(label->width() >= metrics.horizontalAdvance(label->text()));
    // Measures the drawn glyphs, not the full line height asked of the band captions, since a
    // substitute font's line at 19 pixels may be taller than the 22 rows of Label21.
    QVERIFY(label->height() >= metrics.tightBoundingRect(label->text()).height());
}

void MainWindowLayoutTest::headersDoNotOverlap()
{
    TForm1 form;
    const QRect version = form.Label22->geometry();
    const QRect preview = form.Label23->geometry();
    const QRect credit = form.Label21->geometry();
    QVERIFY(!version.intersects(preview));
    QVERIFY(!version.intersects(credit));
    QVERIFY(!preview.intersects(credit));
    // Starting at y 32, this header has room for 32 rows, the last being row 63.
    QVERIFY(preview.bottom() < 64);  // above the band captions
    QVERIFY(form.rect().contains(credit));
}

QTEST_MAIN(MainWindowLayoutTest)
#include "MainWindowLayoutTest.moc"
