#include "ConsoleOutput.h"
#include "ProgramIdentity.h"
#include "SourceCatalog.h"
#include "SourceMemory.h"
#include "Unit1.h"
#include "X11Updates.h"
#ifdef Q_OS_WIN
#include "RunningMark.h"
#endif

#include <QApplication>
#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// The one text of the options, exit statuses and environment; the man page
// (desktop/tessaril.1) and the README say the same.
constexpr const char* Usage
    = "usage: tessaril [--playback | --source NAME] [Qt's options, such as -platform xcb]\n"
      "       tessaril --list-sources | --version | --help\n";
constexpr const char* Help
    = "Shows the sound the computer hears, or plays, as twenty frequency bands, live.\n"
      "\n"
      "  --playback      record what the computer plays (the default output) instead of the\n"
      "                  microphone (the default input), for this run\n"
      "  --source NAME   record the input, output or program NAME, as --list-sources names\n"
      "                  it, for this run; the window's context menu picks one to keep\n"
      "  --list-sources  print what can be recorded, one source a line: its kind (input,\n"
      "                  output, program), the name --source takes, and the name shown\n"
      "  --version       print the version and end\n"
      "  -h, --help      show this help and end\n"
      "\n"
      "Qt's own options pass through, for example -platform xcb or -platform wayland.\n"
      "\n"
      "Environment:\n"
      "  PULSE_SERVER            the sound server to record from (Linux)\n"
      "  DISPLAY, WAYLAND_DISPLAY  the display to show the window on (Linux)\n"
      "  QT_QPA_PLATFORM         the Qt platform plugin, as -platform chooses it\n"
      "  QT_LOGGING_RULES        tessaril.capture.debug=true: the capture says what it does,\n"
      "                          not only why it cannot record (on standard error)\n"
      "  TESSARIL_WASAPI_FORMAT  pcm8, float, mix, float-stereo or pcm16-stereo: record in that\n"
      "                          format only (Windows)\n"
      "\n"
      "The source picked in the window's menu is kept in ~/.config/Tessaril/Tessaril.conf\n"
      "(Windows: the registry, HKEY_CURRENT_USER\\Software\\Tessaril\\Tessaril).\n"
      "\n"
      "Exit status: 0 when closed or when the disclaimer is cancelled, 1 when there is no\n"
      "display or no sound server to ask, 2 for an unknown option or source.\n";

// How long the sound server is given to list its sources for --source and --list-sources.
constexpr int ListingLimitMs = 5000;

// The program's own options; Qt's are taken out of the arguments before these are read.
struct Options {
    QCommandLineOption playback{QStringLiteral("playback")};
    QCommandLineOption source{QStringLiteral("source"), QString(), QStringLiteral("NAME")};
    QCommandLineOption listSources{QStringLiteral("list-sources")};
    QCommandLineOption version{QStringLiteral("version")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}};
    QCommandLineParser parser;

    Options()
    {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({playback, source, listSources, version, help});
    }

    // False, having said why, for arguments that are not the program's.
    bool read(const QStringList& arguments)
    {
        if (!parser.parse(arguments)) {
            printText(stderr, "tessaril: " + parser.errorText().toStdString() + "\n" + Usage);
            return false;
        }
        if (!parser.positionalArguments().isEmpty()) {
            printText(stderr, "tessaril: unknown argument '" + parser.positionalArguments().first().toStdString()
                                  + "'\n" + Usage);
            return false;
        }
        if (parser.isSet(playback) && parser.isSet(source)) {
            printText(stderr,
                      std::string("tessaril: --playback and --source each choose what to record: give one\n") + Usage);
            return false;
        }
        return true;
    }
};

// The options answered without a window: a plain application object serves them, so that
// they work where there is no display.
bool answersWithoutWindow(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "--help", "-help", "--version", "-version", "--list-sources", "-list-sources"})
            if (std::strcmp(argv[i], option) == 0)
                return true;
    return false;
}

// What the program is called, for the window, the sound server's mixers and the desktop.
void nameTheApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tessaril"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSARIL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSARIL_APP_ID));
}

// Asks the sound server what can be recorded. Null, having said why, when it does not answer.
const tessaril::SourceCatalog* listSources(tessaril::SourceCatalog& catalog)
{
    if (!catalog.start(programIdentity()) || !catalog.waitForAnswer(ListingLimitMs) || !catalog.listing().reachable) {
        printText(stderr, "tessaril: the sound server does not answer: no sources can be listed\n");
        return nullptr;
    }
    return &catalog;
}

int answerWithoutWindow(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    nameTheApplication();
    Options options;
    if (!options.read(app.arguments()))
        return 2;
    if (options.parser.isSet(options.help)) {
        printText(stdout, Usage);
        printText(stdout, Help);
        return 0;
    }
    if (options.parser.isSet(options.version)) {
        printText(stdout, "tessaril " TESSARIL_VERSION "\n");
        return 0;
    }
    tessaril::SourceCatalog catalog;
    if (!listSources(catalog))
        return 1;
    for (const tessaril::SoundSource& source : catalog.listing().sources)
        printText(stdout,
                  std::string(tessaril::namesOf(source.kind).word) + "\t" + source.name + "\t" + source.shown + "\n");
    if (!catalog.listing().missing.empty())
        printText(stderr, "tessaril: " + catalog.listing().missing + "\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    connectConsoleOutput();
#ifdef Q_OS_WIN
    const tessaril::RunningMark runningMark;  // the installer refuses while this is held
#endif
    if (answersWithoutWindow(argc, argv))
        return answerWithoutWindow(argc, argv);

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!platformChosen(argc, argv) && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("tessaril: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);\n"
                   "start it from a desktop session, or under a virtual one: xvfb-run tessaril\n",
                   stderr);
        return 1;
    }
#endif

    sendX11UpdatesOverTheSocket();

    qtHandler = qInstallMessageHandler(startupMessage);
    QApplication app(argc, argv);  // takes Qt's own options (-platform, -style, ...) out
    qInstallMessageHandler(qtHandler);
    Options options;
    if (!options.read(app.arguments()))
        return 2;
    nameTheApplication();

    // What to record: this run's choice, else the one kept from the menu, else the default input.
    tessaril::SoundSource source = SourceMemory::load();
    if (options.parser.isSet(options.playback))
        source = tessaril::SoundSource(tessaril::SourceKind::Playback);
    if (options.parser.isSet(options.source)) {
        const std::string name = options.parser.value(options.source).toStdString();
        tessaril::SourceCatalog catalog;
        if (!listSources(catalog))
            return 1;
        const auto found = catalog.find(name);
        if (!found) {
            printText(stderr, "tessaril: unknown source '" + name + "' (tessaril --list-sources lists them)\n");
            return 2;
        }
        source = *found;
    }

    TForm1 Form1;
    Form1.chooseSource(source);
    if (!Form1.startt(&Form1))
        return 0;  // the disclaimer was declined: end before the window is used
    Form1.show();
    return app.exec();
}
