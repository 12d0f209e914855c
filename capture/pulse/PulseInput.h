#pragma once

#include "PulseRecordStream.h"
#include "PulseWatch.h"
#include "RetryBackoff.h"
#include "SoundInput.h"

#include <pulse/thread-mainloop.h>

#include <memory>
#include <string>

namespace tessaril {

// The recording over libpulse, on a main loop thread of its own. It decides when to record:
// as soon as the server has a source to record (PulseWatch), again after the stream or the
// server was lost, and anew when the default changes while the recording followed it. For the
// input, a source the user chose for this program in a mixer is kept (the server remembers it
// and gives it to every new stream). For what is played, the stream keeps to the default
// sink's monitor; when the sink goes while the server stays, time goes on in silence until
// there is a sink to follow again. Whatever failed (no server, a connection lost, a stream
// refused or ended), the next attempt is made by attempt(), after RetryBackoff's wait; one
// attempt waits at a time.
class PulseInput final : public SoundInput, private PulseWatch::Listener, private PulseRecordStream::Listener {
public:
    PulseInput() = default;
    ~PulseInput() override;

    bool start(const Source& source, const ClientIdentity& identity, CaptureSink& sink) override;
    void stop() override;
    void resume() override;

private:
    // PulseWatch::Listener
    void serverReady() override;
    void serverGone(const std::string& why) override;
    void sourceToRecord(const std::string& name) override;
    // PulseRecordStream::Listener
    void streamReady() override;
    void streamMoved() override;
    void streamEnded(int error) override;

    void attempt();
    void retryLater();
    void record();
    void lose();
    bool goesOnInSilence() const;
    void keepTimeLater();
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void onSilence(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_threaded_mainloop* loop = nullptr;
    std::unique_ptr<PulseWatch> watch;
    std::unique_ptr<PulseRecordStream> stream;
    pa_time_event* retry = nullptr;    // the attempt that waits, if any
    pa_time_event* silence = nullptr;  // when the sink's next block of silence is due
    RetryBackoff backoff;

    Source chosen;
    ClientIdentity identity;
    CaptureSink* sink = nullptr;

    std::string defaultName;      // the source to record, as the server last told it
    std::string followedDefault;  // that source when the stream was made
};

} // namespace tessaril
