#pragma once

#include "ClientIdentity.h"
#include "PulseTimer.h"

#include <pulse/context.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>

#include <cstdint>
#include <string>

namespace tessaril {

// One connection to the sound server, under the program's name and icon, that tells its
// listener when it is ready, when it failed or was lost, and the server's events it asked
// for. It does not decide when to try again: a connection that fails or is lost is let go and
// told to the listener, whose next connect() makes a new one. A server that accepts the
// connection but does not finish it in ConnectLimitMs (one that hangs) counts as failed. Runs
// on a libpulse main loop: every call, and every listener call, happens with that loop's lock
// held.
class PulseConnection {
public:
    class Listener {
    public:
        virtual void serverReady() = 0;
        // The connection failed or was lost and has been let go, and why (libpulse's words);
        // not told for a connect() that returned false.
        virtual void serverGone(const std::string& why) = 0;
        // One of the events asked for: `type` is the facility and the kind of change.
        virtual void serverEvent(pa_subscription_event_type_t type, std::uint32_t index) = 0;

    protected:
        ~Listener() = default;
    };

    static constexpr int ConnectLimitMs = 5000;

    PulseConnection(pa_mainloop_api* api, const ClientIdentity& identity, pa_subscription_mask_t events,
                    Listener& listener);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts connecting unless a connection is made or under way. False if it failed at once;
    // failure() then says why.
    bool connect();
    bool hasConnection() const { return context != nullptr; }  // made or under way
    pa_context* readyContext() const { return ready ? context : nullptr; }
    const std::string& failure() const { return lastFailure; }
    pa_mainloop_api* mainloop() const { return api; }

private:
    void drop();
    void fail(const std::string& why);

    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);

    pa_mainloop_api* api;
    const ClientIdentity identity;
    const pa_subscription_mask_t events;
    Listener& listener;
    pa_context* context = nullptr;
    bool ready = false;
    PulseTimer limit{[this] {  // the end of the time a connection under way is given
        if (!ready)
            fail("the sound server does not answer");
    }};
    bool inConnect = false;  // pa_context_connect() is running: a failure is its result
    std::string lastFailure;
};

}  // namespace tessaril
