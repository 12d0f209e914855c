#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <array>
#include <string>

// The program's own options, listed once: the parser reads them, and the ones answered without
// a window are told from the same list before any application object exists. Qt's options are
// taken out of the arguments before these are read.
class ProgramOptions {
public:
    ProgramOptions();

    // Whether the arguments ask for --help, --version or --list-sources: a plain application
    // object answers them, so that they work where there is no display.
    static bool answeredWithoutWindow(int argc, char* argv[]);

    // False, having said why on standard error, for arguments that are not the program's.
    bool read(const QStringList& arguments);

    // The arguments without Qt's own options (-platform xcb, -style=fusion, -reverse...), as
    // the window's application object takes them out: a plain one leaves them in.
    static QStringList withoutQtOptions(const QStringList& arguments);

    bool playback() const { return parser.isSet(playbackOption); }
    bool hasSource() const { return parser.isSet(sourceOption); }
    std::string source() const { return parser.value(sourceOption).toStdString(); }
    bool version() const { return parser.isSet(versionOption); }
    bool help() const { return parser.isSet(helpOption); }

    // The usage and the help, on standard output.
    static void printHelp();

private:
    QCommandLineOption playbackOption{QStringLiteral("playback")};
    QCommandLineOption sourceOption{QStringLiteral("source"), QString(), QStringLiteral("NAME")};
    QCommandLineOption listSourcesOption{QStringLiteral("list-sources")};
    QCommandLineOption versionOption{QStringLiteral("version")};
    QCommandLineOption helpOption{{QStringLiteral("h"), QStringLiteral("help")}};
    // Every option, and of them the ones that need no window.
    const std::array<const QCommandLineOption*, 5> all{&playbackOption, &sourceOption, &listSourcesOption,
                                                       &versionOption, &helpOption};
    const std::array<const QCommandLineOption*, 3> withoutWindow{&listSourcesOption, &versionOption, &helpOption};
    QCommandLineParser parser;
};
