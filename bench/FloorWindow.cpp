// The least any window can cost that shows the twenty logs: the same window size, font and
// log places, twenty logs (the window's own, drawn from a history of levels) that each get one
// line every 100 ms, painted at frames as the window is. No meters, no
// sound, no analysis. What this costs the machine (the program plus its display server) is
// the floor under Tessaril in a silent room: everything Tessaril does is on top of it.
// bench/cost.sh and bench/display-cost.py run it beside the rest.
//
// usage: tessaril-floor [--stock]
//   on the current display, until it is closed or killed
//   --stock      plain QPlainTextEdits and appendPlainText instead of the window's logs,
//                each repaint asked for on its own instead of at frames

#include "BandLog.h"
#include "BandTable.h"
#include "FormLayout.h"
#include "FrameClock.h"
#include "LevelHistory.h"
#include "X11Updates.h"

#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>

namespace {

constexpr int BlockIntervalMs = static_cast<int>(tessaril::BlockSamples * 1000 / tessaril::SampleRate);

} // namespace

int main(int argc, char* argv[])
{
    sendX11UpdatesOverTheSocket();  // as the window's program does
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessaril floor"));
    window.setFixedSize(FormLayout::ClientWidth, FormLayout::ClientHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(FormLayout::FontPixels);
    window.setFont(font);

    const bool stock = QCoreApplication::arguments().contains(QStringLiteral("--stock"));
    FrameClock frames;
    if (!stock)
        frames.paceWindow(&window);
    LevelHistory history;
    std::array<QAbstractScrollArea*, tessaril::BandCount> logs{};
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        QAbstractScrollArea* log = nullptr;
        if (stock) {
            auto* text = new QPlainTextEdit(&window);
            text->setLineWrapMode(QPlainTextEdit::NoWrap);
            text->setUndoRedoEnabled(false);
            log = text;
        } else {
            auto* drawn = new BandLog(history, k, &window);
            drawn->setFrameClock(&frames);
            log = drawn;
        }
        log->setGeometry(FormLayout::log(k));
        logs[static_cast<std::size_t>(k - 1)] = log;
    }

    // A block's worth of lines every 100 ms, numbers of the sizes real levels have.
    int block = 0;
    QTimer lines;
    lines.setTimerType(Qt::PreciseTimer);
    QObject::connect(&lines, &QTimer::timeout, [&] {
        ++block;
        tessaril::BandLevels levels;
        for (int k = 1; k <= tessaril::BandCount; ++k)
            levels[k] = (block * 7 + k * 13) % 72;
        history.add(levels);
        for (int k = 1; k <= tessaril::BandCount; ++k) {
            QAbstractScrollArea* log = logs[static_cast<std::size_t>(k - 1)];
            if (stock)
                static_cast<QPlainTextEdit*>(log)->appendPlainText(QString::number(levels[k]));
            else
                static_cast<BandLog*>(log)->blockAdded();
        }
    });

    window.show();
    lines.start(BlockIntervalMs);
    return app.exec();
}
