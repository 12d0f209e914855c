#include "PulseServer.h"

#include "LoopLock.h"

#include <pulse/operation.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

namespace tessaril {

namespace {

// Every event that can change what can be recorded, or where: a new default, and sources,
// sinks and playback streams that come, go or change.
constexpr auto Events =
    static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE
                                        | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT);

std::string text(const char* value)
{
    return value ? value : "";
}

std::string property(const pa_proplist* properties, const char* key)
{
    return text(properties ? pa_proplist_gets(properties, key) : nullptr);
}

PulseState::SourceInfo entryOf(const pa_source_info& info)
{
    return {text(info.name), text(info.description), info.monitor_of_sink};
}

PulseState::SinkInfo entryOf(const pa_sink_info& info)
{
    return {text(info.name), text(info.description), text(info.monitor_source_name)};
}

PulseState::SinkInputInfo entryOf(const pa_sink_input_info& info)
{
    return {property(info.proplist, PA_PROP_APPLICATION_NAME),
            property(info.proplist, PA_PROP_APPLICATION_PROCESS_BINARY), info.sink, info.corked != 0};
}

}  // namespace

std::shared_ptr<PulseServer> PulseServer::acquire(const ClientIdentity& identity)
{
    static std::mutex made;
    static std::weak_ptr<PulseServer> current;
    const std::lock_guard<std::mutex> lock(made);
    if (auto running = current.lock())
        return running;
    auto thread = PulseThread::acquire();
    if (!thread)
        return nullptr;
    auto server = std::shared_ptr<PulseServer>(new PulseServer(std::move(thread), identity));
    current = server;
    return server;
}

PulseServer::PulseServer(std::shared_ptr<PulseThread> thread, const ClientIdentity& identity)
    : thread(std::move(thread))
{
    PulseConnection::Listener& listener = *this;
    connection = std::make_unique<PulseConnection>(pa_threaded_mainloop_get_api(loop()), identity, Events, listener);
}

PulseServer::~PulseServer()
{
    // Nothing of the picture is left on the loop: the connection (whose questions on their way
    // go with it) and the attempt that waits.
    const LoopLock lock(loop());
    connection.reset();
    retry.cancel();
}

void PulseServer::join(Observer& observer)
{
    observers.push_back(&observer);
    if (told)
        observer.serverChanged();
    else if (retry.isSet())
        observer.serverGone(lastFailure);  // the attempt that waits stands
    else if (!connection->hasConnection())
        attempt();
}

void PulseServer::leave(Observer& observer)
{
    std::erase(observers, &observer);
}

void PulseServer::attempt()
{
    if (!connection->connect())
        lose("no sound server: " + connection->failure());
    // else the server's answers, or the connection's failure, are told
}

void PulseServer::serverGone(const std::string& why)
{
    lose("the sound server went away: " + why);
}

// The connection failed or ended: what it told is no longer known, and it is tried again.
void PulseServer::lose(const std::string& why)
{
    lastFailure = why;
    known = listed = {};
    told = false;
    answersDue = 0;
    askingDefaults = defaultsAgain = false;
    for (Observer* observer : std::vector<Observer*>(observers))
        observer->serverGone(why);
    retryLater();
}

void PulseServer::retryLater()
{
    if (retry.isSet() || observers.empty())
        return;  // an attempt already waits; its wait stands
    int waitMs = INT_MAX;
    for (Observer* observer : observers)
        waitMs = std::min(waitMs, observer->retryWaitMs());
    retry.set(pa_threaded_mainloop_get_api(loop()), std::chrono::milliseconds(waitMs));
}

void PulseServer::serverReady()
{
    askAgain();
}

void PulseServer::askAgain()
{
    pa_context* context = connection->readyContext();
    if (!context)
        return;  // the connection's first answers are told when they are in
    askDefaults();
    asked(pa_context_get_source_info_list(context, &onList<pa_source_info, &PulseState::sources>, this));
    asked(pa_context_get_sink_info_list(context, &onList<pa_sink_info, &PulseState::sinks>, this));
    asked(pa_context_get_sink_input_info_list(context, &onList<pa_sink_input_info, &PulseState::sinkInputs>, this));
}

void PulseServer::askDefaults()
{
    if (askingDefaults) {
        defaultsAgain = true;  // a burst of new defaults: asked once more when this answer is in
        return;
    }
    pa_operation* operation = pa_context_get_server_info(connection->readyContext(), &PulseServer::onDefaults, this);
    askingDefaults = operation != nullptr;
    asked(operation);
}

void PulseServer::asked(pa_operation* operation)
{
    if (!operation)
        return;  // the connection is going: its loss is told
    ++answersDue;
    pa_operation_unref(operation);
}

// Once every question on its way is answered, the observers hear of it: the answers to a burst
// of events are told once.
void PulseServer::answered()
{
    if (answersDue > 0 && --answersDue > 0)
        return;
    tell();
}

void PulseServer::tell()
{
    told = true;
    for (Observer* observer : std::vector<Observer*>(observers))
        observer->serverChanged();
}

void PulseServer::serverEvent(pa_subscription_event_type_t type, std::uint32_t index)
{
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
        askDefaults();
        return;
    }
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    if (facility == PA_SUBSCRIPTION_EVENT_SOURCE)
        update<pa_source_info, &PulseState::sources, &pa_context_get_source_info_by_index>(index, removed);
    else if (facility == PA_SUBSCRIPTION_EVENT_SINK)
        update<pa_sink_info, &PulseState::sinks, &pa_context_get_sink_info_by_index>(index, removed);
    else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT)
        update<pa_sink_input_info, &PulseState::sinkInputs, &pa_context_get_sink_input_info>(index, removed);
}

// A removed object is dropped, and told at once unless answers are on their way; any other
// change fetches the object again.
template <typename Info, auto Kind, auto Fetch> void PulseServer::update(std::uint32_t index, bool removed)
{
    if (!removed) {
        asked(Fetch(connection->readyContext(), index, &onOne<Info, Kind>, this));
        return;
    }
    (known.*Kind).erase(index);
    if (told && answersDue == 0)
        tell();
}

void PulseServer::onDefaults(pa_context*, const pa_server_info* info, void* self)
{
    auto* server = static_cast<PulseServer*>(self);
    if (info) {
        server->known.defaultSource = text(info->default_source_name);
        server->known.defaultSink = text(info->default_sink_name);
    }
    server->askingDefaults = false;
    if (std::exchange(server->defaultsAgain, false))
        server->askDefaults();
    server->answered();
}

// One object asked for by its index; one that is gone meanwhile ends the answer with an error
// and no object, and its removal drops it.
template <typename Info, auto Kind> void PulseServer::onOne(pa_context*, const Info* info, int last, void* self)
{
    auto* server = static_cast<PulseServer*>(self);
    if (!last) {
        if (info)
            (server->known.*Kind)[info->index] = entryOf(*info);
        return;
    }
    server->answered();
}

// A whole list, asked for again: once it is all in, it takes the place of what was known. A
// list that failed leaves what was known.
template <typename Info, auto Kind> void PulseServer::onList(pa_context*, const Info* info, int last, void* self)
{
    auto* server = static_cast<PulseServer*>(self);
    auto& listed = server->listed.*Kind;
    if (!last) {
        if (info)
            listed[info->index] = entryOf(*info);
        return;
    }
    if (last > 0)
        server->known.*Kind = std::move(listed);
    listed.clear();
    server->answered();
}

}  // namespace tessaril
