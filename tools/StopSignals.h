#pragma once

namespace tessaril {

// SIGINT, SIGTERM and SIGPIPE end a run between lines, not in the middle of one: the handler
// only notes the signal, the output finishes the line it is writing and the run stops.
namespace StopSignals {

// Catches the three signals. Blocking reads and writes return early (no SA_RESTART), so a
// stalled pipe does not keep the run from seeing the signal.
void install();

// The signal that asked the run to stop, 0 while none has.
int received();

// A descriptor that becomes readable when a stop signal comes, for an event loop to watch;
// -1 if it could not be made (then only received() tells).
int wakeDescriptor();

} // namespace StopSignals
} // namespace tessaril
