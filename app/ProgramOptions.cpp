/*
 * Sorts command-line arguments into the program's own and Qt's, and reports the ones that fit
 * neither. One scan works on raw argv and needs no parse. For the full reading, the list stripped
 * of Qt's options goes to the parser, which would reject them as unknown. The getters for playback
 * and source rest on that parse, so they mean something only after it. Usage errors go to standard
 * error and help to standard output, both through printText.
 */
#include "ProgramOptions.h"

#include "ConsoleOutput.h"

#include <QByteArray>
#include <QLatin1String>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The one text of the options, exit statuses and environment; the man page
// (desktop/tessaril.1) and the README say the same.
constexpr const char* Usage = "usage: tessaril [--playback | --source NAME] [Qt's options, such as -platform xcb]\n"
                              "       tessaril --list-sources | --version | --help\n";
// Kept apart from Usage so that a rejected argument prints just the two usage lines, while
// printHelp prints both texts.
constexpr const char* Help =
    "Shows the sound the computer hears, or plays, as twenty frequency bands, live.\n"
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

// The option an argument names, with one dash or two, as the parser takes them: "help" for
// "-help" and "--help"; null for anything else.
const char* optionNamed(const char* argument)
{
    // Two dashes are tested first: the single-dash case below would also match "--help" and yield
    // "-help", which equals no option name.
    if (std::strncmp(argument, "--", 2) == 0)
        return argument + 2;
    // An empty argument has the terminator at index 0 and gives null; a lone "-" gives an empty
    // name.
    return argument[0] == '-' ? argument + 1 : nullptr;
}

// Qt's options for a window's application: those that take a value (as the next argument, or
// after '='), then those that take none.
constexpr std::array<const char*, 13> QtOptionsWithValue{
    "platform",     "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "qmljsdebugger",      "session",       "display", "geometry",        "style",
    "stylesheet"};
// Matched by whole name only, so "-reverse" is taken out but "-reverse=1" stays in and reaches the
// parser.
constexpr std::array<const char*, 5> QtFlags{"reverse", "widgetcount", "nograb", "dograb", "sync"};

}  // namespace

ProgramOptions::ProgramOptions()
{
    // Without this mode the parser would split "-source" into the one-letter options s, o, u and
    // so on; optionNamed likewise treats one dash and two alike.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const QCommandLineOption* option : all)
        parser.addOption(*option);
}

bool ProgramOptions::answeredWithoutWindow(int argc, char* argv[])
{
    // Built for its list of options alone; its parser is never run here.
    const ProgramOptions options;
    // Names are compared whole: "-h" gives "h", one of the help option's two names, while
    // "--help=x" matches nothing.
    for (int i = 1; i < argc; ++i)
        if (const char* named = optionNamed(argv[i]))
            for (const QCommandLineOption* option : options.withoutWindow)
                if (option->names().contains(QLatin1String(named)))
                    return true;
    return false;
}

QStringList ProgramOptions::withoutQtOptions(const QStringList& arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray argument = arguments[i].toUtf8();
        // Index 0 is the program's name and is always kept, because the parser skips the first
        // entry. The pointer leads into the bytes of argument, which must outlive both lambdas.
        const char* named = i > 0 ? optionNamed(argument.constData()) : nullptr;
        const auto is = [named](const char* option) { return named && std::strcmp(named, option) == 0; };
        const auto withValue = [named](const char* option) {
            const std::size_t length = std::strlen(option);
            // The '=' test keeps a shorter name from claiming a longer one: "platformtheme=x"
            // begins with "platform", but has 't' at index 8.
            return named && std::strncmp(named, option, length) == 0 && named[length] == '=';
        };
        if (std::any_of(QtFlags.begin(), QtFlags.end(), is)
            || std::any_of(QtOptionsWithValue.begin(), QtOptionsWithValue.end(), withValue))
            continue;
        if (std::any_of(QtOptionsWithValue.begin(), QtOptionsWithValue.end(), is)) {
            // For "-platform xcb" this steps onto "xcb" and the loop's own increment passes it.
            // With no value following, the index merely runs past the end and the loop stops.
            ++i;  // and its value
            continue;
        }
        kept.append(arguments[i]);
    }
    return kept;
}

bool ProgramOptions::read(const QStringList& arguments)
{
    // parse reports failure by its result and leaves ending the program to the caller.
    if (!parser.parse(arguments)) {
        printText(stderr, "tessaril: " + parser.errorText().toStdString() + "\n" + Usage);
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printText(stderr,
                  "tessaril: unknown argument '" + parser.positionalArguments().first().toStdString() + "'\n" + Usage);
        return false;
    }
    // Asked last, since both getters read what the parse above stored.
    if (playback() && hasSource()) {
        printText(stderr,
                  std::string("tessaril: --playback and --source each choose what to record: give one\n") + Usage);
        return false;
    }
    return true;
}

void ProgramOptions::printHelp()
{
    printText(stdout, Usage);
    printText(stdout, Help);
}
