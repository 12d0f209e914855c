#include "PulseTimer.h"

#include <pulse/timeval.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tessaril {

namespace {

// libpulse's timers run on the wall clock: `wait` from now.
timeval fromNow(std::chrono::microseconds wait)
{
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, static_cast<pa_usec_t>(std::max<std::int64_t>(wait.count(), 0)));
    return when;
}

}  // namespace

void PulseTimer::set(pa_mainloop_api* mainloop, std::chrono::microseconds wait)
{
    cancel();
    api = mainloop;
    const timeval when = fromNow(wait);
    event = api->time_new(api, &when, &PulseTimer::onTime, this);
}

void PulseTimer::cancel()
{
    if (event)
        api->time_free(std::exchange(event, nullptr));
}

void PulseTimer::onTime(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
{
    auto* timer = static_cast<PulseTimer*>(self);
    timer->cancel();
    timer->due();  // may set it again; nothing of the timer is used after this
}

}  // namespace tessaril
