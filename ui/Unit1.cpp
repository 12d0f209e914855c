#include "Unit1.h"

#include "BandLog.h"
#include "BandTable.h"
#include "Disclaimer.h"
#include "FormAccessible.h"
#include "FormLayout.h"
#include "LevelMeter.h"
#include "FrameClock.h"
#include "ProgramIdentity.h"
#include "SourceMemory.h"
#include "TroubleNotice.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>

#include <memory>
#include <span>

namespace {

constexpr int MeterRange = LevelMeter::DefaultMaximum;  // the meters show 0..20

// Fonts are asked for by name; where they are missing (everywhere but Windows) Qt's
// matching falls back to the platform's sans-serif at the same pixel size.
QFont fontOf(const QString& family, int pixels)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    FormAccessible::registerFactory();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tessaril"));
    setFixedSize(FormLayout::ClientWidth, FormLayout::ClientHeight);
    setFont(fontOf(QStringLiteral("MS Sans Serif"), FormLayout::FontPixels));

    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    createControls();

    WaveIn.setObjectName(QStringLiteral("WaveIn"));
    WaveIn.samples = tessaril::SampleRate;
    WaveIn.BufferSize = static_cast<int>(tessaril::BlockSamples);  // one byte a sample: 8-bit mono
    WaveIn.client = programIdentity();
    WaveIn.OnData = [this](QObject* sender, const std::uint8_t* data, int size) { WaveDataINN(sender, data, size); };
    connect(&WaveIn, &tessaril::WaveInput::lost, this, [this] { WaveInLost(&WaveIn); });
    connect(&WaveIn, &tessaril::WaveInput::cannotRecord, this,
            [this](tessaril::Trouble why) { Notice->tell(why, WaveIn.source); });
    createSourceControls();

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer2.setObjectName(QStringLiteral("Timer2"));
    meterMotion.setObjectName(QStringLiteral("MeterMotion"));
    // The logs' new lines and the meters' steps go to the screen together, once a frame.
    frameClock.paceWindow(this);
    meterMotion.begin();  // the meters drain from full to the silence before the first block
    peakHold.begin();
    peakHold.setOn(peakHoldSwitch.isOn());
    connect(&peakHoldSwitch, &PeakHoldSwitch::switched, &peakHold, &PeakHold::setOn);

    // First shown centred on the screen that holds the cursor.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());
}

TForm1::~TForm1()
{
    WaveIn.close();
    // The logs read the history, which goes before the window's children do.
    for (BandLog*& log : logs) {
        delete log;
        log = nullptr;
    }
}

void TForm1::createControls()
{
    using namespace FormLayout;
    for (const tessaril::BandSpec& band : tessaril::BandTable) {
        const int k = band.band;
        const QString caption = QString::fromUtf8(band.caption.data(), static_cast<qsizetype>(band.caption.size()));

        auto* label = new QLabel(caption, this);
        label->setObjectName(QStringLiteral("Label%1").arg(k));
        label->move(labelLeft(k), LabelTop);
        label->adjustSize();
        label->resize(label->width(), std::max(label->height(), LabelHeight));
        labels[index(k)] = label;

        auto* meter = new LevelMeter(this);
        meter->setObjectName(QStringLiteral("ProgressBar%1").arg(k));
        meter->setAccessibleName(caption + QStringLiteral(" level"));
        meter->setRange(0, MeterRange);
        meter->setValue(MeterRange);
        meter->setGeometry(FormLayout::meter(k));
        meter->setFrameClock(&frameClock);
        meters[index(k)] = meter;

        auto* log = new BandLog(levelHistory, k, this);
        log->setObjectName(QStringLiteral("Memo%1").arg(k));
        log->setAccessibleName(caption + QStringLiteral(" log"));
        log->setGeometry(FormLayout::log(k));
        log->setFrameClock(&frameClock);
        logs[index(k)] = log;

        // Tab goes through the bands in order, each meter then its log.
        if (k > 1)
            setTabOrder(logs[index(k - 1)], meter);
        setTabOrder(meter, log);
    }

    const QFont header = fontOf(QStringLiteral("MS Sans Serif"), HeaderFontPixels);
    Label22 = new QLabel(QStringLiteral("V0.01 beta"), this);
    Label22->setObjectName(QStringLiteral("Label22"));
    Label22->setFont(header);
    Label22->move(Version.x, Version.y);
    Label22->adjustSize();

    Label23 = new QLabel(QStringLiteral("Technology preview!"), this);
    Label23->setObjectName(QStringLiteral("Label23"));
    Label23->setFont(header);
    Label23->move(Preview.x, Preview.y);
    Label23->adjustSize();

    Label21 = new QLabel(QStringLiteral("Tessaril \u2014 live band levels"), this);
    Label21->setObjectName(QStringLiteral("Label21"));
    Label21->setFont(fontOf(QStringLiteral("Arial"), HeaderFontPixels));
    Label21->setGeometry(Credit);
}

void TForm1::createSourceControls()
{
    SourceLabel = new QLabel(this);
    SourceLabel->setObjectName(QStringLiteral("SourceLabel"));
    SourceLabel->setGeometry(FormLayout::SourceLine);
    Notice = new TroubleNotice(this);
    Notice->setGeometry(FormLayout::Notice);

    connect(&sourceChoice, &SourceChoice::chosen, this, [this](const tessaril::SoundSource& picked) {
        chooseSource(picked);
        SourceMemory::save(picked);
    });
    connect(&sourceCatalog, &tessaril::SourceCatalog::changed, this,
            [this] { sourceChoice.setListing(sourceCatalog.listing()); });
    // The context menu from the keyboard, also where a log has the focus: the Menu key comes as
    // a context menu event, Shift+F10 as this shortcut.
    auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget* focused = focusWidget() ? focusWidget() : this;
        showContextMenu(focused, focused->mapToGlobal(focused->rect().center()));
    });
    for (int k = 1; k <= tessaril::BandCount; ++k)
        Memo(k)->installEventFilter(this);
    showSource();
}

void TForm1::chooseSource(const tessaril::SoundSource& chosen)
{
    sourceChoice.setCurrent(chosen);
    if (chosen == WaveIn.source) {
        WaveIn.source.shown = chosen.shown;
        showSource();
        return;
    }
    const bool wasOpen = WaveIn.isOpen();
    WaveIn.close();
    WaveIn.source = chosen;
    showSource();
    Notice->clear();  // what kept the other source from recording says nothing of this one
    if (wasOpen && !WaveIn.open())
        qWarning("tessaril: the sound input cannot be recorded from: no thread could be made for it");
}

void TForm1::showSource()
{
    SourceLabel->setText(QStringLiteral("Recording: %1").arg(SourceChoice::nameOf(WaveIn.source)));
}

void TForm1::showContextMenu(QWidget* over, const QPoint& at)
{
    QMenu menu(this);
    std::unique_ptr<QMenu> editing;
    if (auto* log = qobject_cast<BandLog*>(over)) {
        editing.reset(log->createStandardContextMenu());
        menu.addActions(editing->actions());
        menu.addSeparator();
    }
    menu.addAction(levelSaver.action());
    menu.addAction(peakHoldSwitch.action());
    menu.addSeparator();
    sourceChoice.addTo(&menu);
    menu.exec(at);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    showContextMenu(this, event->globalPos());
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        if (auto* log = qobject_cast<BandLog*>(watched)) {
            showContextMenu(log, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::startt(QObject*)
{
    if (!acceptDisclaimer(this))
        return false;  // the microphone is not opened for a user who declined
    if (!sourceCatalog.start(WaveIn.client))
        qWarning("tessaril: the sound devices cannot be listed: no thread could be made for it");
    if (!WaveIn.open())  // returns at once; it records as soon as there is an input
        qWarning("tessaril: the sound input cannot be recorded from: no thread could be made for it");
    return true;
}

void TForm1::endd(QObject*)
{
    sourceCatalog.stop();
    WaveIn.close();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    endd(this);
    event->accept();
}

void TForm1::WaveInLost(QObject*)
{
    meterMotion.catchUp();  // the ticks until now ran on the levels before
    BandLevels = {};  // no new log line: nothing was heard
    meterMotion.levelsChanged();
}

void TForm1::WaveDataINN(QObject*, const std::uint8_t* data, int size)
{
    meterMotion.catchUp();  // the ticks until now ran on the levels before this block
    analyser.analyse(std::span<const std::uint8_t>(data, data ? static_cast<std::size_t>(std::max(size, 0)) : 0),
                     BandLevels);
    meterMotion.levelsChanged();
    levelHistory.add(BandLevels);
    peakHold.blockAdded();
    for (BandLog* log : logs)
        log->blockAdded();
}

void TForm1::Timer1Timer(QObject*)
{
    meterMotion.step({.falls = 1, .rises = 0});
}

void TForm1::Timer2Timer(QObject*)
{
    meterMotion.step({.falls = 0, .rises = 1});
}
