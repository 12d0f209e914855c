#pragma once

#include "PulseConnection.h"
#include "PulseLoop.h"
#include "RetryBackoff.h"
#include "SourceWatch.h"

#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

#include <memory>

namespace tessaril {

// What the sound server offers to record, on the process's libpulse thread (PulseThread): its
// sources that are not monitors (the inputs), its sinks (the outputs, recorded through their
// monitors) and the programs that have a playback stream (sink inputs, named by their
// application name, else their executable's: programName()). Asked again on every device or
// stream that comes or goes; a connection that fails or is lost is tried again on
// RetryBackoff's waits. The list is told when it changes, and once as unreachable while there
// is no server.
class PulseSourceWatch final : public SourceWatch, private PulseConnection::Listener {
public:
    PulseSourceWatch() = default;
    ~PulseSourceWatch() override;

    bool start(const ClientIdentity& identity, Changed changed) override;
    void stop() override;

private:
    // PulseConnection::Listener
    void serverReady() override;
    void serverGone(const std::string& why) override;
    void serverEvent(pa_subscription_event_type_t type, std::uint32_t index) override;

    void attempt();
    void retryLater();
    void list();
    void answered();
    void tell(const SourceListing& listing);

    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    static void onSource(pa_context* context, const pa_source_info* info, int last, void* self);
    static void onSink(pa_context* context, const pa_sink_info* info, int last, void* self);
    static void onStream(pa_context* context, const pa_sink_input_info* info, int last, void* self);

    std::shared_ptr<PulseThread> thread;  // the process's libpulse thread, while watching
    pa_threaded_mainloop* loop = nullptr;  // its loop
    std::unique_ptr<PulseConnection> connection;
    pa_time_event* retry = nullptr;
    RetryBackoff backoff;
    Changed changed;

    int answersDue = 0;     // of the three lists asked for
    bool askAgain = false;  // something changed while they were asked
    SourceListing inputs, outputs, programs;  // the answers as they come in
    SourceListing told;
    bool toldOnce = false;
};

}  // namespace tessaril
