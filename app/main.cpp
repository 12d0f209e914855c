#include "ConsoleOutput.h"
#include "DisplayCheck.h"
#include "ProgramIdentity.h"
#include "ProgramOptions.h"
#include "SourceList.h"
#include "SourceLookup.h"
#include "SourceMemory.h"
#include "Unit1.h"
#include "X11Updates.h"
#ifdef Q_OS_WIN
#include "RunningMark.h"
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

namespace {

// What the program is called, for the window, the sound server's mixers and the desktop.
void nameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tessaril"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARIL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARIL_APP_ID));
}

// --help, --version and --list-sources, on a plain application object.
int answerWithoutWindow(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    nameTheApplication();
    ProgramOptions options;
    if (!options.read(ProgramOptions::withoutQtOptions(app.arguments())))
        return 2;
    if (options.help()) {
        ProgramOptions::printHelp();
        return 0;
    }
    if (options.version()) {
        printText(stdout, "tessaril " TESSARIL_VERSION "\n");
        return 0;
    }
    return printSources(programIdentity());
}

}  // namespace

int main(int argc, char* argv[])
{
    connectConsoleOutput();
#ifdef Q_OS_WIN
    const tessaril::RunningMark runningMark;  // the installer refuses while this is held
#endif
    if (ProgramOptions::answeredWithoutWindow(argc, argv))
        return answerWithoutWindow(argc, argv);
    if (!displayNamed(argc, argv))
        return 1;

    sendX11UpdatesOverTheSocket();

    watchPlatformOpening();
    QApplication app(argc, argv);  // takes Qt's own options (-platform, -style, ...) out
    platformOpened();
    ProgramOptions options;
    if (!options.read(app.arguments()))
        return 2;
    nameTheApplication();

    // What to record: this run's choice, else the one kept from the menu, else the default input.
    tessaril::SoundSource source = SourceMemory::load();
    if (options.playback())
        source = tessaril::SoundSource(tessaril::SourceKind::Playback);
    if (options.hasSource()) {
        const auto named = tessaril::SourceLookup::find(options.source(), programIdentity());
        if (named.outcome != tessaril::SourceLookup::Outcome::Found) {
            printText(stderr, "tessaril: " + named.why + "\n");
            return named.outcome == tessaril::SourceLookup::Outcome::NoAnswer ? 1 : 2;
        }
        source = named.source;
    }

    TForm1 Form1;
    Form1.chooseSource(source);
    if (!Form1.startt(&Form1))
        return 0;  // the disclaimer was declined: end before the window is used
    Form1.show();
    return app.exec();
}
