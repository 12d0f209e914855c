#pragma once

#include "PulseRecordStream.h"
#include "PulseWatch.h"
#include "RetryBackoff.h"
#include "SoundInput.h"

#include <pulse/thread-mainloop.h>

#include <memory>
#include <string>

// The recording over libpulse, on a main loop thread of its own. It decides when to record:
// as soon as the server has a default source, again after the stream or the server was lost,
// and anew when the default changes while the recording followed it. A source the user chose
// for this program in a mixer is kept (the server remembers it and gives it to every new stream).
// Whatever failed (no server, a connection lost, a stream refused or ended), the next attempt
// is made by attempt(), after RetryBackoff's wait; one attempt waits at a time.
class PulseInput final : public SoundInput, private PulseWatch::Listener, private PulseRecordStream::Listener {
public:
    PulseInput() = default;
    ~PulseInput() override;

    bool start(const CaptureFormat& format, const ClientIdentity& identity, tessaril::BlockQueue& queue,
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

    void attempt();
    void retryLater();
    void record();
    void endStream();
    void reportLost();
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_threaded_mainloop* loop = nullptr;
    std::unique_ptr<PulseWatch> watch;
    std::unique_ptr<PulseRecordStream> stream;
    pa_time_event* retry = nullptr;  // the attempt that waits, if any
    RetryBackoff backoff;

    CaptureFormat format;
    ClientIdentity identity;
    tessaril::BlockQueue* queue = nullptr;
    SoundInputListener* listener = nullptr;

    std::string defaultName;      // the server's default source, as last told
    std::string followedDefault;  // the default when the stream was made
    bool recording = false;       // recordingStarted() told, and recordingLost() not since
};
