#include "StopSignals.h"

#include <array>
#include <csignal>

namespace tessaril::StopSignals {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void note(int signal)
{
    if (stopSignal == 0)
        stopSignal = signal;
}

} // namespace

void install()
{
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

} // namespace tessaril::StopSignals
