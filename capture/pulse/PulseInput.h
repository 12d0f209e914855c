#pragma once

#include "PulseLoop.h"
#include "PulseRecordStream.h"
#include "PulseWatch.h"
#include "SoundInput.h"

#include <pulse/thread-mainloop.h>

#include <memory>
#include <string>

namespace tessaril {

// The recording over libpulse, on the process's libpulse thread (PulseThread). It decides when to record:
// as soon as the server has the source to record (PulseWatch), again after the stream or the
// server was lost, and anew when the place to record changes: a new default that the
// recording follows, or the program's new stream. For the default input, a source the user
// chose for this program in a mixer is kept (the server remembers it and gives it to every new
// stream). Every other stream keeps to the source found for it by name and ends with it; a
// device picked by name is waited for while it is not there, never replaced by another. For
// an output or a program, time goes on in silence while the server has nothing of it to
// record (the sink decides that). Whatever failed (no server, a connection lost, a stream
// refused or ended), the next attempt is made by attempt(), after the sink's retry wait; one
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
    void sourceToRecord(const PulseTarget& target) override;
    // PulseRecordStream::Listener
    void streamReady() override;
    void streamMoved() override;
    void streamEnded(int error) override;

    void attempt();
    void retryLater();
    void record();
    void stopRecording();
    bool followsMixer() const;
    std::string nothingToRecord() const;
    void keepTimeLater();
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void onSilence(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    std::shared_ptr<PulseThread> thread;  // the process's libpulse thread, while recording
    pa_threaded_mainloop* loop = nullptr;  // its loop
    std::unique_ptr<PulseWatch> watch;
    std::unique_ptr<PulseRecordStream> stream;
    pa_time_event* retry = nullptr;    // the attempt that waits, if any
    pa_time_event* silence = nullptr;  // when the sink's next block of silence is due

    Source chosen;
    ClientIdentity identity;
    CaptureSink* sink = nullptr;

    PulseTarget target;    // where to record, as the server last told it
    PulseTarget followed;  // that place when the stream was made
};

} // namespace tessaril
