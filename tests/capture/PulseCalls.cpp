/*
 * Stands in front of libpulse: each exported pa_ function here does its bookkeeping under one
 * mutex and calls the real function with that mutex free. A peek notes a fragment's size and the
 * drop that follows adds it to the total. Server events take a detour through passEventOn, which
 * can withhold them from the callback the capture registered.
 */
#include "PulseCalls.h"

#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/stream.h>

#include <dlfcn.h>

#include <map>
#include <utility>
#include <mutex>

namespace {

// Guards all the state below. It is not recursive, so it must not be held while libpulse or a
// callback runs: either may come back into a function here on the same thread.
std::mutex lock;
std::vector<PulseCalls::Clock::time_point> attempts;
int streams = 0;
int failures = 0;
std::size_t taken = 0;
std::map<pa_stream*, std::size_t> peeked;  // the fragment each stream looks at
bool eventsHeld = false;
struct EventCallback {
    pa_context_subscribe_cb_t callback = nullptr;
    void* data = nullptr;
};
std::map<pa_context*, EventCallback> eventCallbacks;  // the capture's own, behind ours

// RTLD_NEXT finds the definition after this program's own; calling by plain name would recurse.
// Callers keep the result in a static, so the lookup runs once.
template <typename Function>
Function* real(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

std::vector<PulseCalls::Clock::time_point> PulseCalls::connectAttempts()
{
    const std::lock_guard guard(lock);
    return attempts;
}

std::size_t PulseCalls::bytesTaken()
{
    const std::lock_guard guard(lock);
    return taken;
}

int PulseCalls::streamConnects()
{
    const std::lock_guard guard(lock);
    return streams;
}

void PulseCalls::failStreamConnects(int count)
{
    const std::lock_guard guard(lock);
    failures = count;
}

void PulseCalls::holdEvents(bool held)
{
    const std::lock_guard guard(lock);
    eventsHeld = held;
}

// eventCallbacks stays, since a live context still has passEventOn installed and would lose its
// events without its entry.
void PulseCalls::reset()
{
    const std::lock_guard guard(lock);
    eventsHeld = false;
    attempts.clear();
    streams = 0;
    failures = 0;
    taken = 0;
    peeked.clear();
}

extern "C" int pa_context_connect(pa_context* context, const char* server, pa_context_flags_t flags,
                                  const pa_spawn_api* api)
{
    {
        const std::lock_guard guard(lock);
        attempts.push_back(PulseCalls::Clock::now());
    }
    static auto* const connect = real<decltype(pa_context_connect)>("pa_context_connect");
    return connect(context, server, flags, api);
}

extern "C" int pa_stream_connect_record(pa_stream* stream, const char* device, const pa_buffer_attr* attributes,
                                        pa_stream_flags_t flags)
{
    {
        const std::lock_guard guard(lock);
        ++streams;
        // After failStreamConnects(2), two calls return here without reaching libpulse and the
        // third goes through.
        if (failures > 0) {
            --failures;
            return -PA_ERR_INVALID;
        }
    }
    static auto* const connect = real<decltype(pa_stream_connect_record)>("pa_stream_connect_record");
    return connect(stream, device, attributes, flags);
}

extern "C" int pa_stream_peek(pa_stream* stream, const void** data, std::size_t* bytes)
{
    static auto* const peek = real<decltype(pa_stream_peek)>("pa_stream_peek");
    const int result = peek(stream, data, bytes);
    const std::lock_guard guard(lock);
    // Assigned, not added, so peeking twice at one fragment counts it once.
    peeked[stream] = result == 0 && *data ? *bytes : 0;  // a hole is no sound taken
    return result;
}

extern "C" int pa_stream_drop(pa_stream* stream)
{
    {
        const std::lock_guard guard(lock);
        // Zeroing the entry keeps a second drop without a new peek from counting again: peek 512,
        // drop, drop adds 512.
        taken += std::exchange(peeked[stream], 0);
    }
    static auto* const drop = real<decltype(pa_stream_drop)>("pa_stream_drop");
    return drop(stream);
}

namespace {

// Events that arrive while held are discarded, not queued, so releasing the hold replays nothing.
void passEventOn(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void*)
{
    EventCallback to;
    {
        const std::lock_guard guard(lock);
        if (eventsHeld)
            return;
        to = eventCallbacks[context];
    }
    if (to.callback)
        to.callback(context, type, index, to.data);
}

} // namespace

extern "C" void pa_context_set_subscribe_callback(pa_context* context, pa_context_subscribe_cb_t callback,
                                                  void* data)
{
    {
        const std::lock_guard guard(lock);
        // Stored before libpulse is told, so an event that comes at once finds its target.
        eventCallbacks[context] = {callback, data};
    }
    static auto* const set = real<decltype(pa_context_set_subscribe_callback)>("pa_context_set_subscribe_callback");
    set(context, callback ? &passEventOn : nullptr, nullptr);
}
