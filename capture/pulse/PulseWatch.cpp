#include "PulseWatch.h"

#include "ProgramName.h"

#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <cstring>
#include <utility>

namespace tessaril {

namespace {

// The server's events that can change where a recording of `source` takes its sound from.
pa_subscription_mask_t eventsFor(SourceKind kind)
{
    unsigned mask = PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE;
    if (kind != SourceKind::Input)
        mask |= PA_SUBSCRIPTION_MASK_SINK;
    if (kind == SourceKind::Program)
        mask |= PA_SUBSCRIPTION_MASK_SINK_INPUT;
    return static_cast<pa_subscription_mask_t>(mask);
}

const char* property(const pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? value : "";
}

}  // namespace

PulseWatch::PulseWatch(pa_mainloop_api* api, const Source& source, const ClientIdentity& identity,
                       Listener& listener)
    : source(source), listener(listener), connection(api, identity, eventsFor(source.kind), *this)
{
}

void PulseWatch::serverReady()
{
    asking = false;
    askedMeanwhile = false;
    listener.serverReady();
    ask();
}

void PulseWatch::serverGone(const std::string& why)
{
    listener.serverGone(why);
}

void PulseWatch::serverEvent(pa_subscription_event_type_t type, std::uint32_t)
{
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // A new default is a server change; a device or stream coming or going may change where the
    // sound is. A device's own changes (volume, state) leave that alone; a program's stream that
    // changes may have moved to another sink, or started or stopped playing.
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER || kind != PA_SUBSCRIPTION_EVENT_CHANGE
        || facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        ask();
}

void PulseWatch::ask()
{
    pa_context* context = connection.readyContext();
    if (!context)
        return;
    if (asking) {
        askedMeanwhile = true;  // events come in bursts: one more question once this one is answered
        return;
    }
    found = {};
    foundPlaying = false;
    pa_operation* op = nullptr;
    if (source.kind == SourceKind::Program)
        op = pa_context_get_sink_input_info_list(context, &PulseWatch::onStreamInfo, this);
    else if (source.followsDefault())
        op = pa_context_get_server_info(context, &PulseWatch::onServerInfo, this);
    else if (source.kind == SourceKind::Input)
        op = pa_context_get_source_info_by_name(context, source.name.c_str(), &PulseWatch::onSourceInfo, this);
    else
        op = pa_context_get_sink_info_by_name(context, source.name.c_str(), &PulseWatch::onSinkInfo, this);
    if (op) {
        asking = true;
        pa_operation_unref(op);
    }
}

void PulseWatch::askSink(const char* name)
{
    pa_operation* op = name && *name && name != StandInSink ? pa_context_get_sink_info_by_name(connection.readyContext(), name,
                                                                         &PulseWatch::onSinkInfo, this)
                                     : nullptr;
    if (op)
        pa_operation_unref(op);  // the answer comes in onSinkInfo
    else
        answer({});
}

void PulseWatch::onServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    if (watch->source.kind == SourceKind::Input)
        watch->answer({info && info->default_source_name ? info->default_source_name : ""});
    else
        watch->askSink(info ? info->default_sink_name : nullptr);
}

void PulseWatch::onSourceInfo(pa_context*, const pa_source_info* info, int last, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    if (!last) {
        if (info && info->name)
            watch->found.source = info->name;
        return;
    }
    // The end of the answer; a source that is not there ends it with an error and no source.
    watch->answer(std::exchange(watch->found, PulseTarget()));
}

void PulseWatch::onSinkInfo(pa_context*, const pa_sink_info* info, int last, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    if (!last) {
        if (info && info->monitor_source_name)
            watch->found.source = info->monitor_source_name;
        return;
    }
    watch->answer(std::exchange(watch->found, PulseTarget()));
}

// The program's streams: the newest that plays, else the newest, is the one followed; its
// sink's monitor is asked for next.
void PulseWatch::onStreamInfo(pa_context* context, const pa_sink_input_info* info, int last, void* self)
{
    auto* watch = static_cast<PulseWatch*>(self);
    if (!last) {
        if (!info
            || !sameProgram(programName(property(info->proplist, PA_PROP_APPLICATION_NAME),
                                        property(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY)),
                            watch->source.name))
            return;
        const bool playing = !info->corked;
        if (watch->found.stream == PA_INVALID_INDEX || (playing && !watch->foundPlaying)
            || (playing == watch->foundPlaying && info->index > watch->found.stream)) {
            watch->found.stream = info->index;
            watch->foundSink = info->sink;
            watch->foundPlaying = playing;
        }
        return;
    }
    if (watch->found.stream == PA_INVALID_INDEX) {
        watch->answer({});
        return;
    }
    pa_operation* op = pa_context_get_sink_info_by_index(context, watch->foundSink, &PulseWatch::onSinkInfo, self);
    if (op)
        pa_operation_unref(op);
    else
        watch->answer({});
}

void PulseWatch::answer(const PulseTarget& target)
{
    asking = false;
    if (std::exchange(askedMeanwhile, false)) {
        ask();
        return;
    }
    listener.sourceToRecord(target);
}

} // namespace tessaril
