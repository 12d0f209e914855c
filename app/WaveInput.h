#pragma once

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAudioSource;
class QIODevice;

// The program's sound input: records the system's default input device and hands every
// full buffer of BufferSize bytes to OnData, in recording order, on the thread that runs
// the event loop. Whatever chunk sizes the sound server delivers, OnData only ever sees
// whole buffers; a partial buffer left at close is dropped.
//
// open() reports whether recording started; a missing device or a refused format makes it
// fail quietly. close() stops recording and may be called any number of times, also when
// open() failed; no OnData call follows it. If the sound server goes away while recording,
// the input closes itself. Destroying it closes it.
class WaveInput : public QObject {
    Q_OBJECT

public:
    // The device choice: the system's default input.
    static constexpr int wvMapper = -1;

    using DataEvent = std::function<void(QObject* sender, const std::uint8_t* data, int size)>;

    explicit WaveInput(QObject* parent = nullptr);
    ~WaveInput() override;

    bool open();
    void close();
    bool isOpen() const;

    // Settings, read by open(). Defaults are those of a fresh component; the window sets
    // samples and BufferSize.
    int samples = 8000;        // samples per second
    int BufferSize = 2048;     // bytes per buffer handed to OnData
    int channels = 1;          // mono
    int SampleBits = 8;        // unsigned 8-bit, 128 = zero line
    int MaxBuffers = 2;        // buffers in rotation, 1..9; the sound server queues for us, so only checked
    int device = wvMapper;
    QString FileName;          // always empty: nothing is recorded to disk

    DataEvent OnData;

signals:
    // Recording stopped without close() being called: the server or the device went away.
    void lost();

private:
    void readAvailable();
    void onStateChanged();
    void checkStall();
    bool sourceFailed() const;
    void lose();
    QAudioDevice chosenDevice() const;
    void release();

    std::unique_ptr<QAudioSource> source;
    // Qt keeps a stream whose source was removed (a microphone pulled out) idle instead
    // of failing it, so a recording that has heard nothing for a while asks the server
    // whether its source is still there.
    QTimer stallCheck;
    bool heardSinceCheck = false;
    QByteArray recordingFrom;      // id of the device being recorded
    // Owned by source; Qt deletes it by itself when the stream fails, hence the QPointer.
    QPointer<QIODevice> stream;
    QByteArray pending;            // bytes of the buffer being filled
    qsizetype pendingFill = 0;
    int blockBytes = 0;            // BufferSize as it was at open()
    // A source released from inside one of its own signals: deleted once that signal is done.
    std::vector<std::unique_ptr<QAudioSource>> retired;
    int signalDepth = 0;           // > 0 while a signal of source is being handled
    QElapsedTimer sinceOpen;       // for the timing shown in the tessaril.input debug log
    qint64 lastBlockMs = 0;
    qint64 blocksDelivered = 0;

    void noteBlock();
};
