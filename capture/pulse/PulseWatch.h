#pragma once

#include "ClientIdentity.h"
#include "SourceKind.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>

#include <string>

namespace tessaril {

// A connection to the sound server that watches which source a recording of `source` takes
// from: the default source for the input; for what is played, the monitor source of the
// default sink, found by name from the server's answer (the sink's monitor_source_name, not
// the @DEFAULT_MONITOR@ alias, which pipewire-pulse has been seen to resolve to a microphone).
// The server's events (a new default, sources or sinks coming and going) make it ask again.
// It does not decide when to try again: a connection that fails or is lost is let go and told
// to the listener, whose next connect() makes a new one. A server that accepts the connection
// but does not finish it in ConnectLimitMs (one that hangs) counts as failed. Runs on a
// libpulse main loop: every call, and every listener call, happens with that loop's lock held.
class PulseWatch {
public:
    class Listener {
    public:
        virtual void serverReady() = 0;
        // The connection failed or was lost and has been let go, and why (libpulse's words);
        // not told for a connect() that returned false.
        virtual void serverGone(const std::string& why) = 0;
        // The name of the source to record from, empty when the server has none (no default
        // source; for what is played, no default sink); told after every connection and after
        // every change the server reports.
        virtual void sourceToRecord(const std::string& name) = 0;
    protected:
        ~Listener() = default;
    };

    PulseWatch(pa_mainloop_api* api, SourceKind source, const ClientIdentity& identity, Listener& listener);
    ~PulseWatch();
    PulseWatch(const PulseWatch&) = delete;
    PulseWatch& operator=(const PulseWatch&) = delete;

    // Starts connecting unless a connection is made or under way. False if it failed at once;
    // failure() then says why.
    bool connect();
    bool hasConnection() const { return context != nullptr; }  // made or under way
    pa_context* readyContext() const { return ready ? context : nullptr; }
    const std::string& failure() const { return lastFailure; }

private:
    void drop();
    void fail(const std::string& why);
    void askDefault();
    void answer(const std::string& name);

    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int last, void* self);
    static void onLimit(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_mainloop_api* api;
    const SourceKind kind;
    const ClientIdentity identity;
    Listener& listener;
    pa_context* context = nullptr;
    bool ready = false;
    pa_time_event* limit = nullptr;  // the end of the time a connection under way is given
    bool inConnect = false;          // pa_context_connect() is running: a failure is its result
    bool asking = false;     // a question about the default is on its way
    bool askAgain = false;   // and something changed meanwhile
    std::string monitor;     // the default sink's monitor, while its answer comes in
    std::string lastFailure;
};

} // namespace tessaril
