#include "DisplayCheck.h"

#include "ConsoleOutput.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// Qt ends a program whose display cannot be opened with a fatal message that suggests
// reinstalling it, after a few lines about each platform plugin it tried. Until the
// application object stands, those lines are held back and the fatal message becomes one
// line that says what is wrong, and the program ends with status 1 instead of aborting.
QtMessageHandler qtHandler = nullptr;
bool waylandPluginMissing = false;  // Qt looked for its Wayland plugin and found none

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

bool isAboutPlatformPlugins(const QMessageLogContext& context, const QString& message)
{
    const QLatin1String category(context.category ? context.category : "");
    return category.startsWith(QLatin1String("qt.qpa.")) || message.contains(QLatin1String("wl_display"));
}

#ifndef Q_OS_WIN
QByteArray shown(const char* variable)
{
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? QByteArrayLiteral("(none)") : value;
}
#endif

void startupMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (message.contains(QLatin1String("Could not find the Qt platform plugin \"wayland\"")))
            waylandPluginMissing = true;
        if (!isAboutPlatformPlugins(context, message))
            qtHandler(type, context, message);
        return;
    }
#ifdef Q_OS_WIN
    // Windows has no display to name: the one thing that can be missing is the plugin that
    // the installer puts beside the program. Started from Explorer, nobody reads standard
    // error, so a box says it as well.
    const QString why = QStringLiteral("Qt's Windows platform plugin (platforms\\qwindows.dll beside tessaril.exe)"
                                       " cannot be loaded; installing Tessaril again puts it back");
    printText(stderr, ("tessaril: cannot show the window: " + why + '\n').toStdString());
    if (!errorsReachSomebody())
        MessageBoxW(nullptr, ("Tessaril cannot show its window: " + why + '.').toStdWString().c_str(), L"Tessaril",
                    MB_OK | MB_ICONERROR);
#else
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
#endif
    std::_Exit(1);
}

}  // namespace

bool displayNamed([[maybe_unused]] int argc, [[maybe_unused]] char* argv[])
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!platformChosen(argc, argv) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("tessaril: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);\n"
                   "start it from a desktop session, or under a virtual one: xvfb-run tessaril\n",
                   stderr);
        return false;
    }
#endif
    return true;
}

void watchPlatformOpening()
{
    qtHandler = qInstallMessageHandler(startupMessage);
}

void platformOpened()
{
    qInstallMessageHandler(qtHandler);
}
