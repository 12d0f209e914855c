#pragma once

#include "PulseRecordStream.h"
#include "PulseServer.h"
#include "PulseTarget.h"
#include "PulseTimer.h"
#include "SoundInput.h"

#include <pulse/thread-mainloop.h>

#include <memory>
#include <string>

namespace tessaril {

// The recording over libpulse, on the process's libpulse thread, from the process's picture of
// the sound server (PulseServer). It decides when to record: as soon as the server has the
// source to record (targetFor), again after the stream or the server was lost, and anew when the
// place to record changes: a new default that the recording follows, or the program's new
// stream. For the default input, a source the user chose for this program in a mixer is kept
// (the server remembers it and gives it to every new stream). Every other stream keeps to the
// source found for it by name and ends with it; a device picked by name is waited for while it
// is not there, never replaced by another. For an output or a program, time goes on in silence
// while the server has nothing of it to record (the feed decides that). A stream refused or
// ended, and a server with nothing to record, are tried again by attempt(), after the feed's
// retry wait, one attempt waiting at a time; a connection that failed or was lost is tried
// again by the picture, after the feed's wait too where that is the shortest.
class PulseInput final : public SoundInput, private PulseServer::Observer, private PulseRecordStream::Listener {
public:
    PulseInput() = default;
    ~PulseInput() override;

    bool start(const SoundSource& wanted, const ClientIdentity& identity, CaptureFeed& feed) override;
    void stop() override;
    void resume() override;

private:
    // PulseServer::Observer
    void serverChanged() override;
    void serverGone(const std::string& why) override;
    int retryWaitMs() override;
    // PulseRecordStream::Listener
    void streamReady() override;
    void streamMoved() override;
    void streamEnded(int error) override;

    void sourceToRecord(const PulseTarget& target);
    void attempt();
    void retryLater();
    void record();
    void stopRecording();
    bool followsMixer() const;
    std::string nothingToRecord() const;
    void keepTime();
    void keepTimeLater();
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }

    std::shared_ptr<PulseServer> server;   // the process's picture of the server, while recording
    pa_threaded_mainloop* loop = nullptr;  // its libpulse thread's loop
    std::unique_ptr<PulseRecordStream> stream;
    PulseTimer retry{[this] { attempt(); }};     // the attempt that waits, if any
    PulseTimer silence{[this] { keepTime(); }};  // when the feed's next block of silence is due

    SoundSource chosen;
    ClientIdentity identity;
    CaptureFeed* feed = nullptr;

    PulseTarget target;        // where to record, as the server last told it
    PulseTarget followed;      // that place when the stream was made
    bool targetKnown = false;  // target is the connected server's answer
    bool askedAgain = false;   // the server is asked again: its answer is news, changed or not
};

}  // namespace tessaril
