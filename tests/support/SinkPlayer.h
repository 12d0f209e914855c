#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <vector>

// Plays sound into a sink of a test's sound server, as any program playing music does: paplay
// streams unsigned 8-bit mono at 44,100 Hz to the sink, in real time, under the program's
// name (application.name) it is given. The sound is handed to paplay as the event loop runs;
// it stops when this object goes.
class SinkPlayer {
public:
    SinkPlayer(const QProcessEnvironment& server, const QString& sink, const std::vector<std::uint8_t>& sound,
               const QString& program = QStringLiteral("test player"));
    ~SinkPlayer();
    SinkPlayer(const SinkPlayer&) = delete;
    SinkPlayer& operator=(const SinkPlayer&) = delete;

    bool started() const { return process.state() == QProcess::Running; }

private:
    QProcess process;
};
