#pragma once

#include "ClientIdentity.h"
#include "PulseConnection.h"
#include "PulseTarget.h"
#include "Source.h"

#include <pulse/introspect.h>

#include <cstdint>
#include <string>

namespace tessaril {

// A connection to the sound server that watches where a recording of `source` takes its sound
// from: the default source for the default input, a source by name for an input picked by
// name; for an output, the monitor source of the default sink or of the sink picked by name,
// found by name from the server's answer (the sink's monitor_source_name, not the
// @DEFAULT_MONITOR@ alias, which pipewire-pulse has been seen to resolve to a microphone); for
// one program, the monitor of the sink its newest playing stream goes to, and that stream. The
// server's events (a new default, sources, sinks or streams coming and going, a stream moved)
// make it ask again. It does not decide when to try again (see PulseConnection). Runs on a
// libpulse main loop: every call, and every listener call, happens with that loop's lock held.
class PulseWatch final : private PulseConnection::Listener {
public:
    class Listener {
    public:
        virtual void serverReady() = 0;
        virtual void serverGone(const std::string& why) = 0;
        // Where to record from; empty when the server has nothing of the source now (no
        // default, the device unplugged, the program not playing). Told after every connection
        // and after every change the server reports.
        virtual void sourceToRecord(const PulseTarget& target) = 0;

    protected:
        ~Listener() = default;
    };

    PulseWatch(pa_mainloop_api* api, const Source& source, const ClientIdentity& identity, Listener& listener);
    PulseWatch(const PulseWatch&) = delete;
    PulseWatch& operator=(const PulseWatch&) = delete;

    bool connect() { return connection.connect(); }
    bool hasConnection() const { return connection.hasConnection(); }
    pa_context* readyContext() const { return connection.readyContext(); }
    const std::string& failure() const { return connection.failure(); }
    // Asks the server again where to record, as after one of its events; the answer comes
    // through sourceToRecord.
    void askAgain() { ask(); }

private:
    // PulseConnection::Listener
    void serverReady() override;
    void serverGone(const std::string& why) override;
    void serverEvent(pa_subscription_event_type_t type, std::uint32_t index) override;

    void ask();
    void askSink(const char* name);
    void answer(const PulseTarget& target);

    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSourceInfo(pa_context* context, const pa_source_info* info, int last, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int last, void* self);
    static void onStreamInfo(pa_context* context, const pa_sink_input_info* info, int last, void* self);

    const Source source;
    Listener& listener;
    PulseConnection connection;
    bool asking = false;    // a question is on its way
    bool askedMeanwhile = false;  // and something changed meanwhile
    PulseTarget found;      // the answer, while it comes in
    std::uint32_t foundSink = PA_INVALID_INDEX;  // the sink the program's stream found plays to
    bool foundPlaying = false;                   // that stream is not corked
};

} // namespace tessaril
