#pragma once

#include "PulseRecordStream.h"
#include "PulseWatch.h"
#include "SoundInput.h"

#include <pulse/thread-mainloop.h>

#include <memory>
#include <string>

// The recording over libpulse, on a main loop thread of its own. It decides when to record:
// as soon as the server has a default source, again after the stream or the server was lost,
// and anew when the default changes while the recording followed it. A source the user chose
// for this program in a mixer is kept (the server remembers it and gives it to every new stream).
class PulseInput final : public SoundInput, private PulseWatch::Listener, private PulseRecordStream::Listener {
public:
    PulseInput() = default;
    ~PulseInput() override;

    void start(const CaptureFormat& format, const ClientIdentity& identity, tessaril::BlockQueue& queue,
               SoundInputListener& listener) override;
    void stop() override;
    void resume() override;

private:
    // PulseWatch::Listener
    void serverReady() override;
    void serverGone() override;
    void defaultSource(const std::string& name) override;
    // PulseRecordStream::Listener
    void streamReady() override;
    void streamMoved() override;
    void streamEnded() override;
    void blocksQueued() override;

    void record();
    void endStream();
    void retryLater();
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_threaded_mainloop* loop = nullptr;
    std::unique_ptr<PulseWatch> watch;
    std::unique_ptr<PulseRecordStream> stream;
    pa_time_event* retry = nullptr;
    int retryMs = 0;

    CaptureFormat format;
    ClientIdentity identity;
    tessaril::BlockQueue* queue = nullptr;
    SoundInputListener* listener = nullptr;

    std::string defaultName;      // the server's default source, as last told
    std::string followedDefault;  // the default when the stream was made
    bool streamStarted = false;   // the server accepted the stream
};
