/*
 * Runs paplay as a child process, hands it the whole sound on standard input and ends it with the
 * object. A start that fails leaves the process not running, so started() tells the caller.
 */
#include "SinkPlayer.h"

SinkPlayer::SinkPlayer(const QProcessEnvironment& server, const QString& sink, const std::vector<std::uint8_t>& sound,
                       const QString& program)
{
    process.setProcessEnvironment(server);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("paplay"), {QStringLiteral("--raw"), QStringLiteral("--format=u8"),
                                             QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                             QStringLiteral("--client-name=") + program,
                                             QStringLiteral("--property=application.name=") + program,
                                             QStringLiteral("-d"), sink});
    if (!process.waitForStarted(10000))
        return;
    process.write(reinterpret_cast<const char*>(sound.data()), static_cast<qint64>(sound.size()));
    // The channel closes only after the buffered bytes have gone out, so closing right after
    // write() loses nothing.
    process.closeWriteChannel();  // paplay ends once it has played it all
}

SinkPlayer::~SinkPlayer()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}
