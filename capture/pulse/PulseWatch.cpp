#include "PulseWatch.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/timeval.h>

#include <utility>

namespace tessaril {

namespace {

// A server that accepts the connection but does not finish it in this time (one that hangs)
// is left, and tried again as a server that is not there.
constexpr int ConnectLimitMs = 5000;

timeval after(int ms)
{
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
    return when;
}

} // namespace

PulseWatch::PulseWatch(pa_mainloop_api* api, SourceKind source, const ClientIdentity& identity, Listener& listener)
    : api(api), kind(source), identity(identity), listener(listener)
{
}

PulseWatch::~PulseWatch()
{
    drop();
}

bool PulseWatch::connect()
{
    if (context)
        return true;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, identity.applicationName.c_str());
    if (!identity.applicationId.empty()) {
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, identity.applicationId.c_str());
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ICON_NAME, identity.applicationId.c_str());
    }
    if (!identity.version.empty())
        pa_proplist_sets(properties, PA_PROP_APPLICATION_VERSION, identity.version.c_str());
    context = pa_context_new_with_proplist(api, identity.applicationName.c_str(), properties);
    pa_proplist_free(properties);
    if (!context) {
        lastFailure = "libpulse cannot make a connection";
        return false;
    }
    pa_context_set_state_callback(context, &PulseWatch::onState, this);
    pa_context_set_subscribe_callback(context, &PulseWatch::onEvent, this);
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
    limit = api->time_new(api, nullptr, &PulseWatch::onLimit, this);
    const timeval end = after(ConnectLimitMs);
    api->time_restart(limit, &end);
    return true;
}

// Lets go of the connection without a word to the listener.
void PulseWatch::drop()
{
    if (limit) {
        api->time_free(limit);
        limit = nullptr;
    }
    ready = false;
    asking = false;
    askAgain = false;
    monitor.clear();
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
void PulseWatch::fail(const std::string& why)
{
    lastFailure = why;
    drop();
    if (!inConnect)
        listener.serverGone(why);
}

void PulseWatch::onLimit(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    watch->api->time_free(watch->limit);
    watch->limit = nullptr;
    if (!watch->ready)
        watch->fail("the sound server does not answer");
}

void PulseWatch::onState(pa_context* context, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY: {
        if (watch->limit) {
            watch->api->time_free(watch->limit);
            watch->limit = nullptr;
        }
        watch->ready = true;
        // What is played is followed through the sinks: a new default sink, or one that goes.
        const auto events = static_cast<pa_subscription_mask_t>(
            PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE
            | (watch->kind == SourceKind::Playback ? PA_SUBSCRIPTION_MASK_SINK : PA_SUBSCRIPTION_MASK_NULL));
        if (pa_operation* op = pa_context_subscribe(context, events, nullptr, nullptr))
            pa_operation_unref(op);
        watch->listener.serverReady();
        watch->askDefault();
        break;
    }
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        watch->fail(pa_strerror(pa_context_errno(context)));
        break;
    default:
        break;
    }
}

void PulseWatch::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A new default is a server change; a source or sink coming or going may change the
    // default too. Their own changes (volume, state) leave the default alone.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER || kind != PA_SUBSCRIPTION_EVENT_CHANGE)
        watch->askDefault();
}

void PulseWatch::askDefault()
{
    if (!ready)
        return;
    if (asking) {
        askAgain = true;  // events come in bursts: one more question once this one is answered
        return;
    }
    if (pa_operation* op = pa_context_get_server_info(context, &PulseWatch::onServerInfo, this)) {
        asking = true;
        pa_operation_unref(op);
    }
}

void PulseWatch::onServerInfo(pa_context* context, const pa_server_info* info, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    if (watch->kind == SourceKind::Input) {
        watch->answer(info && info->default_source_name ? info->default_source_name : "");
        return;
    }
    const char* sink = info ? info->default_sink_name : nullptr;
    watch->monitor.clear();
    pa_operation* op = sink && *sink ? pa_context_get_sink_info_by_name(context, sink, &PulseWatch::onSinkInfo, self)
                                     : nullptr;
    if (op)
        pa_operation_unref(op);  // the answer comes in onSinkInfo
    else
        watch->answer("");
}

void PulseWatch::onSinkInfo(pa_context*, const pa_sink_info* info, int last, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    if (!last) {
        if (info && info->monitor_source_name)
            watch->monitor = info->monitor_source_name;
        return;
    }
    // The end of the answer; a sink that went meanwhile ends it with an error and no sink.
    watch->answer(std::exchange(watch->monitor, std::string()));
}

void PulseWatch::answer(const std::string& name)
{
    asking = false;
    if (std::exchange(askAgain, false)) {
        askDefault();
        return;
    }
    listener.sourceToRecord(name);
}

} // namespace tessaril
