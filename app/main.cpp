#include "Unit1.h"
#ifdef Q_OS_WIN
#include "RunningMark.h"
#endif

#include <QApplication>
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
bool platformChosen(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strncmp(option, "--", 2) == 0)
            ++option;  // Qt takes its options with one dash or two
        if (std::strcmp(option, "-platform") == 0 || std::strncmp(option, "-platform=", 10) == 0)
            return true;
    }
    return false;
}
#endif

// Qt ends a program whose display cannot be opened with a fatal message that suggests
// reinstalling it, after a few lines about each platform plugin it tried. Until the
// application object stands, those lines are held back and the fatal message becomes one
// line that says what is wrong, and the program ends with status 1 instead of aborting.
QtMessageHandler qtHandler = nullptr;
bool waylandPluginMissing = false;  // Qt looked for its Wayland plugin and found none

bool isAboutPlatformPlugins(const QMessageLogContext& context, const QString& message)
{
    const QLatin1String category(context.category ? context.category : "");
    return category.startsWith(QLatin1String("qt.qpa.")) || message.contains(QLatin1String("wl_display"));
}

QByteArray shown(const char* variable)
{
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? QByteArrayLiteral("(none)") : value;
}

void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (message.contains(QLatin1String("Could not find the Qt platform plugin \"wayland\"")))
            waylandPluginMissing = true;
        if (!isAboutPlatformPlugins(context, message))
            qtHandler(type, context, message);
        return;
    }
    const bool onWayland = qEnvironmentVariableIsEmpty("DISPLAY") || qgetenv("QT_QPA_PLATFORM").startsWith("wayland");
    if (waylandPluginMissing && onWayland)
        std::fputs("tessaril: cannot show the window on Wayland: Qt's Wayland platform plugin is not installed"
                   " (Debian and Ubuntu: package qt6-wayland)\n",
                   stderr);
    else if (onWayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        std::fprintf(stderr, "tessaril: cannot show the window: the Wayland display %s cannot be opened\n",
                     shown("WAYLAND_DISPLAY").constData());
    else
        std::fprintf(stderr, "tessaril: cannot show the window: the display %s cannot be opened\n",
                     shown("DISPLAY").constData());
    std::fflush(stderr);
    std::_Exit(1);
}

constexpr const char* Usage = "usage: tessaril [--playback] [Qt's options, such as -platform xcb]\n";
constexpr const char* Help
    = "Shows the sound the computer hears, or plays, as twenty frequency bands, live.\n"
      "\n"
      "  --playback   record what the computer plays (the default output) instead of the\n"
      "               microphone (the default input); the window's context menu switches too\n"
      "  -h, --help   show this help and end\n"
      "\n"
      "Qt's own options pass through, for example -platform xcb or -platform wayland.\n";

bool asksForHelp(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// The program's own options, once Qt has taken its own out of the command line (QApplication
// takes them out of argc and argv). Unknown
// ones end the program with status 2; `playback` is set for --playback.
bool readOptions(int argc, char* argv[], bool& playback)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--playback") == 0) {
            playback = true;
            continue;
        }
        std::fprintf(stderr, "tessaril: unknown option '%s'\n%s", argv[i], Usage);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    const tessaril::RunningMark runningMark;  // the installer refuses while this is held
#endif
    if (asksForHelp(argc, argv)) {
        std::fputs(Usage, stdout);
        std::fputs(Help, stdout);
        return 0;
    }

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!platformChosen(argc, argv) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("tessaril: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);\n"
                   "start it from a desktop session, or under a virtual one: xvfb-run tessaril\n",
                   stderr);
        return 1;
    }
#endif

    // The window repaints many small strips every block; on X11 sending them over the socket
    // costs less than a shared-memory round trip per paint (about a third of the program's
    // CPU under Xvfb). A user's own setting wins.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    qtHandler = qInstallMessageHandler(startupMessage);
    QApplication app(argc, argv);  // takes Qt's own options (-platform, -style, ...) out
    qInstallMessageHandler(qtHandler);
    bool playback = false;
    if (!readOptions(argc, argv, playback))
        return 2;
    QApplication::setApplicationName(QStringLiteral("Tessaril"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARIL_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(TESSARIL_APP_ID));

    TForm1 Form1;
    if (playback)
        Form1.chooseSource(tessaril::SourceKind::Playback);
    if (!Form1.startt(&Form1))
        return 0;  // the disclaimer was declined: end before the window is used
    Form1.show();
    return app.exec();
}
