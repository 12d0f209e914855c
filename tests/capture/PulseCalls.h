#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

// Watches and breaks this process's calls into libpulse. The test program defines the libpulse
// functions named below, so the capture's calls reach these first; each is then passed on to
// libpulse itself. Safe to use from libpulse's thread while the test reads.
namespace PulseCalls {

using Clock = std::chrono::steady_clock;

// When a connection to a server was asked for (pa_context_connect), in order.
std::vector<Clock::time_point> connectAttempts();
// Recorded bytes the input has taken out of libpulse's buffers (peeked, then dropped).
std::size_t bytesTaken();
// Record streams asked for (pa_stream_connect_record), the refused ones included.
int streamConnects();
// The next `count` requests for a record stream fail at once, as libpulse fails one it cannot
// even send.
void failStreamConnects(int count);
// While held, the server's events (pa_context_set_subscribe_callback) do not reach the
// capture: a server that changes without telling.
void holdEvents(bool held);
// Forgets what was seen and injected.
void reset();

} // namespace PulseCalls
