#pragma once

#include "CaptureFeed.h"
#include "ClientIdentity.h"
#include "SoundInput.h"
#include "SoundSource.h"
#include "Trouble.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tessaril {

// The program's sound input: records the system's default input, what the computer plays, or
// an input, an output or a program picked by name (SoundSource), and hands every whole block of
// BufferSize bytes to OnData, in recording order, on the thread that runs the event loop.
// Whatever chunk sizes the sound system delivers, OnData only ever sees whole blocks.
//
// Once open, it keeps recording through the life of a desktop: it waits for a sound server
// and a device when there are none, follows the default device when the user changes it, and
// records again after the server restarted or the device was unplugged. Nothing it does waits
// on the sound system: open() and close() return at once. close() may be called any number of
// times, also when open() failed; no OnData call follows it. Destroying it closes it.
class WaveInput : public QObject {
    Q_OBJECT

public:
    using DataEvent = std::function<void(QObject* sender, const std::uint8_t* data, int size)>;

    explicit WaveInput(QObject* parent = nullptr);
    ~WaveInput() override;

    // Starts recording in the background. False for settings that cannot be recorded and when
    // the recording's thread cannot be made; a missing server or device is waited for, not a
    // failure.
    bool open();
    void close();
    bool isOpen() const { return input != nullptr; }
    // A stream records and has not been lost since.
    bool isRecording() const { return recording; }

    // Settings, read by open(). Defaults are those of a fresh component; the window sets
    // samples, BufferSize and source. What is recorded is always unsigned 8-bit mono, 128 the
    // zero line.
    int samples = 8000;     // samples per second
    int BufferSize = 2048;  // bytes per block handed to OnData
    int MaxBuffers = 2;     // whole blocks waiting for OnData, 1..9; the sound system holds the rest
    tessaril::SoundSource source;  // the default input unless set
    // How sound servers and mixers name the recording; the owner sets it. Without a stream name
    // of its own the recording is listed under its source's (streamName()).
    ClientIdentity client;

    DataEvent OnData;

signals:
    // Recording stopped without close() being called: the server or the device went away. The
    // input stays open and records again as soon as there is something to record from.
    void lost();
    // Recording began: after open(), and again after every lost(). Following the default
    // device to another one is the same recording going on: blocks simply come from there.
    void recordingStarted();
    // An attempt to record failed, and why; Trouble::None once sound is heard again after it.
    void cannotRecord(tessaril::Trouble why);

private:
    class Reports;

    void deliver(std::uint64_t session);
    void onLost(std::uint64_t session);
    void onStarted(std::uint64_t session);
    void onTrouble(std::uint64_t session, Trouble why, const QString& detail);

    std::unique_ptr<SoundInput> input;
    std::unique_ptr<Reports> reports;
    std::unique_ptr<CaptureFeed> feed;
    std::vector<std::uint8_t> block;   // the block OnData is looking at
    std::uint64_t session = 0;         // counts open() calls: reports of an earlier one are stale
    std::atomic<bool> deliveryPosted{false};
    bool recording = false;
};

} // namespace tessaril
