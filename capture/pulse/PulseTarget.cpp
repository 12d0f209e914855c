/*
 * Looks a recording's source up in a PulseState, without asking the server. An input gives a
 * source name, an output its sink's monitor, and a program one of its streams plus the monitor of
 * the sink that stream is on. A failed lookup gives an empty target.
 */
#include "PulseTarget.h"

#include "ProgramName.h"

#include <algorithm>

namespace tessaril {

namespace {

PulseTarget monitorOf(const PulseState& server, const std::string& sinkName)
{
    // The map is keyed by the server's index, so a sink known by name has to be searched for.
    const auto sink = std::find_if(server.sinks.begin(), server.sinks.end(),
                                   [&](const auto& entry) { return entry.second.name == sinkName; });
    return sink == server.sinks.end() ? PulseTarget() : PulseTarget{sink->second.monitorSource};
}

PulseTarget programTarget(const PulseState& server, const std::string& program)
{
    const PulseState::SinkInputInfo* followed = nullptr;
    std::uint32_t index = PA_INVALID_INDEX;
    for (const auto& [at, stream] : server.sinkInputs) {
        if (!sameProgram(programName(stream.applicationName, stream.binary), program))
            continue;
        // In the order of the indexes: a later stream is a newer one.
        if (!followed || !stream.corked || followed->corked) {
            // A corked stream gets here only while no playing one is followed: with 3 and 5
            // playing and 7 corked, 5 stays; with all three corked, 7 is followed.
            followed = &stream;
            index = at;
        }
    }
    if (!followed)
        return {};
    const auto sink = server.sinks.find(followed->sink);
    if (sink == server.sinks.end() || sink->second.monitorSource.empty())
        return {};
    return {sink->second.monitorSource, index};
}

}  // namespace

PulseTarget targetFor(const PulseState& server, const SoundSource& wanted)
{
    switch (wanted.kind) {
    case SourceKind::Input:
        // Not checked against the known sources, unlike a picked name; without a default the
        // target is empty.
        if (wanted.followsDefault())
            return {server.defaultSource};
        if (std::any_of(server.sources.begin(), server.sources.end(),
                        [&](const auto& entry) { return entry.second.name == wanted.name; }))
            return {wanted.name};
        return {};
    case SourceKind::Playback:
        if (!wanted.followsDefault())
            return monitorOf(server, wanted.name);
        if (server.defaultSink.empty() || isStandInSink(server.defaultSink))
            return {};
        return monitorOf(server, server.defaultSink);
    case SourceKind::Program:
        return programTarget(server, wanted.name);
    }
    return {};
}

}  // namespace tessaril
