// What Tessaril costs with no display work at all: the real window's sound input, analysis
// and history of levels, and nothing else. The window is never shown (Qt's offscreen platform, no
// display server), its input is opened without the disclaimer, its meter timers are stopped
// and its logs hold their lines back, as they do while the window is out of sight. What the
// program costs out of sight is measured against this (bench/cost.sh, bench/display-cost.py).
//
// usage: tessaril-nodisplay [--into-text]
//   records from the default input until killed
//   --into-text  the logs take every line into their text, as while the window is in sight

#include "BandLog.h"
#include "BandTable.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool intoText = QCoreApplication::arguments().contains(QStringLiteral("--into-text"));

    TForm1 form;
    form.Timer1.stop();
    form.Timer2.stop();
    for (int k = 1; k <= tessaril::BandCount; ++k)
        form.Memo(k)->setHeld(!intoText);
    if (!form.WaveIn.open()) {
        qWarning("tessaril-nodisplay: the sound input cannot be recorded from");
        return 1;
    }
    return app.exec();
}
