/*
 * Puts one question to the PulseAudio server and blocks until a reply, a failure or the timeout.
 * Each public method fills a Query with the request to send, and run() connects on a private loop;
 * onContextState() issues the request when the connection is ready, and a reply callback records
 * the result and sets done. The Query lives on the caller's stack, so run() detaches the context
 * before it returns.
 */
#include "PulseSources.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <QDeadlineTimer>

#include <functional>

namespace {

struct Query {
    std::function<pa_operation*(pa_context*, Query*)> ask;  // issued once connected
    QByteArray name;
    bool found = false;
    bool done = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (info && info->default_source_name)
        query->name = QByteArray(info->default_source_name);
    query->done = true;
}

void onSourceInfo(pa_context*, const pa_source_info* info, int last, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    // A match arrives in a call of its own with last at 0, and the closing call follows, so found
    // is set before done.
    if (info)
        query->found = true;
    if (last != 0)  // 1 after the match, negative when there is no such source
        query->done = true;
}

void onContextState(pa_context* context, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation* op = query->ask(context, query))
            pa_operation_unref(op);
        else
            query->done = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        query->done = true;
        break;
    default:
        break;
    }
}

// Connects, asks, and waits for the answer on a loop of our own, so that a server that
// accepts but never answers cannot hold the caller up for longer than timeoutMs.
bool run(Query& query, int timeoutMs)
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return false;
    bool answered = false;
    if (pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tessaril")) {
        pa_context_set_state_callback(context, onContextState, &query);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            const QDeadlineTimer deadline(timeoutMs);
            while (!query.done && !deadline.hasExpired()) {
                // Worked out afresh on each pass, so that a run of small events does not stretch
                // the total wait.
                const long long waitUs = deadline.remainingTime() * 1000;
                if (pa_mainloop_prepare(loop, static_cast<int>(waitUs)) < 0 || pa_mainloop_poll(loop) < 0
                    || pa_mainloop_dispatch(loop) < 0)
                    break;
            }
            // A failed connection sets done too; requiring the ready state keeps isPresent() from
            // taking a dead server for a missing source.
            answered = query.done && pa_context_get_state(context) == PA_CONTEXT_READY;
        }
        // Cleared before the disconnect, which itself changes the state and would call back.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return answered;
}

} // namespace

QByteArray PulseSources::defaultName(int timeoutMs)
{
    Query query;
    query.ask = [](pa_context* context, Query* q) { return pa_context_get_server_info(context, onServerInfo, q); };
    return run(query, timeoutMs) ? query.name : QByteArray();
}

std::optional<bool> PulseSources::isPresent(const QByteArray& name, int timeoutMs)
{
    Query query;
    // Capturing name by reference holds because run() finishes with the request before isPresent()
    // returns.
    query.ask = [&name](pa_context* context, Query* q) {
        return pa_context_get_source_info_by_name(context, name.constData(), onSourceInfo, q);
    };
    // No answer stays distinct from a definite no: WaveInput gives up a silent recording only when
    // this returns false.
    if (!run(query, timeoutMs))
        return std::nullopt;
    return query.found;
}
