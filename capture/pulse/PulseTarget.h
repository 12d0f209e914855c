#pragma once

#include <pulse/def.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaril {

// The sink both servers make while there is no output (PulseAudio's module-always-sink, and
// pipewire-pulse), shown as "Dummy Output": nothing anyone hears plays there, so it counts as
// no output at all.
inline constexpr std::string_view StandInSink = "auto_null";

// Where a record stream takes its sound from: a source by name (for an output, its sink's
// monitor) and, for one program, the program's playback stream on that sink, which alone is
// recorded from the monitor.
struct PulseTarget {
    std::string source;                     // empty: nothing to record now
    std::uint32_t stream = PA_INVALID_INDEX;  // the sink input monitored, for a program

    bool empty() const { return source.empty(); }
    friend bool operator==(const PulseTarget&, const PulseTarget&) = default;
};

}  // namespace tessaril
