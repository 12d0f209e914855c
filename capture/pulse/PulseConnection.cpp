#include "PulseConnection.h"

#include "PulseIdentity.h"

#include <pulse/error.h>
#include <pulse/operation.h>

namespace tessaril {

// The identity is copied, but the listener is kept by reference and must outlive this object.
PulseConnection::PulseConnection(pa_mainloop_api* api, const ClientIdentity& identity, pa_subscription_mask_t events,
                                 Listener& listener)
    : api(api), identity(identity), events(events), listener(listener)
{
}

PulseConnection::~PulseConnection()
{
    drop();
}

bool PulseConnection::connect()
{
    if (context)
        return true;
    pa_proplist* properties = pa_proplist_new();
    nameTheProgram(properties, identity);
    context = pa_context_new_with_proplist(api, identity.applicationName.c_str(), properties);
    pa_proplist_free(properties);
    if (!context) {
        lastFailure = "libpulse cannot make a connection";
        return false;
    }
    pa_context_set_state_callback(context, &PulseConnection::onState, this);
    pa_context_set_subscribe_callback(context, &PulseConnection::onEvent, this);
    // A server is never started on our behalf: one that is not there is waited for. With no
    // server, libpulse fails the connection inside this call.
    inConnect = true;
    const bool connecting = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    inConnect = false;
    if (!connecting || !context) {
        if (context)
            lastFailure = pa_strerror(pa_context_errno(context));
        drop();
        return false;
    }
    limit.set(api, std::chrono::milliseconds(ConnectLimitMs));
    return true;
}

// Lets go of the connection without a word to the listener.
void PulseConnection::drop()
{
    limit.cancel();
    ready = false;
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);  // libpulse keeps it alive while one of its callbacks runs
    context = nullptr;
}

// The connection failed or ended: let go of it and tell the listener, unless connect() is
// still running and returns the failure itself.
void PulseConnection::fail(const std::string& why)
{
    lastFailure = why;
    drop();
    if (!inConnect)
        listener.serverGone(why);
}

void PulseConnection::onState(pa_context* context, void* self)
{
    auto* connection = static_cast<PulseConnection*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        connection->limit.cancel();
        connection->ready = true;
        if (pa_operation* op = pa_context_subscribe(context, connection->events, nullptr, nullptr))
            pa_operation_unref(op);
        connection->listener.serverReady();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        connection->fail(pa_strerror(pa_context_errno(context)));
        break;
    default:
        break;
    }
}

void PulseConnection::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* self)
{
    static_cast<PulseConnection*>(self)->listener.serverEvent(type, index);
}

}  // namespace tessaril
