// The least any window can cost that shows the twenty logs and runs the two meter timers:
// the same window size, font and log places, twenty logs (the window's own, the cheapest
// appends to a Qt text view we have) that each get one line every 100 ms, and the fall and
// rise timers at 5 and 10 ms, kept in step as in the window, with handlers that only compare
// twenty numbers. No meters, no sound, no analysis. What this costs the machine (the program
// plus its display server) is the floor under Tessaril: everything Tessaril does is on top
// of it. bench/cost.sh runs it beside the rest.
//
// usage: tessaril-floor [--stock] [--no-lock] [--no-timers | --no-lines]
//   on the current display, until it is closed or killed
//   --stock      plain QPlainTextEdits and appendPlainText instead of the window's logs
//   --no-lock    the two timers left to fall due apart, as Qt schedules them
//   --no-timers  only the lines;  --no-lines  only the timers (the parts of the floor)

#include "BandLog.h"
#include "BandTable.h"
#include "FormLayout.h"
#include "TimerPhaseLock.h"
#include "Unit1.h"

#include <QApplication>
#include <QFont>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

namespace {

constexpr int BlockIntervalMs = static_cast<int>(tessaril::BlockSamples * 1000 / tessaril::SampleRate);

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tessaril floor"));
    window.setFixedSize(FormLayout::ClientWidth, FormLayout::ClientHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(FormLayout::FontPixels);
    window.setFont(font);

    const QStringList arguments = QCoreApplication::arguments();
    const bool stock = arguments.contains(QStringLiteral("--stock"));
    std::array<QPlainTextEdit*, tessaril::BandCount> logs{};
    for (int k = 1; k <= tessaril::BandCount; ++k) {
        QPlainTextEdit* log = stock ? new QPlainTextEdit(&window) : new BandLog(&window);
        log->setGeometry(FormLayout::log(k));
        log->setLineWrapMode(QPlainTextEdit::NoWrap);
        log->setUndoRedoEnabled(false);
        logs[static_cast<std::size_t>(k - 1)] = log;
    }

    // The meters' state without meters: the timers run and look at every band, as the
    // window's handlers do, and change nothing that is drawn.
    std::array<int, tessaril::BandCount> shown{};
    std::array<int, tessaril::BandCount> levels{};
    QTimer fall;
    fall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fall, &QTimer::timeout, [&] {
        for (std::size_t k = 0; k < shown.size(); ++k)
            if (shown[k] > levels[k])
                --shown[k];
    });
    QTimer rise;
    rise.setTimerType(Qt::PreciseTimer);
    QObject::connect(&rise, &QTimer::timeout, [&] {
        for (std::size_t k = 0; k < shown.size(); ++k)
            if (shown[k] < levels[k])
                ++shown[k];
    });

    // As in the window: the rise ticks kept on fall ticks, one wake-up for both.
    std::unique_ptr<TimerPhaseLock> lock;
    if (!arguments.contains(QStringLiteral("--no-lock")))
        lock = std::make_unique<TimerPhaseLock>(&fall, &rise);

    // A block's worth of lines every 100 ms, numbers of the sizes real levels have.
    int block = 0;
    QTimer lines;
    lines.setTimerType(Qt::PreciseTimer);
    QObject::connect(&lines, &QTimer::timeout, [&] {
        ++block;
        for (std::size_t k = 0; k < logs.size(); ++k) {
            levels[k] = static_cast<int>((block * 7 + k * 13) % 72);
            if (stock)
                logs[k]->appendPlainText(QString::number(levels[k]));
            else
                static_cast<BandLog*>(logs[k])->appendLevel(levels[k]);
        }
    });

    window.show();
    if (!arguments.contains(QStringLiteral("--no-timers"))) {
        fall.start(TForm1::FallIntervalMs);
        rise.start(TForm1::RiseIntervalMs);
    }
    if (!arguments.contains(QStringLiteral("--no-lines")))
        lines.start(BlockIntervalMs);
    return app.exec();
}
