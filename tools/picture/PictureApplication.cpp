/*
 * Starts Qt with the message filter installed first, so that it already covers what Qt says while
 * starting.
 */
#include "PictureApplication.h"

#include <QFont>
#include <QFontMetrics>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace tessaril {

namespace {

void onlyFatal(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg)
        std::fprintf(stderr, "tessaril-analyze: %s\n", message.toLocal8Bit().constData());
}

} // namespace

PictureApplication::PictureApplication()
{
    qInstallMessageHandler(onlyFatal);
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE})
        sigaddset(&stops, signal);
    // Threads inherit their creator's mask, so any started by emplace keep these signals blocked
    // after the caller's own mask is restored.
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    application.emplace(argc, argv.data());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool PictureApplication::hasFonts() const
{
    // A digit stands in for all text here.
    return QFontMetrics(QFont()).inFont(QLatin1Char('0'));
}

} // namespace tessaril
