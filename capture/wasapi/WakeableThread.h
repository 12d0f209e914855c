#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

namespace tessaril {

// A thread of the capture's own that sleeps on Windows events, with the event that wakes it:
// to stop, or to look at whatever its owner has left for it. Stopping asks the thread to end,
// wakes it and waits until it has.
class WakeableThread {
public:
    WakeableThread() = default;
    ~WakeableThread();
    WakeableThread(const WakeableThread&) = delete;
    WakeableThread& operator=(const WakeableThread&) = delete;

    // Makes the wake event and runs `body` on the thread; false, with nothing left running or
    // open, when Windows gives neither. Stops a thread already running first.
    bool start(std::function<void()> body);
    void stop();

    void wakeUp() const;
    HANDLE wakeEvent() const { return event; }
    // The thread's body ends its loop once this says so.
    bool stopping() const { return stopAsked; }

private:
    std::thread thread;
    HANDLE event = nullptr;
    std::atomic<bool> stopAsked{false};
};

}  // namespace tessaril
