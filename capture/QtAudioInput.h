#pragma once

#include "BlockCutter.h"
#include "SoundInput.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QAudioSource;
class QIODevice;

// The recording over Qt Multimedia, for platforms without libpulse (Windows, macOS). It runs
// on the thread that starts it, records from Qt's default input, starts again on that
// platform's default when the inputs change, and tries again every few seconds after a loss.
class QtAudioInput final : public QObject, public SoundInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    bool start(const CaptureFormat& format, const ClientIdentity& identity, tessaril::BlockQueue& queue,
               SoundInputListener& listener) override;
    void stop() override;
    void resume() override;

private:
    void record();
    void endStream();
    void dropSource();
    void onStateChanged();

    QMediaDevices devices;
    QTimer retry;
    std::unique_ptr<QAudioSource> source;
    QPointer<QIODevice> io;  // owned by source; Qt deletes it when the stream fails
    QAudioDevice recordingFrom;
    std::unique_ptr<tessaril::BlockCutter> cutter;
    CaptureFormat format;
    tessaril::BlockQueue* queue = nullptr;
    SoundInputListener* listener = nullptr;
    bool started = false;  // recordingStarted() told, and recordingLost() not since
};
