#pragma once

#include "SoundInput.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop-api.h>
#include <pulse/subscribe.h>

#include <string>

// Keeps a connection to the sound server and watches its default source. The connection is
// made again whenever it is lost or cannot be made (no server yet, a server restart), at
// growing intervals up to a second; the server's events (a new default, sources coming and
// going) make it ask for the default source again. Runs on a libpulse main loop: every call,
// and every listener call, happens with that loop's lock held.
class PulseWatch {
public:
    class Listener {
    public:
        virtual void serverReady() = 0;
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

    void start();
    pa_context* readyContext() const { return ready ? context : nullptr; }

private:
    void connect();
    void drop();
    void retryLater();
    void askDefault();

    static void onState(pa_context* context, void* self);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onTimer(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    pa_mainloop_api* api;
    const ClientIdentity identity;
    Listener& listener;
    pa_context* context = nullptr;
    bool ready = false;
    pa_time_event* timer = nullptr;  // the next attempt, or the limit on a connection under way
    int retryMs;
    bool asking = false;     // a question about the default is on its way
    bool askAgain = false;   // and something changed meanwhile
};
