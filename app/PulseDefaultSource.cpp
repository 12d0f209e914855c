/*
 * Asks the PulseAudio server for its default source, blocking the caller while a private main loop
 * runs. The state callback sends the question once the connection is ready, and the reply callback
 * stores the answer in a Query on the stack of name(). Both report the end of the wait through
 * done, which the loop checks on each pass.
 */
#include "PulseDefaultSource.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <QDeadlineTimer>

namespace {

struct Query {
    QByteArray name;
    bool done = false;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (info && info->default_source_name)
        query->name = QByteArray(info->default_source_name);
    query->done = true;
}

void onContextState(pa_context* context, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        if (pa_operation* op = pa_context_get_server_info(context, onServerInfo, query))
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

} // namespace

QByteArray PulseDefaultSource::name(int timeoutMs)
{
    Query query;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Tessaril");
    if (context) {
        pa_context_set_state_callback(context, onContextState, &query);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            query.done = true;

        // Our own loop, so that a server that accepts but never answers cannot hold us up.
        const QDeadlineTimer deadline(timeoutMs);
        while (!query.done && !deadline.hasExpired()) {
            // The deadline counts milliseconds and the main loop microseconds: 400 ms left becomes
            // 400000.
            const long long waitUs = deadline.remainingTime() * 1000;
            if (pa_mainloop_prepare(loop, static_cast<int>(waitUs)) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        // Detached first, since disconnecting changes the context's state and would call back into
        // query.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    // Freed last: the context works through this loop's API.
    pa_mainloop_free(loop);
    return query.done ? query.name : QByteArray();
}
