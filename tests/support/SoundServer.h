#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A sound server run by scripts/sound-server.sh, with pipe sources to feed known sound:
// either the one the test fixture started (its folder named by the environment variable
// TESSARIL_SOUND_SERVER_DIR) or a private one that this object starts and stops.
class SoundServer {
public:
    enum class Kind { PulseAudio, PipeWire };

    // The server the test fixture started (folder in TESSARIL_SOUND_SERVER_DIR), or null.
    static std::unique_ptr<SoundServer> fixture();
    // A server of our own in a temporary folder, stopped when this object goes.
    // With `sinks`, null sinks out, out2, ... too, the last the default sink.
    static std::unique_ptr<SoundServer> startPrivate(int sources = 1, Kind kind = Kind::PulseAudio, int sinks = 0);
    // The kind named by TESSARIL_TEST_SOUND_SERVER ("pulseaudio", the default, or "pipewire").
    static Kind kindToTest();

    ~SoundServer();

    // The client environment of this server (PULSE_SERVER and friends).
    QProcessEnvironment environment() const { return env; }
    // Points this process's sound clients (Qt Multimedia, libpulse) at the server. Call it
    // before Qt first looks for sound devices: Qt connects once per process.
    void useInThisProcess() const;

    QString folder() const { return dir; }
    // FIFO of pipe source 1, 2, ...: fifo_src feeds src.fifo, fifo_src2 src2.fifo.
    QString fifo(int source) const;
    int sources() const { return sourceCount; }
    // FIFO of the server's default source, the last one started.
    QString defaultFifo() const { return fifo(sourceCount); }

    // Record streams on the server (`pactl list short source-outputs`), -1 if it does not answer.
    int recordStreams() const;
    // Polls until a record stream exists, running the event loop meanwhile.
    bool waitRecording(int timeoutMs = 10000) const;
    // Polls until no record stream exists.
    bool waitNotRecording(int timeoutMs = 10000) const;
    // Throws away sound left in the FIFOs (a pipe source reads them only while recording).
    void drainFifos() const;

    // Runs pactl against the server; its output, or nothing when it failed.
    std::optional<QString> pactl(const QStringList& arguments) const;

    // Stops the server, for tests of a server that goes away.
    bool stop();
    bool isRunning() const;
    // Sends SIGNAL ("KILL", "TERM", "STOP", "CONT") to the process that clients talk to.
    bool signal(const QString& name);
    // Starts that process again after KILL or TERM, with the same sources.
    bool restart();
    // Loads pipe source N (1-based; 0: one more than there are) and makes it the default
    // unless told not to.
    bool addSource(int source = 0, bool makeDefault = true);
    // Unloads pipe source N: the microphone unplugged.
    bool removeSource(int source);
    // The server's name of pipe source N: fifo_src, fifo_src2, ...
    static QString sourceName(int source);
    // Null sink N (1-based): out, out2, ...; loaded and made the default, or unloaded.
    static QString sinkName(int sink);
    bool addSink(int sink);
    bool removeSink(int sink);

    static QString script();

private:
    SoundServer(QString folder, int sources, bool owned);
    bool readEnvironment();
    bool runScript(const QStringList& arguments) const;

    QString dir;
    int sourceCount = 1;
    bool owned = false;
    bool running = false;
    QProcessEnvironment env;
    std::unique_ptr<QTemporaryDir> temporary;  // for private servers
};
