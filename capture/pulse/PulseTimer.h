#pragma once

#include <pulse/mainloop-api.h>

#include <chrono>
#include <functional>

namespace tessaril {

// A wake-up on a libpulse main loop: `due` is called once, on the loop, when the time it was
// set for has come, unless it was cancelled or set again before. Set, cancelled and destroyed
// with the loop's lock held (a timer that is not set may be destroyed anywhere).
class PulseTimer {
public:
    explicit PulseTimer(std::function<void()> due) : due(std::move(due)) {}
    ~PulseTimer() { cancel(); }
    PulseTimer(const PulseTimer&) = delete;
    PulseTimer& operator=(const PulseTimer&) = delete;

    // Wakes up `wait` from now on `mainloop`, in place of a wake-up set before.
    void set(pa_mainloop_api* mainloop, std::chrono::microseconds wait);
    void cancel();
    bool isSet() const { return event != nullptr; }

private:
    static void onTime(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

    std::function<void()> due;
    pa_mainloop_api* api = nullptr;
    pa_time_event* event = nullptr;
};

}  // namespace tessaril
