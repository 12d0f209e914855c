/*
 * Drives a test's sound server from outside: a shell script starts, changes and stops it, and
 * pactl is asked about its state. Both factories build an object for a folder, then read that
 * folder's env file, whose variables every later pactl call runs under. A private server is
 * stopped by the destructor, while the fixture's is left running. The waits poll the number of
 * record streams and keep the Qt event loop turning between two looks.
 */
#include "SoundServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int ScriptTimeoutMs = 30000;
constexpr int PollMs = 50;

// True only when the script exits by itself with code 0 within the time limit. Output and errors
// come back merged, so a failure is logged with all the script said.
bool runSoundServerScript(const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(SoundServer::script(), arguments);
    const bool done = process.waitForFinished(ScriptTimeoutMs);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (!done || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "sound-server.sh" << arguments.join(u' ') << "failed:" << text;
        if (!done) {
            process.kill();
            process.waitForFinished();
        }
        return false;
    }
    return true;
}

} // namespace

QString SoundServer::script()
{
    return QStringLiteral(TESSARIL_SOUND_SERVER_SCRIPT);
}

SoundServer::SoundServer(QString folder, int sources, bool owned) : dir(std::move(folder)), sourceCount(sources), owned(owned) {}

SoundServer::~SoundServer()
{
    if (owned)
        stop();
}

std::unique_ptr<SoundServer> SoundServer::fixture()
{
    const QString folder = qEnvironmentVariable("TESSARIL_SOUND_SERVER_DIR");
    if (folder.isEmpty()) {
        qWarning("TESSARIL_SOUND_SERVER_DIR is not set: run this test through ctest");
        return nullptr;
    }
    int sources = 0;
    // Counts src.fifo, src2.fifo, src3.fifo and so on up to the first gap: with src.fifo and
    // src2.fifo there, the third look is for src3.fifo and the count stays 2.
    while (QFile::exists(folder + (sources == 0 ? QStringLiteral("/src.fifo") : QStringLiteral("/src%1.fifo").arg(sources + 1))))
        ++sources;
    std::unique_ptr<SoundServer> server(new SoundServer(folder, sources, false));
    server->running = true;
    if (!server->readEnvironment() || server->recordStreams() < 0) {
        qWarning().noquote() << "no sound server answers in" << folder;
        return nullptr;
    }
    return server;
}

SoundServer::Kind SoundServer::kindToTest()
{
    return qEnvironmentVariable("TESSARIL_TEST_SOUND_SERVER") == QStringLiteral("pipewire") ? Kind::PipeWire
                                                                                            : Kind::PulseAudio;
}

std::unique_ptr<SoundServer> SoundServer::startPrivate(int sources, Kind kind, int sinks)
{
    auto temporary = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tessaril-pulse-XXXXXX"));
    if (!temporary->isValid())
        return nullptr;
    std::unique_ptr<SoundServer> server(new SoundServer(temporary->path(), sources, true));
    // The folder belongs to the server object. Members go after the destructor's body, so it still
    // exists while the stop script runs.
    server->temporary = std::move(temporary);
    QStringList arguments{QStringLiteral("start"), server->dir, QStringLiteral("--sources"), QString::number(sources),
                          QStringLiteral("--sinks"), QString::number(sinks),
                          QStringLiteral("--owner"), QString::number(QCoreApplication::applicationPid())};
    if (kind == Kind::PipeWire)
        arguments << QStringLiteral("--pipewire");
    if (!runSoundServerScript(arguments))
        return nullptr;
    // Set before the environment is read: if that fails, dropping the object still stops the
    // server just started. After a failed start it is still false, and no stop script runs.
    server->running = true;
    if (!server->readEnvironment())
        return nullptr;
    return server;
}

bool SoundServer::readEnvironment()
{
    QFile file(dir + QStringLiteral("/env"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Lines of the form: export NAME='value'
    static const QRegularExpression line(QStringLiteral("^export ([A-Z_]+)='([^']*)'$"));
    // Starts from this process's environment so that children keep PATH and the rest; the file's
    // values replace those of the same name.
    env = QProcessEnvironment::systemEnvironment();
    for (const QString& text : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            env.insert(m.captured(1), m.captured(2));
    }
    return env.contains(QStringLiteral("PULSE_SERVER"));
}

void SoundServer::useInThisProcess() const
{
    for (const char* name : {"PULSE_SERVER", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "PULSE_COOKIE"})
        qputenv(name, env.value(QString::fromLatin1(name)).toLocal8Bit());
}

QString SoundServer::fifo(int source) const
{
    return source == 1 ? dir + QStringLiteral("/src.fifo") : dir + QStringLiteral("/src%1.fifo").arg(source);
}

std::optional<QString> SoundServer::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(ScriptTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning().noquote() << "pactl" << arguments.join(u' ') << "failed:" << process.readAllStandardError();
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

int SoundServer::recordStreams() const
{
    const std::optional<QString> list =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
    if (!list)
        return -1;
    // One line is one stream. Skipping empty parts drops the piece after the last newline, so two
    // lines count as 2 and no output as 0.
    return int(list->split(u'\n', Qt::SkipEmptyParts).size());
}

bool SoundServer::waitRecording(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // No answer (-1) counts as not recording yet, so a server still coming up is asked again. The
    // deadline is checked after the look, so even a timeout of 0 looks once.
    while (recordStreams() <= 0) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(PollMs);
    }
    return true;
}

bool SoundServer::waitNotRecording(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    // Only a real 0 ends the wait: a server that does not answer (-1) is not taken for one without
    // streams.
    while (recordStreams() != 0) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(PollMs);
    }
    return true;
}

void SoundServer::drainFifos() const
{
    char scrap[65536];
    for (int k = 1; k <= sourceCount; ++k) {
        // O_NONBLOCK lets the open succeed without a writer and keeps the reads from waiting: an
        // empty pipe gives 0 or an error, and either ends the loop.
        const int fd = ::open(fifo(k).toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        while (::read(fd, scrap, sizeof scrap) > 0) {
        }
        ::close(fd);
    }
}

bool SoundServer::stop()
{
    if (!running)
        return true;
    // Cleared before the script runs, so the destructor does not stop the server a second time,
    // even when this stop fails.
    running = false;
    return runScript({QStringLiteral("stop"), dir});
}

bool SoundServer::runScript(const QStringList& arguments) const
{
    return runSoundServerScript(arguments);
}

// Leaves `running` alone: after KILL the object still counts as running, and an owned server still
// gets its stop script at the end.
bool SoundServer::signal(const QString& name)
{
    return runScript({QStringLiteral("kill"), dir, name});
}

bool SoundServer::restart()
{
    return runScript({QStringLiteral("restart"), dir});
}

bool SoundServer::addSource(int source, bool makeDefault)
{
    QStringList arguments{QStringLiteral("add-source"), dir};
    if (source > 0)
        arguments << QString::number(source);
    if (source > 0 && !makeDefault)
        arguments << QStringLiteral("--not-default");
    if (!runScript(arguments))
        return false;
    // Holds the highest source number, not a tally: from 2, adding source 4 gives 4, adding source
    // 1 again leaves 2, and 0 gives 3.
    sourceCount = std::max(sourceCount, source > 0 ? source : sourceCount + 1);
    return true;
}

bool SoundServer::isRunning() const
{
    return running;
}

QString SoundServer::sinkName(int sink)
{
    return sink == 1 ? QStringLiteral("out") : QStringLiteral("out%1").arg(sink);
}

bool SoundServer::addSink(int sink)
{
    return runScript({QStringLiteral("add-sink"), dir, QString::number(sink)});
}

bool SoundServer::removeSource(int source)
{
    return runScript({QStringLiteral("remove-source"), dir, QString::number(source)});
}

QString SoundServer::sourceName(int source)
{
    return source == 1 ? QStringLiteral("fifo_src") : QStringLiteral("fifo_src%1").arg(source);
}

// Sinks are not counted in this object, so the caller keeps track of which numbers are loaded.
bool SoundServer::removeSink(int sink)
{
    return runScript({QStringLiteral("remove-sink"), dir, QString::number(sink)});
}
