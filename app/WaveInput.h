#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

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
    int MaxBuffers = 2;        // buffers of slack the sound server may hold for us
    int device = wvMapper;
    QString FileName;          // always empty: nothing is recorded to disk

    DataEvent OnData;

signals:
    // Recording stopped without close() being called: the server or the device went away.
    void lost();

private:
    void readAvailable();
    void onStateChanged();

    std::unique_ptr<QAudioSource> source;
    QIODevice* stream = nullptr;   // owned by source
    QByteArray pending;            // bytes of the buffer being filled
    qsizetype pendingFill = 0;
};
