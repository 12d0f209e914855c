#pragma once

#include "SoundInput.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>

#include <string>

// A connection to the sound server that watches its default source: the server's events (a
// new default, sources coming and going) make it ask for the default source again. It does not
// decide when to try again: a connection that fails or is lost is let go and told to the
// listener, whose next connect() makes a new one. A server that accepts the connection but
// does not finish it in ConnectLimitMs (one that hangs) counts as failed. Runs on a libpulse
// main loop: every call, and every listener call, happens with that loop's lock held.
class PulseWatch {
public:
    class Listener {
    public:
        virtual void serverReady() = 0;
        // The connection failed or was lost and has been let go; not told for a connect()
        // that returned false.
        virtual void serverGone() = 0;
        // The default source's name, empty when the server has none; told after every
        // connection and after every change the server reports.
        virtual void defaultSource(const std::string& name) = 0;
    protected:
        ~Listener() = default;
    };

    PulseWatch(pa_mainloop_api* api, const ClientIdentity& identity, Listener& listener);
    ~PulseWatch();
    PulseWatch(const PulseWatch&) = delete;
    PulseWatch& operator=(const PulseWatch&) = delete;

    // Starts connecting unless a connection is made or under way. False if it failed at once.
    bool connect();
    bool hasConnection() const { return context != nullptr; }  // made or under way
    pa_context* readyContext() const { return ready ? context : nullptr; }

private:
    void drop();
    void fail();
    void askDefault();

    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onLimit(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_mainloop_api* api;
    const ClientIdentity identity;
    Listener& listener;
    pa_context* context = nullptr;
    bool ready = false;
    pa_time_event* limit = nullptr;  // the end of the time a connection under way is given
    bool inConnect = false;          // pa_context_connect() is running: a failure is its result
    bool asking = false;     // a question about the default is on its way
    bool askAgain = false;   // and something changed meanwhile
};
