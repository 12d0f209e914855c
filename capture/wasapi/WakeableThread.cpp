/*
 * Runs a body on a thread whose wake event lives from before the thread starts until after it is
 * joined.
 */
#include "WakeableThread.h"

#include <system_error>
#include <utility>

namespace tessaril {

WakeableThread::~WakeableThread()
{
    stop();
}

bool WakeableThread::start(std::function<void()> body)
{
    stop();
    stopAsked = false;
    event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return false;
    try {
        thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        stop();
        return false;
    }
    return true;
}

void WakeableThread::stop()
{
    if (thread.joinable()) {
        // Set before the event: a thread woken first could see no stop, sleep again and leave
        // join() waiting.
        stopAsked = true;
        SetEvent(event);
        thread.join();
    }
    if (event) {
        CloseHandle(event);
        event = nullptr;
    }
}

void WakeableThread::wakeUp() const
{
    if (event)
        SetEvent(event);
}

}  // namespace tessaril
