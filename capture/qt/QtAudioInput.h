#pragma once

#include "SoundInput.h"
#include "Trouble.h"

#include <QAudio>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace tessaril {

// The recording over Qt Multimedia, for platforms without libpulse or WASAPI. It runs on the
// thread that starts it and records from Qt's default input or an input Qt lists, picked by
// its id; for what is played, from the monitor of the output where the platform lists one as
// an input (none does with Qt 6.4, which hides monitors: then it says it cannot record what
// is played). One program's sound it cannot record, and says so. It starts again on the
// platform's default when the devices change, and after a loss on the feed's retry waits.
class QtAudioInput final : public QObject, public SoundInput {
public:
    QtAudioInput();
    ~QtAudioInput() override;

    bool start(const SoundSource& source, const ClientIdentity& identity, CaptureFeed& feed) override;
    void stop() override;
    void resume() override;

private:
    QAudioDevice deviceToRecord() const;
    void record();
    void fail(Trouble why, const QString& detail);
    void dropSource();
    void onStateChanged();
    void keepTimeLater();

    QMediaDevices devices;
    QTimer retry;    // single shot: the next attempt
    QTimer silence;  // single shot: the feed's next block of silence
    std::unique_ptr<QAudioSource> source;
    QPointer<QIODevice> io;  // owned by source; Qt deletes it when the stream fails
    QAudioDevice recordingFrom;
    SoundSource chosen;
    CaptureFeed* feed = nullptr;
    bool streaming = false;  // the source's first sound came
};

} // namespace tessaril
