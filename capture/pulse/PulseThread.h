#pragma once

#include <pulse/thread-mainloop.h>

#include <memory>
#include <mutex>

namespace tessaril {

// The one libpulse main loop thread of the process, on which the process's picture of the
// sound server (PulseServer) keeps its connection and every recording its stream: libpulse
// hands its memory between threads through free lists shared by all its connections and
// streams, so one thread for all of them keeps that on one thread. Made and started on first
// use, stopped and freed when the last user lets go, which is never done on the loop's own
// thread nor with its lock held. Everything a user does on it happens with its lock held
// (LoopLock).
class PulseThread {
public:
    // The running loop, made if there is none; null if libpulse cannot make or start one.
    static std::shared_ptr<PulseThread> acquire()
    {
        static std::mutex made;
        static std::weak_ptr<PulseThread> current;
        const std::lock_guard<std::mutex> lock(made);
        if (auto running = current.lock())
            return running;
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (!loop)
            return nullptr;
        pa_threaded_mainloop_set_name(loop, "tessaril-sound");
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            return nullptr;
        }
        auto running = std::shared_ptr<PulseThread>(new PulseThread(loop));
        current = running;
        return running;
    }

    ~PulseThread()
    {
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }
    PulseThread(const PulseThread&) = delete;
    PulseThread& operator=(const PulseThread&) = delete;

    pa_threaded_mainloop* loop() const { return mainloop; }

private:
    explicit PulseThread(pa_threaded_mainloop* loop) : mainloop(loop) {}

    pa_threaded_mainloop* const mainloop;
};

}  // namespace tessaril
