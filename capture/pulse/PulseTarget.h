#pragma once

#include "PulseState.h"
#include "SoundSource.h"

#include <pulse/def.h>

#include <cstdint>
#include <string>

namespace tessaril {

// Where a record stream takes its sound from: a source by name (for an output, its sink's
// monitor) and, for one program, the program's playback stream on that sink, which alone is
// recorded from the monitor.
struct PulseTarget {
    std::string source;                       // empty: nothing to record now
    std::uint32_t stream = PA_INVALID_INDEX;  // the sink input monitored, for a program

    bool empty() const { return source.empty(); }
    friend bool operator==(const PulseTarget&, const PulseTarget&) = default;
};

// Where a recording of `wanted` takes its sound from on this server: the default source for
// the default input (as the server names it: the stream goes where the server puts it); a
// source by name for an input picked by name; for an output, the monitor source of the
// default sink or of the sink picked by name, by the name the sink gives it (not the
// @DEFAULT_MONITOR@ alias, which pipewire-pulse has been seen to resolve to a microphone); for
// one program, the monitor of the sink its newest playing stream goes to (else its newest
// stream's), and that stream. Empty when the server has nothing of it now: no default, the
// device unplugged, the program not playing.
PulseTarget targetFor(const PulseState& server, const SoundSource& wanted);

}  // namespace tessaril
