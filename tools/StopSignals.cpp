/*
 * A handler notes the first stop signal in a flag and writes a byte to a pipe, so polling code and
 * an event loop can both notice it.
 */
#include "StopSignals.h"

#include <array>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace tessaril::StopSignals {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
std::array<int, 2> wake{-1, -1};  // read end, write end

void note(int signal)
{
    if (stopSignal == 0)
        stopSignal = signal;
    if (wake[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wake[1], &byte, 1);  // async-signal-safe
    }
}

} // namespace

void install()
{
    // A repeated call keeps the existing pipe. Without a pipe both ends stay -1 and the handler
    // skips its write.
    if (wake[0] < 0 && ::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        wake = {-1, -1};
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (const int signal : std::array{SIGINT, SIGTERM, SIGPIPE})
        sigaction(signal, &action, nullptr);
}

int received()
{
    return stopSignal;
}

int wakeDescriptor()
{
    return wake[0];
}

} // namespace tessaril::StopSignals
