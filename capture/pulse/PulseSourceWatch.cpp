#include "PulseSourceWatch.h"

#include "ProgramName.h"
#include "PulseLoop.h"
#include "PulseTarget.h"

#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <utility>

namespace tessaril {

namespace {

constexpr auto WatchedEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK
    | PA_SUBSCRIPTION_MASK_SINK_INPUT);

bool sameListing(const SourceListing& a, const SourceListing& b)
{
    const auto sameSource = [](const Source& x, const Source& y) { return x == y && x.shown == y.shown; };
    return a.reachable == b.reachable && a.missing == b.missing
           && std::equal(a.sources.begin(), a.sources.end(), b.sources.begin(), b.sources.end(), sameSource);
}

const char* property(const pa_sink_input_info& stream, const char* key)
{
    const char* value = stream.proplist ? pa_proplist_gets(stream.proplist, key) : nullptr;
    return value ? value : "";
}

}  // namespace

std::unique_ptr<SourceWatch> makeSourceWatch()
{
    return std::make_unique<PulseSourceWatch>();
}

PulseSourceWatch::~PulseSourceWatch()
{
    stop();
}

bool PulseSourceWatch::start(const ClientIdentity& identity, Changed told)
{
    stop();
    changed = std::move(told);
    toldOnce = false;
    backoff.reset();
    thread = PulseThread::acquire();
    if (!thread)
        return false;
    loop = thread->loop();
    const LoopLock lock(loop);
    PulseConnection::Listener& listener = *this;
    connection = std::make_unique<PulseConnection>(pa_threaded_mainloop_get_api(loop), identity, WatchedEvents,
                                                   listener);
    attempt();
    return true;
}

void PulseSourceWatch::stop()
{
    if (!loop)
        return;
    {
        const LoopLock lock(loop);
        connection.reset();
        if (retry) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
            api->time_free(std::exchange(retry, nullptr));
        }
        changed = nullptr;
    }
    loop = nullptr;
    thread.reset();  // the last user stops the thread
}

void PulseSourceWatch::attempt()
{
    if (!connection->connect()) {
        tell({});
        retryLater();
    }
}

void PulseSourceWatch::retryLater()
{
    if (retry)
        return;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop);
    const timeval when = fromNow(std::chrono::milliseconds(backoff.next()));
    retry = api->time_new(api, &when, &PulseSourceWatch::onRetry, this);
}

void PulseSourceWatch::onRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*, void* self)
{
    auto* watch = static_cast<PulseSourceWatch*>(self);
    api->time_free(event);
    watch->retry = nullptr;
    watch->attempt();
}

void PulseSourceWatch::serverReady()
{
    backoff.reset();
    answersDue = 0;
    askAgain = false;
    list();
}

void PulseSourceWatch::serverGone(const std::string&)
{
    answersDue = 0;
    tell({});
    retryLater();
}

void PulseSourceWatch::serverEvent(pa_subscription_event_type_t type, std::uint32_t)
{
    // Devices and streams that come or go; a device's description rarely changes, a stream's
    // program never does.
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
        list();
}

void PulseSourceWatch::list()
{
    pa_context* context = connection->readyContext();
    if (!context)
        return;
    if (answersDue > 0) {
        askAgain = true;  // events come in bursts: once more when these answers are in
        return;
    }
    inputs = outputs = programs = {};
    for (pa_operation* op : {pa_context_get_source_info_list(context, &PulseSourceWatch::onSource, this),
                             pa_context_get_sink_info_list(context, &PulseSourceWatch::onSink, this),
                             pa_context_get_sink_input_info_list(context, &PulseSourceWatch::onStream, this)})
        if (op) {
            ++answersDue;
            pa_operation_unref(op);
        }
}

void PulseSourceWatch::onSource(pa_context*, const pa_source_info* info, int last, void* self)
{
    auto* watch = static_cast<PulseSourceWatch*>(self);
    if (last) {
        watch->answered();
        return;
    }
    // A monitor is an output's sound: offered as that output.
    if (info && info->name && info->monitor_of_sink == PA_INVALID_INDEX)
        watch->inputs.sources.emplace_back(SourceKind::Input, info->name,
                                           info->description ? info->description : info->name);
}

void PulseSourceWatch::onSink(pa_context*, const pa_sink_info* info, int last, void* self)
{
    auto* watch = static_cast<PulseSourceWatch*>(self);
    if (last) {
        watch->answered();
        return;
    }
    if (info && info->name && info->name != StandInSink)
        watch->outputs.sources.emplace_back(SourceKind::Playback, info->name,
                                            info->description ? info->description : info->name);
}

void PulseSourceWatch::onStream(pa_context*, const pa_sink_input_info* info, int last, void* self)
{
    auto* watch = static_cast<PulseSourceWatch*>(self);
    if (last) {
        watch->answered();
        return;
    }
    const std::string program = info ? programName(property(*info, PA_PROP_APPLICATION_NAME),
                                                   property(*info, PA_PROP_APPLICATION_PROCESS_BINARY))
                                     : std::string();
    std::vector<Source>& listed = watch->programs.sources;
    if (!program.empty()
        && std::none_of(listed.begin(), listed.end(), [&](const Source& s) { return sameProgram(s.name, program); }))
        listed.emplace_back(SourceKind::Program, program, program);
}

void PulseSourceWatch::answered()
{
    if (answersDue == 0 || --answersDue > 0)
        return;
    if (std::exchange(askAgain, false)) {
        list();
        return;
    }
    SourceListing listing;
    listing.reachable = true;
    for (SourceListing* part : {&inputs, &outputs, &programs})
        listing.sources.insert(listing.sources.end(), part->sources.begin(), part->sources.end());
    tell(listing);
}

void PulseSourceWatch::tell(const SourceListing& listing)
{
    if (toldOnce && sameListing(listing, told))
        return;
    told = listing;
    toldOnce = true;
    if (changed)
        changed(listing);
}

}  // namespace tessaril
