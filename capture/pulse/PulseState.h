#pragma once

#include <pulse/def.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tessaril {

// What the sound server holds that can be recorded, as far as its answers and events have
// told: its defaults, its sources, its sinks and its playback streams (sink inputs), each kept
// under the server's own index for it. Plain data: what to list (listingOf) and where to
// record (targetFor) are worked out from it alone, so they are tested from made-up servers.
struct PulseState {
    struct SourceInfo {
        std::string name;
        std::string description;                         // what people see; may be empty
        std::uint32_t monitorOfSink = PA_INVALID_INDEX;  // a monitor carries that sink's sound
    };
    struct SinkInfo {
        std::string name;
        std::string description;
        std::string monitorSource;  // the name of the source that carries what it plays
    };
    // One program's playback stream, on one sink.
    struct SinkInputInfo {
        std::string applicationName;  // may be empty
        std::string binary;           // the program's executable
        std::uint32_t sink = PA_INVALID_INDEX;
        bool corked = false;  // paused: it plays nothing now
    };

    std::string defaultSource;  // as the server names them; empty while it has none
    std::string defaultSink;
    std::map<std::uint32_t, SourceInfo> sources;
    std::map<std::uint32_t, SinkInfo> sinks;
    std::map<std::uint32_t, SinkInputInfo> sinkInputs;
};

// The sink both servers make while there is no output (PulseAudio's module-always-sink, and
// pipewire-pulse), shown as "Dummy Output": nothing anyone hears plays there, so it counts as
// no output at all.
constexpr bool isStandInSink(std::string_view name)
{
    return name == "auto_null";
}

}  // namespace tessaril
